#pragma once

// Where the feed posts and withdraws its notifications, and where the user's responses
// come back as answers. The desktop's notification server is one implementation; tests
// install their own.

#include "core/feed/alert.h"
#include "core/feed/alertanswer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <utility>

namespace talvo {

struct WatchNotice;

class AlertCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the alert at once, in place of a shown one with the same id. Returns without
    // waiting; a failure is logged.
    virtual void post(const Alert &alert) = 0;

    // Shows the plain notice of one of the runner's watches.
    virtual void postWatchNotice(const WatchNotice &notice) = 0;

    // Removes the notifications with these ids; an id not shown is passed over.
    virtual void withdraw(const QList<QString> &ids) = 0;

    // The shown notifications of inbox items, as (alert id, inbox item id), oldest first.
    virtual QList<std::pair<QString, QString>> deliveredInbox() const = 0;

Q_SIGNALS:
    // The alert could not be shown: there is no notification server, or it refused.
    void unshown(const talvo::Alert &alert);
    // The user answered a notification: a button, a typed reply or a click. `typed` is the
    // reply's text as written, `place` where the notification leads: when the answer cannot
    // be sent, that place opens with the words.
    void answered(const talvo::AlertAnswer &answer, const std::optional<QString> &typed,
                  const talvo::AlertPlace &place);
};

} // namespace talvo
