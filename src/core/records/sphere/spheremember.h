#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// Another member of the workspace, built from one entry of the server's member list and
// the runner's pins. Rows are keyed by `talvi`. SphereModel knows it as SphereModel::Member.
struct SphereMember
{
    QString talvi;
    QString owner;
    QString name;
    bool active = false;
    QList<QString> accepts;
    std::optional<QString> fingerprint;
    std::optional<QString> changedTo;
    bool verified = false;

    // The member of one entry, or nothing for an entry without "talvi", for this Talvo's
    // own `ownTalviId`, and for an entry whose "status" is not "active". Missing parts read
    // as empty; the pinned key fields are left for the caller.
    static std::optional<SphereMember> fromEntry(const QJsonObject &entry, const std::optional<QString> &ownTalviId);

    // The person the member is shown as: the card name without its "'s Talvo" when what is
    // left is a name of its own, else the owner with its first letter capitalised. A name
    // holding control, bidirectional or invisible format characters could pass for another
    // member's, so it falls back to the owner too.
    QString shownName() const;

    bool operator==(const SphereMember &) const = default;
};

// An open invitation of the workspace. Rows are keyed by `id`. SphereModel knows it as
// SphereModel::Invitation.
struct SphereInvitation
{
    QString id;
    std::optional<QString> label;
    std::optional<QString> email; // from this computer's record of the mails it sent
    qint64 maxUses = 1;
    qint64 uses = 0;
    std::optional<QString> domain;

    // The invitation of one entry, or nothing without a text "invitation_id". The counts
    // take whole numbers only; anything else reads as 1 and 0.
    static std::optional<SphereInvitation> fromEntry(const QJsonObject &entry, const QHash<QString, QString> &emails);

    // The row title: the address, else the label, else who may use it.
    QString title() const;

    bool operator==(const SphereInvitation &) const = default;
};

// The whole number under `key`, or nothing for a fraction, a number beyond 2^53, a boolean
// or any other kind.
std::optional<qint64> wholeNumber(const QJsonObject &object, QLatin1StringView key);

} // namespace talvo
