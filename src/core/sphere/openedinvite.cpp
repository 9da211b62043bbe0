/*
 * Holds the opened links and announces when one changes. Each setter compares before it assigns,
 * so opening the same link twice emits nothing. An opened batch is read completely before either
 * setter runs.
 */
#include "core/sphere/openedinvite.h"

#include <QCoreApplication>

namespace talvo {

OpenedInvite &OpenedInvite::shared()
{
    // Made at the first call, so the application object must exist by then to become its parent.
    static OpenedInvite *instance = new OpenedInvite(QCoreApplication::instance());
    return *instance;
}

OpenedInvite::OpenedInvite(QObject *parent)
    : QObject(parent)
{
}

void OpenedInvite::setInvite(std::optional<InviteLink> invite)
{
    if (invite == m_invite)
        return;
    m_invite = std::move(invite);
    Q_EMIT inviteChanged();
}

void OpenedInvite::setClaim(std::optional<ClaimLink> claim)
{
    if (claim == m_claim)
        return;
    m_claim = std::move(claim);
    Q_EMIT claimChanged();
}

void OpenedInvite::store(const QList<QUrl> &urls)
{
    std::optional<InviteLink> invite;
    std::optional<ClaimLink> claim;
    for (const QUrl &url : urls) {
        if (!invite)
            invite = InviteLink::parseOpenedURL(url);
        if (!claim)
            claim = ClaimLink::parseOpenedURL(url);
    }
    if (invite)
        setInvite(std::move(invite));
    if (claim)
        setClaim(std::move(claim));
}

} // namespace talvo
