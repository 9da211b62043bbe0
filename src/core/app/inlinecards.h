#pragma once

// What the answer cards show, worked out from the records alone, so that the thread, the
// home page and the group pane draw the same card for the same data and a test can read it
// without a widget: the decision card of an inbox item, the permission card of a record and
// the notice card of a watch notice.

#include "core/feed/feedstate.h"
#include "core/records/inbox/cardoption.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/job.h"
#include "core/records/watch/watchnotice.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

// The content of one answer card, less its actions.
struct CardSpec
{
    QString kind; // the small label: "Question", "Permission", "Sentry", …
    // The title of the task the card belongs to: not shown (the card's "Open task" or its
    // host's heading stands for it), but read before the kind where no heading says it.
    std::optional<QString> task;
    bool failed = false; // the label in the error colour
    std::optional<QString> source;
    std::optional<QString> brand; // "github", "slack", "sentry", …
    std::optional<QString> shown; // in a scrolling box
    QString title;
    std::optional<QString> happened;
    std::optional<QString> behindDetails;
    std::optional<QString> detail; // in a monospaced box
    std::optional<QString> plan;
    QList<CardOption> options;
    std::optional<QString> hint; // a button that runs the card's tell or link action
    bool later = false; // offers "Later"
    std::optional<QString> openJob; // offers "Open task" for this job
    bool answered = false;
    std::optional<QString> receipt; // the folded line, once answered
    // Answered without anything to report: the card draws nothing.
    bool hidden() const { return answered && !receipt; }

    bool operator==(const CardSpec &) const = default;
};

// What a decision card reads besides its item.
struct DecisionInputs
{
    std::optional<InboxWords> words; // the runner's wording of the item
    const RunnerJobExtras *extras = nullptr; // of the item's job
    const Job *job = nullptr; // the item's job, when the feed holds it
    // The first pending permission and the last question seen while the item was open.
    std::optional<RunnerPermission> permissionSnapshot;
    std::optional<Plan::Question> questionSnapshot;
    bool hasHead = false; // the home page's heading: no source line, no "Open task"
    bool canTell = false; // the host takes the user's own words
};

// "confirm", a teammate's ask type, or the item's own kind.
QString decisionKind(const InboxItem &item, const std::optional<InboxWords> &words);

// The permission the card shows: the first one seen while the item was open, so that an
// answer goes to the request the user read. `live` is that request again, or none when the
// job now waits on another one.
struct ShownPermission
{
    std::optional<RunnerPermission> shown;
    bool live = false;
};
ShownPermission shownPermission(const InboxItem &item, const RunnerJobExtras *extras,
                                const std::optional<RunnerPermission> &snapshot);

CardSpec decisionCard(const InboxItem &item, const DecisionInputs &inputs);

// The card of one permission record; `job`: the record's job, when the feed holds it;
// `canTell`: the host takes the user's own words.
CardSpec permissionCard(const PermissionRecord &record, const Job *job, bool canTell);

// The label of the service a notice came from.
QString sourceName(const WatchNotice &notice);
// The small logo drawn before it, by name.
std::optional<QString> brandMark(const WatchNotice &notice);
// The words of the notice's link button, by the link's host.
QString noticeLinkLabel(const QUrl &url);
QList<CardOption> noticeOptions(const WatchNotice &notice);
CardSpec noticeCard(const WatchNotice &notice);

} // namespace talvo
