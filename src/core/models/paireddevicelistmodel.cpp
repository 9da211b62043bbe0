/*
 * Shows the pairing page's devices as rows, each a copy of the device joined with whether its
 * revocation is under way. A change of the page builds the whole list anew and hands it to
 * applyRows, which tells views the differences; data() answers from the held rows, not from the
 * page. The page is held by reference, so it must outlive any refresh.
 */
#include "core/models/paireddevicelistmodel.h"

#include "core/remote/pairing/pairingpage.h"

#include <QLocale>

namespace talvo {

// The member order matters: m_page is declared before m_rows, so it is already bound when rows()
// reads it here.
PairedDeviceListModel::PairedDeviceListModel(const PairingPage &page, QObject *parent)
    : KeyedListModel(parent)
    , m_page(page)
    , m_rows(rows())
{
    connect(&page, &PairingPage::changed, this, &PairedDeviceListModel::refresh);
}

QList<PairedDeviceListModel::Row> PairedDeviceListModel::rows() const
{
    QList<Row> rows;
    rows.reserve(m_page.devices().size());
    // The flag is part of the row's equality, so a revocation that starts or ends tells that row
    // as changed even when the device itself is the same.
    for (const PairedGatewayDevice &device : m_page.devices())
        rows.append(Row{device, m_page.isRevoking(device.id)});
    return rows;
}

void PairedDeviceListModel::refresh()
{
    applyRows(m_rows, rows(), [](const Row &row) { return row.device.id; });
}

QString PairedDeviceListModel::expiryText(const QDateTime &expiresAt)
{
    return tr("Expires %1").arg(QLocale::system().toString(expiresAt.toLocalTime(), QLocale::ShortFormat));
}

int PairedDeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PairedDeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.device.name;
    case Qt::AccessibleTextRole:
        return row.device.name + QStringLiteral(", ") + expiryText(row.device.expiresAt);
    case IdRole:
        return row.device.id;
    case ExpiryTextRole:
        return expiryText(row.device.expiresAt);
    case RevokingRole:
        return row.revoking;
    default:
        return {};
    }
}

QHash<int, QByteArray> PairedDeviceListModel::roleNames() const
{
    // Starting from the base names keeps the standard ones, such as "display", beside the model's
    // own.
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(NameRole, "name");
    names.insert(ExpiryTextRole, "expiryText");
    names.insert(RevokingRole, "revoking");
    return names;
}

} // namespace talvo
