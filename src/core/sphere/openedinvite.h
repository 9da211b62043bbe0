#pragma once

#include "core/sphere/invitelink.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

namespace talvo {

// The one place where an invitation or claim link that the system opened waits until the
// workspace settings page takes it. Any web page can open such a link, so nothing here acts
// on it: joining or claiming waits for the user's confirmation on that page, naming the host.
// Main thread only; nothing is kept on disk.
class OpenedInvite : public QObject
{
    Q_OBJECT
public:
    static OpenedInvite &shared();

    explicit OpenedInvite(QObject *parent = nullptr);

    const std::optional<InviteLink> &invite() const { return m_invite; }
    const std::optional<ClaimLink> &claim() const { return m_claim; }
    bool hasLink() const { return m_invite || m_claim; }

    // The settings page writes none after taking a link.
    void setInvite(std::optional<InviteLink> invite);
    void setClaim(std::optional<ClaimLink> claim);

    // Keeps the first invitation and the first claim link among `urls`; a kind of which
    // none is found keeps what it held.
    void store(const QList<QUrl> &urls);

Q_SIGNALS:
    void inviteChanged();
    void claimChanged();

private:
    std::optional<InviteLink> m_invite;
    std::optional<ClaimLink> m_claim;
};

} // namespace talvo
