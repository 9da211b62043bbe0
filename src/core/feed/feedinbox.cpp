/*
 * Keeps the inbox in the store in step with what the runner lists and sends, and decides which
 * items become notifications. applyListing and applyHistory replace a whole list, while apply puts
 * in a single item and then withdraws or posts alerts for it. deliverAlerts walks the held items
 * and posts those whose ids aren't in m_told yet. It stays silent until the first applyListing has
 * marked the items already open as told, so that a launch doesn't announce old ones. The
 * withdrawing methods collect the ids of notifications that no longer apply.
 */
#include "core/feed/feedinbox.h"

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"
#include "core/feed/alertplace.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedturns.h"
#include "core/feed/jobalerts.h"
#include "core/feed/jobnotice.h"
#include "core/feed/recentids.h"
#include "core/feed/runnersource.h"

namespace talvo {

namespace {

// How long an inbox item counts as news.
constexpr qint64 freshSeconds = 3600;
// An answer alert this recent gives way to the conversation's next question.
constexpr qint64 answerOverlapSeconds = 60;

// The kind of notification an item calls for: a confirmation first, then a teammate's
// ask of a known type, else the item's own kind.
QString alertKind(const InboxItem &item, const std::optional<InboxWords> &words)
{
    if (words && words->confirm)
        return QStringLiteral("confirm");
    // An ask of an unknown type falls through, so a question with such an ask is still treated as
    // a question.
    if (words && words->talvi && TalviAsk::isKnownType(words->talvi->type))
        return words->talvi->type;
    return QString(rawValue(item.kind));
}

} // namespace

// Keeps references only, so what is passed in must outlive the inbox. The set of told ids is owned
// outside as well.
FeedInbox::FeedInbox(FeedStore &store, const RunnerSource &source, AlertCenter &center, FeedScreen &screen,
                     RecentIDs &told, FeedTurns &turns, const JobAlerts &jobAlerts)
    : m_store(store)
    , m_source(source)
    , m_center(center)
    , m_screen(screen)
    , m_told(told)
    , m_turns(turns)
    , m_jobAlerts(jobAlerts)
{
}

void FeedInbox::withdrawAlerts(const QList<QString> &ids)
{
    if (!ids.isEmpty())
        m_center.withdraw(ids);
}

bool FeedInbox::isTold(const QString &id) const { return m_told.contains(id); }

void FeedInbox::deliverAlerts()
{
    // Until the first listing marked what was already open, everything would look new.
    if (!m_inboxListed)
        return;

    // Jobs whose question their own notification asks; worked out only when needed.
    std::optional<QSet<QString>> questionJobs;
    const auto asksInJob = [&](const QString &job) {
        // Worked out at the first question of a pass and reused for the rest, so the jobs are
        // walked at most once however many questions are open.
        if (!questionJobs) {
            questionJobs.emplace();
            for (const Job &held : m_store.jobs()) {
                if (noticeOf(held, m_jobAlerts.isRoutine(held.id)) == Notice::question)
                    questionJobs->insert(held.id);
            }
        }
        return questionJobs->contains(job);
    };
    // Which kinds are told here; the rest are told by their job's notification or only
    // listed.
    const auto isPosted = [&](const QString &kind, const InboxItem &item) {
        if (kind == QLatin1StringView("confirm") || kind == QLatin1StringView("agentQuestion"))
            return true;
        // Posted only when the item offers Start among its options.
        if (kind == QLatin1StringView("start"))
            return item.options.contains(QStringLiteral("Start"));
        // A question whose job already asks it in a notification of its own would otherwise be
        // announced twice.
        if (kind == QLatin1StringView("question"))
            return !asksInJob(item.job);
        // With a job named, the permission is left to that job's notification.
        if (kind == QLatin1StringView("permission"))
            return item.job.isEmpty();
        return false;
    };

    const FeedState &state = m_store.state();
    // Taken by value: posting may change the feed under the loop.
    const QList<InboxItem> items = state.inbox.items;
    for (const InboxItem &item : items) {
        const auto found = state.inbox.words.constFind(item.id);
        // Copied out of the hash, because posting may change the words and leave the iterator
        // invalid.
        const std::optional<InboxWords> words =
            found == state.inbox.words.cend() ? std::nullopt : std::optional<InboxWords>(found.value());
        const QString kind = alertKind(item, words);
        const QDateTime now = m_source.now();
        // An item put off until later is passed over while that time lies ahead and comes up again
        // in a pass after it.
        if (item.done || (item.later && *item.later > now))
            continue;
        // An item created at 10:00 can be announced until just before 11:00; at 11:00 sharp it no
        // longer counts.
        if (!(item.created > now.addSecs(-freshSeconds)))
            continue;
        if (m_told.contains(item.id) || !isPosted(kind, item))
            continue;
        const std::optional<QString> conversation = words ? words->conversation : std::nullopt;
        const AlertPlace place = AlertPlace::forItem(item, conversation);
        const bool carriesWords = words && words->confirm
            && RunnerConfirm::payloadWords(words->confirm->payload).has_value();
        const Alert alert = Alert::forItem(item, kind, conversation, carriesWords);
        // Comes before the window test, so an arrival the window already shows is passed on too. A
        // held-back item gets here again on later passes, under the same key.
        m_screen.tellArrival(QStringLiteral("inbox/") + item.id, alert.spoken());
        // Held back, not told: a later pass announces it once the window looks elsewhere.
        if (m_screen.windowShows(place))
            continue;

        // Marked before posting: should posting lead back here, the inner pass finds the id told
        // and doesn't post it twice.
        m_told.insert(item.id);
        m_center.post(alert);

        std::optional<QString> placed;
        // A job's conversation is known only through its extras. Without them there is no answer
        // alert to look for, and the item is done here.
        if (place.kind == AlertPlace::Kind::job) {
            const auto extras = state.permissions.extras.constFind(place.id);
            if (extras != state.permissions.extras.cend())
                placed = extras->conversation;
        } else if (place.kind == AlertPlace::Kind::conversation) {
            placed = place.id;
        }
        if (!placed)
            continue;
        // With a question posted at 12:01:00 the limit is 12:00:00: an answer alert from 12:00:20
        // gives way to it, one from 11:59:50 stays.
        const QDateTime postedAt = m_source.now();
        // The conversation's answer just posted is followed by this question: one alert
        // for the conversation is enough.
        if (m_turns.noteInboxQuestion(*placed, postedAt, postedAt.addSecs(-answerOverlapSeconds)))
            withdrawAlerts({QStringLiteral("turn-") + *placed});
    }
}

void FeedInbox::markListed(const QList<InboxItem> &listed)
{
    // Later listings must not mark anything, or an item that arrived since would count as told
    // without having been announced.
    if (m_inboxListed)
        return;
    for (const InboxItem &item : listed) {
        if (item.isOpen())
            m_told.insert(item.id);
    }
    // Set after an empty listing too, since otherwise alerts would stay off until an item was
    // listed.
    m_inboxListed = true;
}

void FeedInbox::applyListing(QList<InboxItem> open, const QHash<QString, InboxWords> &words)
{
    m_store.edit(FeedArea::inbox, [&](FeedState &held) {
        // Must come before the next line, which moves the list away.
        markListed(open);
        held.inbox.items = std::move(open);
        // Merged into the held words, replacing those with the same id. Words of items that aren't
        // in this listing stay, as the history may still use them.
        held.inbox.words.insert(words);
    });
}

void FeedInbox::applyHistory(QList<InboxItem> answered, const QHash<QString, InboxWords> &words)
{
    m_store.edit(FeedArea::inbox, [&](FeedState &held) {
        held.inbox.history = std::move(answered);
        held.inbox.words.insert(words);
    });
}

void FeedInbox::apply(const InboxItem &item) { apply(item, std::nullopt); }

void FeedInbox::apply(const InboxItem &item, const std::optional<InboxWords> &words)
{
    const auto sameID = [&](const InboxItem &held) { return held.id == item.id; };
    m_store.edit(FeedArea::inbox, [&](FeedState &held) {
        // An item that comes without words keeps the ones held for it.
        if (words)
            held.inbox.words.insert(item.id, *words);
        // Removed before it is added again, so an id is held once and an updated item moves to the
        // end. A finished item leaves the open list here and goes to the history.
        held.inbox.items.removeIf(sameID);
        if (!item.done) {
            held.inbox.items.append(item);
        } else {
            held.inbox.history.removeIf(sameID);
            held.inbox.history.append(item);
        }
    });
    // An item that is finished or put off loses its notification, which was posted under the
    // item's id.
    if (!item.isDue(m_source.now()))
        withdrawAlerts({item.id});
    // Comes after the edit, because the pass reads the items from the store.
    deliverAlerts();
}

void FeedInbox::withdrawStale()
{
    const QList<std::pair<QString, QString>> delivered = m_center.deliveredInbox();
    const QDateTime time = m_source.now();
    QSet<QString> open;
    for (const InboxItem &item : std::as_const(m_store.state().inbox.items)) {
        // The same limit as in deliverAlerts: an item whose later time is exactly now counts as
        // open.
        if (!item.done && (!item.later || *item.later <= time))
            open.insert(item.id);
    }
    withdrawAlerts(Alert::staleIDs(delivered, open));
}

void FeedInbox::withdrawNotifications(const AlertPlace &place)
{
    const FeedState &state = m_store.state();
    QList<QString> ids;
    switch (place.kind) {
    case AlertPlace::Kind::job:
        // The notification looked for here has the job's bare id, while a conversation's answer
        // has its id behind "turn-".
        ids.append(place.id);
        break;
    case AlertPlace::Kind::conversation:
        ids.append(QStringLiteral("turn-") + place.id);
        for (const InboxItem &item : std::as_const(state.inbox.items)) {
            // An item with a job belongs to the job's place, so opening the conversation leaves
            // its notification standing.
            if (!item.job.isEmpty())
                continue;
            const auto words = state.inbox.words.constFind(item.id);
            // The conversation named in the words wins; the one in the item's id is used when the
            // words name none.
            const std::optional<QString> named = words != state.inbox.words.cend() && words->conversation
                ? words->conversation
                : AlertPlace::conversationInItemID(item.id);
            // An item that names no conversation leaves this empty, and an empty optional equals
            // no id.
            if (named == place.id)
                ids.append(item.id);
        }
        break;
    // The window as a whole stands for no single notification; the list stays empty and
    // withdrawAlerts does nothing.
    case AlertPlace::Kind::window:
        break;
    }
    withdrawAlerts(ids);
}

} // namespace talvo
