#pragma once

// The phones paired with the runner on this computer, as a list model over the pairing page:
// rows keyed by the device's id, told row by row, so a revoked phone leaves in place.

#include "core/models/keyedlistmodel.h"
#include "core/records/pairing/pairing.h"

namespace talvo {

class PairingPage;

class PairedDeviceListModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole, // also the display role
        ExpiryTextRole, // "Expires " and the date, in local time
        RevokingRole, // a revocation of this device is on its way
    };
    Q_ENUM(Role)

    explicit PairedDeviceListModel(const PairingPage &page, QObject *parent = nullptr);

    // Follows the page's list and revocations; the page calls it on each change.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const PairedGatewayDevice &device(int row) const { return m_rows.at(row).device; }

    // "Expires " and the date in the system locale's short date and time, local time.
    static QString expiryText(const QDateTime &expiresAt);

private:
    struct Row
    {
        PairedGatewayDevice device;
        bool revoking = false;
        bool operator==(const Row &) const = default;
    };
    QList<Row> rows() const;

    const PairingPage &m_page;
    QList<Row> m_rows;
};

} // namespace talvo
