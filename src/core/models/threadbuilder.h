#pragma once

// The rule that turns what the feed holds of the shown conversation into the one ordered
// thread the conversation page shows: the turns (the runner's, then the user's own still on
// their way), the decisions of the inbox and the agents' permission requests each after the
// turn it belongs to, the open watch notices on top, and the tasks the thread started. It
// keeps nothing: the page builds it afresh from a snapshot and "now".
//
// Every item has a key, unique in the thread whatever the runner sends, since each kind has
// its own prefix: "turn/<id>", "runner/<inbox id>", "permission/<job>/<id>", "notice/<id>".

#include "core/feed/feedstate.h"
#include "core/records/conversation/chatruns.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace talvo {

class ConversationList;
class ConversationModel;

// What the thread is made of, as the feed holds it now.
struct ThreadSnapshot
{
    QList<Turn> runnerTurns;
    QList<Turn> pendingTurns; // the user's, not listed by the runner yet
    QSet<QString> ended; // turns whose jobs no longer count for the thread
    QList<InboxItem> inbox; // open
    QList<InboxItem> history; // answered
    QHash<QString, InboxWords> words;
    QList<WatchNotice> notices;
    QList<PermissionRecord> permissions; // those the inbox does not list
    JobRows jobs;
    QHash<QString, RunnerJobExtras> extras;
    bool served = false; // the runner serves a list of conversations
    std::optional<QString> shown;

    // The snapshot of what a view reads.
    static ThreadSnapshot of(const FeedState &state, const ConversationModel &conversation,
                             const ConversationList &conversations);
};

// A turn as the thread shows it.
struct ThreadTurnRow
{
    ChatRuns::Row row;
    bool first = false;
    bool operator==(const ThreadTurnRow &) const = default;
};

// A line of the page's own around the thread's items.
struct ThreadLine
{
    enum class Kind { top, earlier, problem, hint, bones, work, end };
    Kind kind = Kind::end;
    QString text;
    bool busy = false; // "Earlier" while loading; the work line while a step runs
    bool face = false; // the work line's face
    int above = 0; // room above the line
    bool operator==(const ThreadLine &) const = default;
};

// One item of the thread.
struct ThreadItem
{
    using TurnRow = ThreadTurnRow;
    using Line = ThreadLine;
    using Content = std::variant<TurnRow, InboxItem, PermissionRecord, WatchNotice, Line>;

    QString key;
    Content content;
    bool waiting = false; // counted by the waiting bar

    bool operator==(const ThreadItem &) const = default;
};

struct Thread
{
    QList<Turn> turns; // merged, by date
    QList<ThreadItem> items; // in the order shown
    QHash<QString, std::optional<QString>> anchors; // by decision or permission key: the turn it follows
    QList<QString> waitingKeys; // what the waiting bar counts, the oldest first
    QSet<QString> jobs; // the tasks that already stand under their own turns
};

namespace ThreadBuilder {

QString turnKey(const QString &turnID);
QString decisionKey(const QString &itemID);
QString permissionKey(const PermissionRecord &record);
QString noticeKey(const QString &noticeID);

// Whether an item of `job` (empty for none) and inbox id `itemID` belongs to the shown
// conversation: always before the runner serves a list; else through a turn that lists the
// job, the job's extras, or the inbox words of the item.
bool belongsToThread(const ThreadSnapshot &snapshot, const QString &job, const QList<Turn> &turns,
                     const std::optional<QString> &itemID);

// The turn that started `job` in the shown conversation, by its extras.
std::optional<QString> startTurn(const ThreadSnapshot &snapshot, const Job &job);

Thread build(const ThreadSnapshot &snapshot, const QDateTime &now);

} // namespace ThreadBuilder

} // namespace talvo
