/*
 * Works out where a notification leads and carries that place through its user info. forItem
 * chooses the place from an inbox item, info writes it as a single entry, and fromUserInfo reads
 * it back. The window writes no entry, so user info with neither key reads back as the window.
 */
#include "core/feed/alertplace.h"

#include "core/feed/userinfo.h"
#include "core/records/inbox/inboxitem.h"

namespace talvo {

AlertPlace AlertPlace::forItem(const InboxItem &item, const std::optional<QString> &conversation)
{
    if (!item.job.isEmpty())
        return job(item.job);
    if (conversation)
        return AlertPlace::conversation(*conversation);
    if (const std::optional<QString> inID = conversationInItemID(item.id))
        return AlertPlace::conversation(*inID);
    return window();
}

std::optional<QString> AlertPlace::conversationInItemID(const QString &id)
{
    static const QString prefix = QStringLiteral("shell-");
    if (!id.startsWith(prefix))
        return std::nullopt;
    const qsizetype last = id.lastIndexOf(u'-');
    // In "shell-abc-7" the last hyphen is at 9, giving "abc"; a conversation may hold hyphens
    // itself. In "shell-abc" the last hyphen is the prefix's own, at 5, so there is none.
    if (last < prefix.size())
        return std::nullopt;
    return id.sliced(prefix.size(), last - prefix.size());
}

AlertPlace AlertPlace::fromUserInfo(const QVariantMap &userInfo)
{
    // The job is read first, so user info that holds both entries leads to the job.
    if (const std::optional<QString> id = userInfoText(userInfo, QStringLiteral("job")))
        return job(*id);
    if (const std::optional<QString> id = userInfoText(userInfo, QStringLiteral("conversation")))
        return conversation(*id);
    return window();
}

QMap<QString, QString> AlertPlace::info() const
{
    switch (kind) {
    case Kind::job:
        return {{QStringLiteral("job"), id}};
    case Kind::conversation:
        return {{QStringLiteral("conversation"), id}};
    case Kind::window:
        break;
    }
    return {};
}

} // namespace talvo
