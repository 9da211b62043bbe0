#pragma once

// The other members and the open invitations of a workspace, as list models over one
// SphereModel: rows keyed by the member's Talvo id and the invitation's id, and each new list
// the model holds is applied as row changes, so a refresh that changes one member tells one
// row.

#include "core/models/keyedlistmodel.h"
#include "core/records/sphere/spheremember.h"

#include <QPointer>
#include <QSet>

#include <optional>

namespace talvo {

class SphereModel;

class SphereMemberListModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        TalviRole = Qt::UserRole + 1, // the row's key
        OwnerRole,
        ShownNameRole, // also the display role
        DetailRole, // the owner, whether removed, and the key's standing
        KeyRole, // the key to compare: the changed one, else the pinned one, or nothing
        ChangedKeyRole, // the new key not trusted yet, or nothing
        RoleFaceRole, // "Admin" or "Member"
        RoleItemRole, // the one role change this Talvo may make, or nothing
        MakesAdminRole, // what that change asks for
        RemovableRole, // this Talvo is an admin and may remove the member
    };
    Q_ENUM(Role)

    explicit SphereMemberListModel(SphereModel &sphere, QObject *parent = nullptr);

    // Follows the workspace model; it calls this on each change of what the rows show.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        SphereMember member;
        QString shown;
        QString detail;
        QString face;
        std::optional<QString> item;
        bool makesAdmin = false;
        bool removable = false;
        bool operator==(const Row &) const = default;
    };
    QList<Row> rows() const;

    QPointer<SphereModel> m_sphere;
    QList<Row> m_rows;
};

class SphereInvitationListModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole, // also the display role
        EmailRole, // the address it was sent to, or nothing
        SentRole, // sent again a moment ago
    };
    Q_ENUM(Role)

    explicit SphereInvitationListModel(SphereModel &sphere, QObject *parent = nullptr);

    void refresh();
    // Marks an invitation as just sent again, or no longer.
    void setSent(const QString &id, bool sent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        SphereInvitation invitation;
        bool sent = false;
        bool operator==(const Row &) const = default;
    };
    QList<Row> rows() const;

    QPointer<SphereModel> m_sphere;
    QSet<QString> m_sent;
    QList<Row> m_rows;
};

} // namespace talvo
