#pragma once

// What the user's response to a notification asks for: a button, a typed reply or a click
// on the notification itself, read back with the notification's user info.

#include "core/feed/alertplace.h"
#include "core/records/permission.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <variant>

namespace talvo {

struct AlertAnswer
{
    // Open the main window at the place, with text for its message box.
    struct Open
    {
        AlertPlace place;
        std::optional<QString> draft;
        bool operator==(const Open &) const = default;
    };

    // Have the job published.
    struct Publish
    {
        QString job;
        bool operator==(const Publish &) const = default;
    };

    // Answer the job's pending permission; a typed denial carries its words as message.
    struct Permission
    {
        QString job;
        QString ask; // the permission's id
        PermissionDecision decision = PermissionDecision::deny;
        std::optional<QString> message;
        bool operator==(const Permission &) const = default;
    };

    // Send words to the job's agent; `said` is the notice key the alert was posted for.
    struct Tell
    {
        QString job;
        QString words;
        std::optional<QString> said;
        bool operator==(const Tell &) const = default;
    };

    // Answer the inbox item.
    struct Settle
    {
        QString item;
        QString answer;
        bool operator==(const Settle &) const = default;
    };

    // Send the words as the user's turn in the conversation.
    struct Say
    {
        QString conversation;
        QString words;
        bool operator==(const Say &) const = default;
    };

    // Answer the question asked about the said words with the option.
    struct Pick
    {
        std::optional<QString> conversation;
        QString said;
        QString question;
        QString option;
        bool operator==(const Pick &) const = default;
    };

    using Value = std::variant<Open, Publish, Permission, Tell, Settle, Say, Pick>;
    Value value;

    // The answer of a response: `action` is the button's id, "reply" for a typed reply, or
    // anything else for a click on the notification; `text` is present only for a typed
    // reply. Never fails: whatever it cannot read opens the window.
    static AlertAnswer parse(const QString &action, const std::optional<QString> &text, const QVariantMap &userInfo);

    bool operator==(const AlertAnswer &) const = default;
};

} // namespace talvo
