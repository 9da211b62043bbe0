#pragma once

// Where a notification leads: a job's page, a conversation, or the main window.

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace talvo {

struct InboxItem;

struct AlertPlace
{
    enum class Kind { job, conversation, window };

    Kind kind = Kind::window;
    QString id; // the job's or the conversation's id; empty for the window

    static AlertPlace job(const QString &id) { return {Kind::job, id}; }
    static AlertPlace conversation(const QString &id) { return {Kind::conversation, id}; }
    static AlertPlace window() { return {}; }

    // An inbox item leads to its job, else to the conversation its words name, else to the
    // conversation named in its id, else to the window.
    static AlertPlace forItem(const InboxItem &item, const std::optional<QString> &conversation);

    // The conversation of a shell item's id, "shell-" <conversation> "-" <rest>.
    static std::optional<QString> conversationInItemID(const QString &id);

    // Read back from a notification's user info: a "job" text, else a "conversation" text.
    static AlertPlace fromUserInfo(const QVariantMap &userInfo);

    // The user-info entries that lead back here.
    QMap<QString, QString> info() const;

    bool operator==(const AlertPlace &) const = default;
};

} // namespace talvo
