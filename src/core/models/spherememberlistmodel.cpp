/*
 * Two list models over one SphereModel, its members and its open invitations. Both work the same
 * way: a signal of the SphereModel calls refresh(), rows() builds the full list from its present
 * state, and applyRows tells views what differs. What a row shows from outside its own record,
 * such as a role or the sent mark, is worked out in rows() and stored in the row, so that a change
 * there makes the row unequal and is told.
 */
#include "core/models/spherememberlistmodel.h"

#include "core/sphere/spheremodel.h"
#include "core/sphere/spheresettingsmodel.h"

using namespace Qt::Literals::StringLiterals;

namespace talvo {

// ---- SphereMemberListModel ----

SphereMemberListModel::SphereMemberListModel(SphereModel &sphere, QObject *parent)
    : KeyedListModel(parent)
    , m_sphere(&sphere)
{
    // One loop can connect them all because the signals share one pointer type. A row also depends
    // on the admins, this side's own admin state and whether the workspace is gone, so a change of
    // members is not the only cause to refresh.
    for (const auto change : {&SphereModel::membersChanged, &SphereModel::adminsChanged, &SphereModel::adminChanged,
                              &SphereModel::currentChanged, &SphereModel::goneChanged, &SphereModel::describedChanged})
        connect(&sphere, change, this, &SphereMemberListModel::refresh);
    m_rows = rows();
}

QList<SphereMemberListModel::Row> SphereMemberListModel::rows() const
{
    QList<Row> rows;
    // The QPointer turns null when the SphereModel is destroyed; a refresh after that gives an
    // empty list and removes the rows.
    if (!m_sphere)
        return rows;
    rows.reserve(m_sphere->members().size());
    for (const SphereMember &member : m_sphere->members()) {
        const SphereSettingsModel::Role role = SphereSettingsModel::roleFor(*m_sphere, member.owner, false);
        // The values fill Row in the order its fields are declared, so reordering the fields means
        // reordering these. The last one, `removable`, is the same for all members: losing admin
        // rights or the workspace going changes it in every row at once.
        rows.append({member, member.shownName(), SphereSettingsModel::memberDetail(member), role.face, role.item,
                     role.makesAdmin, m_sphere->admin() && !m_sphere->gone()});
    }
    return rows;
}

void SphereMemberListModel::refresh()
{
    applyRows(m_rows, rows(), [](const Row &row) { return row.member.talvi; });
}

int SphereMemberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SphereMemberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ShownNameRole:
        return row.shown;
    case Qt::AccessibleTextRole: {
        QStringList spoken{row.shown, row.detail};
        if (const std::optional<QString> key = SphereSettingsModel::memberKey(row.member))
            spoken.append(*key);
        // A changed key is read out in place of the role: a member row normally ends in its role,
        // but in "key changed" while `changedTo` is set.
        spoken.append(row.member.changedTo ? tr("key changed") : row.face);
        return spoken.join(u", "_s);
    }
    case TalviRole:
        return row.member.talvi;
    case OwnerRole:
        return row.member.owner;
    case DetailRole:
        return row.detail;
    case KeyRole: {
        const std::optional<QString> key = SphereSettingsModel::memberKey(row.member);
        return key ? QVariant(*key) : QVariant();
    }
    case ChangedKeyRole:
        return row.member.changedTo ? QVariant(*row.member.changedTo) : QVariant();
    case RoleFaceRole:
        return row.face;
    case RoleItemRole:
        return row.item ? QVariant(*row.item) : QVariant();
    case MakesAdminRole:
        return row.makesAdmin;
    case RemovableRole:
        return row.removable;
    default:
        return {};
    }
}

QHash<int, QByteArray> SphereMemberListModel::roleNames() const
{
    // This replaces the base class's names instead of adding to them, so a QML delegate reads the
    // name as "shownName", not "display".
    return {{TalviRole, "talvi"},        {OwnerRole, "owner"},       {ShownNameRole, "shownName"},
            {DetailRole, "detail"},      {KeyRole, "key"},           {ChangedKeyRole, "changedTo"},
            {RoleFaceRole, "roleFace"},  {RoleItemRole, "roleItem"}, {MakesAdminRole, "makesAdmin"},
            {RemovableRole, "removable"}};
}

// ---- SphereInvitationListModel ----

SphereInvitationListModel::SphereInvitationListModel(SphereModel &sphere, QObject *parent)
    : KeyedListModel(parent)
    , m_sphere(&sphere)
{
    for (const auto change : {&SphereModel::invitationsChanged, &SphereModel::goneChanged})
        connect(&sphere, change, this, &SphereInvitationListModel::refresh);
    m_rows = rows();
}

// No list of invitations gives no rows, the same as an empty one; it is tested before it is
// dereferenced.
QList<SphereInvitationListModel::Row> SphereInvitationListModel::rows() const
{
    QList<Row> rows;
    // A workspace that is gone has no invitation left to cancel.
    if (!m_sphere || !m_sphere->invitations() || m_sphere->gone())
        return rows;
    rows.reserve(m_sphere->invitations()->size());
    for (const SphereInvitation &invitation : *m_sphere->invitations())
        rows.append({invitation, m_sent.contains(invitation.id)});
    return rows;
}

void SphereInvitationListModel::refresh()
{
    applyRows(m_rows, rows(), [](const Row &row) { return row.invitation.id; });
}

// The mark is kept by id apart from the rows, so it survives each rebuild and may be set before
// the invitation is listed. Setting it to what it already is does nothing.
void SphereInvitationListModel::setSent(const QString &id, bool sent)
{
    if (sent == m_sent.contains(id))
        return;
    if (sent)
        m_sent.insert(id);
    else
        m_sent.remove(id);
    // The rebuilt list differs in this invitation's `sent` alone if nothing else has changed, so
    // views are told of one row.
    refresh();
}

int SphereInvitationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SphereInvitationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.invitation.title();
    case Qt::AccessibleTextRole:
        return row.invitation.title() + u", "_s + tr("Invited");
    case IdRole:
        return row.invitation.id;
    case EmailRole:
        return row.invitation.email ? QVariant(*row.invitation.email) : QVariant();
    case SentRole:
        return row.sent;
    default:
        return {};
    }
}

QHash<int, QByteArray> SphereInvitationListModel::roleNames() const
{
    // As with the members, only these names exist for QML, without the base class's.
    return {{IdRole, "id"}, {TitleRole, "title"}, {EmailRole, "email"}, {SentRole, "sent"}};
}

} // namespace talvo
