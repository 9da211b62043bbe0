/*
 * Builds the thread in two stages: ThreadSnapshot::of gathers the feed's state into plain values,
 * and ThreadBuilder::build works from those and a given time alone. build goes in passes whose
 * order matters: the merged turns and the jobs they list come first, because choosing and
 * anchoring the cards reads them; then the cards are chosen, anchored and counted as waiting; the
 * list of items is laid out last. The key functions tie the passes together, since a card's
 * anchor, waiting entry and item share one key.
 */
#include "core/models/threadbuilder.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/echoes.h"
#include "core/feed/feedpermissions.h"

#include <algorithm>

namespace talvo {

ThreadSnapshot ThreadSnapshot::of(const FeedState &state, const ConversationModel &conversation,
                                  const ConversationList &conversations)
{
    ThreadSnapshot snapshot;
    snapshot.runnerTurns = conversation.runnerTurns();
    // The qualifier is needed: inside this struct the plain name would find the field
    // pendingTurns, not the function.
    snapshot.pendingTurns =
        talvo::pendingTurns(state, conversations.shown(), conversations.creating(), conversation.runnerTurns());
    snapshot.ended = conversation.ended();
    snapshot.inbox = state.inbox.items;
    snapshot.history = state.inbox.history;
    snapshot.words = state.inbox.words;
    snapshot.notices = state.notices.open;
    snapshot.permissions = FeedPermissions::recordsOutsideInbox(state);
    snapshot.jobs = state.jobs;
    snapshot.extras = state.permissions.extras;
    snapshot.served = conversations.served();
    snapshot.shown = conversations.shown();
    return snapshot;
}

namespace ThreadBuilder {

namespace {

// An item put off counts again from the very moment `later` names; one without a date is never
// held back.
bool notLater(const std::optional<QDateTime> &later, const QDateTime &now) { return !later || *later <= now; }

// Two missing ids do not match, so an item that names no conversation is not taken in while none
// is shown.
bool sameConversation(const std::optional<QString> &named, const std::optional<QString> &shown)
{
    return named && shown && *named == *shown;
}

// belongsToThread, with the jobs the turns list gathered once.
bool belongs(const ThreadSnapshot &snapshot, const QString &job, const QSet<QString> &listed,
             const std::optional<QString> &itemID)
{
    if (!snapshot.served)
        return true;
    // Once a job is named, the turns and its extras settle the question; the words of the inbox
    // item are read only for items without a job.
    if (!job.isEmpty()) {
        if (listed.contains(job))
            return true;
        const auto extras = snapshot.extras.constFind(job);
        return extras != snapshot.extras.constEnd() && sameConversation(extras->conversation, snapshot.shown);
    }
    // Permission records are passed without an inbox id, so one that names no job ends here when
    // conversations are served.
    if (!itemID)
        return false;
    const auto words = snapshot.words.constFind(*itemID);
    return words != snapshot.words.constEnd() && sameConversation(words->conversation, snapshot.shown);
}

// Gathered into a set so that build can test each card by a hash lookup instead of walking the
// turns again.
QSet<QString> listedJobs(const QList<Turn> &turns)
{
    QSet<QString> listed;
    for (const Turn &turn : turns) {
        if (turn.jobs) {
            for (const QString &id : *turn.jobs)
                listed.insert(id);
        }
    }
    return listed;
}

// The part that decisions, permissions and notices have in common, so that they can be sorted by
// age in one list.
struct Waiting
{
    QString key;
    QDateTime created;
};

} // namespace

QString turnKey(const QString &turnID) { return QStringLiteral("turn/") + turnID; }
QString decisionKey(const QString &itemID) { return QStringLiteral("runner/") + itemID; }
QString permissionKey(const PermissionRecord &record) { return QStringLiteral("permission/") + record.id(); }
QString noticeKey(const QString &noticeID) { return QStringLiteral("notice/") + noticeID; }

bool belongsToThread(const ThreadSnapshot &snapshot, const QString &job, const QList<Turn> &turns,
                     const std::optional<QString> &itemID)
{
    if (!snapshot.served)
        return true;
    if (!job.isEmpty() && Turn::listsJob(job, turns))
        return true;
    // The empty set is enough, as the turns were searched just above; only the extras and the
    // words are left to ask.
    return belongs(snapshot, job, {}, itemID);
}

std::optional<QString> startTurn(const ThreadSnapshot &snapshot, const Job &job)
{
    const auto extras = snapshot.extras.constFind(job.id);
    if (extras == snapshot.extras.constEnd() || extras->conversation != snapshot.shown)
        return std::nullopt;
    return extras->turn;
}

Thread build(const ThreadSnapshot &snapshot, const QDateTime &now)
{
    Thread thread;
    thread.turns = ConversationState::merge(snapshot.runnerTurns, snapshot.pendingTurns);
    const QList<Turn> &turns = thread.turns;
    const QSet<QString> listed = listedJobs(turns);

    // Decisions: an id that is both open and answered is the open copy.
    QList<InboxItem> decisions;
    QSet<QString> seen;
    // The open items come first, which is what lets them win over an answered copy with the same
    // id.
    for (const QList<InboxItem> *items : {&snapshot.inbox, &snapshot.history}) {
        for (const InboxItem &item : *items) {
            if (seen.contains(item.id))
                continue;
            // Marked before the tests below, so an open copy that is put off until later still
            // hides its answered copy.
            seen.insert(item.id);
            if (item.isInlineDecision() && notLater(item.later, now) && belongs(snapshot, item.job, listed, item.id))
                decisions.append(item);
        }
    }
    // Stable, so that decisions created at the same moment keep the order they were gathered in,
    // open before answered.
    std::stable_sort(decisions.begin(), decisions.end(),
                     [](const InboxItem &a, const InboxItem &b) { return a.created < b.created; });

    QList<WatchNotice> notices;
    QSet<QString> noticeIDs;
    // Notices are not tested against the shown conversation, and they keep the snapshot's order.
    // The id is noted only for a notice that is kept, so a skipped one does not block a later one
    // with the same id.
    for (const WatchNotice &notice : snapshot.notices) {
        if (notice.kind != u"github" && !notice.done && notLater(notice.later, now) && !noticeIDs.contains(notice.id)) {
            noticeIDs.insert(notice.id);
            notices.append(notice);
        }
    }

    QList<PermissionRecord> permissions;
    QSet<QString> permissionKeys;
    for (const PermissionRecord &record : snapshot.permissions) {
        const QString key = permissionKey(record);
        if (permissionKeys.contains(key))
            continue;
        // A request that is answered stays in the thread; one that is neither done nor open at
        // `now` is dropped. As with notices, only a kept record claims its key.
        if ((record.done || record.isOpen(now)) && belongs(snapshot, record.job, listed, std::nullopt)) {
            permissionKeys.insert(key);
            permissions.append(record);
        }
    }

    // Where each card stands, and what waits.
    QHash<QString, QList<qsizetype>> decisionsAfter; // by turn id: indexes into `decisions`
    QHash<QString, QList<qsizetype>> permissionsAfter;
    QList<qsizetype> decisionsOnTop;
    QList<qsizetype> permissionsOnTop;
    QList<Waiting> waiting;
    for (qsizetype i = 0; i < decisions.size(); ++i) {
        const InboxItem &item = decisions.at(i);
        const QString key = decisionKey(item.id);
        const std::optional<QString> anchor = ConversationState::anchorTurnID(item.job, item.created, turns);
        // Cards without a turn are entered too, with an empty value, so a key that is present but
        // empty means the card stands on top.
        thread.anchors.insert(key, anchor);
        (anchor ? decisionsAfter[*anchor] : decisionsOnTop).append(i);
        // Answered decisions keep their place in the thread but are not counted as waiting.
        if (!item.done)
            waiting.append({key, item.created});
    }
    for (qsizetype i = 0; i < permissions.size(); ++i) {
        const PermissionRecord &record = permissions.at(i);
        const QString key = permissionKey(record);
        const std::optional<QString> anchor = ConversationState::anchorTurnID(record.job, record.created, turns);
        thread.anchors.insert(key, anchor);
        (anchor ? permissionsAfter[*anchor] : permissionsOnTop).append(i);
        if (record.isOpen(now))
            waiting.append({key, record.created});
    }
    // Notices already done were left out above, so those kept all wait.
    for (const WatchNotice &notice : notices)
        waiting.append({noticeKey(notice.id), notice.created});
    // Mixes the three kinds by age. On equal dates decisions come before permissions, and
    // permissions before notices, as they were appended.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Waiting &a, const Waiting &b) { return a.created < b.created; });
    for (const Waiting &item : std::as_const(waiting))
        thread.waitingKeys.append(item.key);
    QSet<QString> waitingKeys;
    for (const Waiting &item : std::as_const(waiting))
        waitingKeys.insert(item.key);

    thread.jobs = ChatRuns::jobsOfThread(
        turns, snapshot.jobs, [&](const Job &job) { return startTurn(snapshot, job); }, snapshot.ended);

    // The list.
    QList<ThreadItem> &items = thread.items;
    // The waiting flag is read from the same keys the waiting bar counts, so the two cannot
    // disagree.
    const auto addDecision = [&](qsizetype i) {
        const QString key = decisionKey(decisions.at(i).id);
        items.append({key, decisions.at(i), waitingKeys.contains(key)});
    };
    const auto addPermission = [&](qsizetype i) {
        const QString key = permissionKey(permissions.at(i));
        items.append({key, permissions.at(i), waitingKeys.contains(key)});
    };
    // With one row each for turns A and B, a notice N, a decision D after A and a permission P
    // without a turn, the list reads N, P, A, D, B.
    for (const WatchNotice &notice : notices)
        items.append({noticeKey(notice.id), notice, true});
    for (qsizetype i : std::as_const(decisionsOnTop))
        addDecision(i);
    for (qsizetype i : std::as_const(permissionsOnTop))
        addPermission(i);
    const QList<ChatRuns::Row> rows = ChatRuns::rows(turns);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString &id = rows.at(r).turn.id;
        items.append({turnKey(id), ThreadItem::TurnRow{rows.at(r), r == 0}, false});
        // Under one turn the decisions come before the permissions, even when a permission is
        // older. value() gives an empty list for a turn without cards.
        for (qsizetype i : decisionsAfter.value(id))
            addDecision(i);
        for (qsizetype i : permissionsAfter.value(id))
            addPermission(i);
    }
    return thread;
}

} // namespace ThreadBuilder

} // namespace talvo
