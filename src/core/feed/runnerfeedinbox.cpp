#include "core/feed/runnerfeed.h"
#include "core/feed/feedpermissions.h"

#include "core/feed/alert.h"
#include "core/feed/alertplace.h"
#include "core/feed/feedscreen.h"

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
    if (words && words->talvi && TalviAsk::isKnownType(words->talvi->type))
        return words->talvi->type;
    return QString(rawValue(item.kind));
}

} // namespace

void RunnerFeed::deliverInboxAlerts()
{
    // Until the first listing marked what was already open, everything would look new.
    if (!m_inboxListed)
        return;

    // Jobs whose question their own notification asks; worked out only when needed.
    std::optional<QSet<QString>> questionJobs;
    const auto asksInJob = [&](const QString &job) {
        if (!questionJobs) {
            questionJobs.emplace();
            for (const Job &held : jobs()) {
                if (noticeOf(held, isRoutine(held.id)) == Notice::question)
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
        if (kind == QLatin1StringView("start"))
            return item.options.contains(QStringLiteral("Start"));
        if (kind == QLatin1StringView("question"))
            return !asksInJob(item.job);
        if (kind == QLatin1StringView("permission"))
            return item.job.isEmpty();
        return false;
    };

    // Taken by value: posting may change the feed under the loop.
    const QList<InboxItem> items = state().inbox.items;
    for (const InboxItem &item : items) {
        const auto found = state().inbox.words.constFind(item.id);
        const std::optional<InboxWords> words =
            found == state().inbox.words.cend() ? std::nullopt : std::optional<InboxWords>(found.value());
        const QString kind = alertKind(item, words);
        const QDateTime now = this->now();
        if (item.done || (item.later && *item.later > now))
            continue;
        if (!(item.created > now.addSecs(-freshSeconds)))
            continue;
        if (m_told.contains(item.id) || !isPosted(kind, item))
            continue;
        const std::optional<QString> conversation = words ? words->conversation : std::nullopt;
        const AlertPlace place = AlertPlace::forItem(item, conversation);
        // Held back, not told: a later pass announces it once the window looks elsewhere.
        if (m_screen->windowShows(place))
            continue;

        m_told.insert(item.id);
        const bool carriesWords =
            words && words->confirm && RunnerConfirm::payloadWords(words->confirm->payload).has_value();
        postAlert(Alert::forItem(item, kind, conversation, carriesWords));

        std::optional<QString> placed;
        if (place.kind == AlertPlace::Kind::job) {
            const auto extras = state().permissions.extras.constFind(place.id);
            if (extras != state().permissions.extras.cend())
                placed = extras->conversation;
        } else if (place.kind == AlertPlace::Kind::conversation) {
            placed = place.id;
        }
        if (!placed)
            continue;
        const QDateTime postedAt = this->now();
        // The conversation's answer just posted is followed by this question: one alert
        // for the conversation is enough.
        if (m_turns->noteInboxQuestion(*placed, postedAt, postedAt.addSecs(-answerOverlapSeconds)))
            withdrawAlerts({QStringLiteral("turn-") + *placed});
    }
}

void RunnerFeed::markInboxListed(const QList<InboxItem> &listed)
{
    if (m_inboxListed)
        return;
    for (const InboxItem &item : listed) {
        if (item.isOpen())
            m_told.insert(item.id);
    }
    m_inboxListed = true;
}

void RunnerFeed::apply(const InboxItem &item)
{
    const auto sameID = [&](const InboxItem &held) { return held.id == item.id; };
    m_store->edit(FeedArea::inbox, [&](FeedState &held) {
        held.inbox.items.removeIf(sameID);
        if (!item.done) {
            held.inbox.items.append(item);
        } else {
            held.inbox.history.removeIf(sameID);
            held.inbox.history.append(item);
        }
    });
    tell(&RunnerFeed::inboxChanged);
    if (item.done)
        tell(&RunnerFeed::inboxHistoryChanged);
    if (!item.isDue(now()))
        withdrawAlerts({item.id});
    deliverInboxAlerts();
}

void RunnerFeed::dropGoneJob(const QString &id, std::optional<int> status)
{
    if (status != 404)
        return;
    m_store->dropJob(id);
    // Observers hear of the extras only when the job had some.
    m_permissions->dropExtras(id);
    m_screen->jobGone(id);
    m_jobAlerts.forgetJob(id);
    withdrawAlerts({id});
}

} // namespace talvo
