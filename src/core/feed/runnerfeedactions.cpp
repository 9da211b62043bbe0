// The user's actions on the runner: each finds the runner, sends one request and applies the
// answer to the feed at once, so that views need not wait for the event stream.
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedaction.h"
#include "core/feed/runnerfeed.h"
#include "core/records/api/bodies.h"
#include "core/records/coding/enumnames.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

#include <algorithm>

namespace talvo {

namespace {

const QString noRunnerFirst = QStringLiteral("Set the runner's URL in Settings first.");
const QString noRunnerToAnswer = QStringLiteral("Set the runner's URL in Settings to answer it.");

} // namespace

// Tries the runner's own word first (local, then its host name), then the first label of the
// address followed: a host "alpha.beta" gives "alpha". An empty host has no labels and falls
// through to the general name.
QString RunnerFeed::placeName() const
{
    if (state().runner.local)
        return QStringLiteral("This computer");
    if (state().runner.host)
        return *state().runner.host;
    if (const std::optional<Runner> current = runner()) {
        const QStringList labels = current->base.host().split(u'.', Qt::SkipEmptyParts);
        if (!labels.isEmpty())
            return labels.constFirst();
    }
    return QStringLiteral("The runner");
}

// Brings in a job the feed does not hold yet. Does nothing when the row is there already; without
// a runner, or when the request fails, the caller gets a RunnerError.
QCoro::Task<> RunnerFeed::loadJob(QString id, std::optional<Runner> given)
{
    const auto holds = [this](const QString &id) { return m_store->rowOf(id).has_value(); };
    if (holds(id))
        co_return;
    const FeedAction act(m_followed, *this, QStringLiteral("Set the runner's URL in Settings to open it."),
                         FeedAction::Kept::allowed, std::move(given));
    std::pair<Job, std::optional<RunnerJobExtras>> answer;
    try {
        auto loading = act.runner().job(id);
        answer = co_await loading;
    } catch (const RunnerError &error) {
        // The error goes on to the caller whether or not the answer still lands; landing only
        // decides if the feed may drop the job.
        if (act.lands())
            dropGoneJob(id, error.status());
        throw RunnerError(error.message(), error.status());
    }
    // A job the stream brought meanwhile is not replaced by an older answer.
    if (!act.lands() || holds(id))
        co_return;
    // Checked before the store is touched, so a job with another id never gets a row through this
    // path.
    if (answer.first.id != id)
        throw RunnerError(QStringLiteral("The runner answered with another job than the one asked for."));

    // Newest first by creation, unlike upsert(), which puts a new job first.
    m_store->placeJobByCreated(answer.first);
    if (answer.second)
        setExtrasEntry(id, *answer.second);
    // upsert() refreshes the job alerts itself; placing the row directly goes round it, so the
    // refresh is asked for here.
    refreshJobAlerts(answer.first);
}

// Answers one inbox item by one of two ways and applies the item that comes back. Only the answer
// "Confirm", to an item the feed holds and whose words ask for a confirmation, is signed by this
// computer; anything else, "Confirm" to an item not held included, is sent as a plain request.
QCoro::Task<> RunnerFeed::answerInbox(QString id, std::optional<QString> answer, std::optional<bool> done,
                                      std::optional<QDateTime> later)
{
    const FeedAction act(m_followed, *this, noRunnerToAnswer, FeedAction::Kept::refused);
    // Both iterators point into the feed's state, which can change while a request waits, so they
    // must not be used after a co_await.
    const auto words = state().inbox.words.constFind(id);
    const auto item = std::find_if(state().inbox.items.cbegin(), state().inbox.items.cend(),
                                   [&](const InboxItem &held) { return held.id == id; });
    std::optional<InboxItem> answered;
    if (answer == QStringLiteral("Confirm") && words != state().inbox.words.cend() && words->confirm
        && item != state().inbox.items.cend()) {
        // A confirmation is answered by this computer's signature, not by a plain request.
        auto confirming = m_device.signConfirm(id, item->title, act.runner());
        answered = co_await confirming;
    } else {
        // `done` and `later` travel only in this request; the signed confirmation takes just the
        // id, the title and the runner.
        auto sending = act.runner().answerInbox(std::move(id), InboxAnswerBody{std::move(answer), done, std::move(later)});
        answered = co_await sending;
    }
    if (act.lands())
        apply(*answered);
}

// The notice that comes back goes through the same apply() as one from the event stream, so both
// ways leave the feed alike.
QCoro::Task<> RunnerFeed::answerWatchNotice(QString id, std::optional<QString> answer, std::optional<QDateTime> later)
{
    const FeedAction act(m_followed, *this, noRunnerToAnswer, FeedAction::Kept::refused);
    auto sending = act.runner().answerNotice(std::move(id), std::move(answer), std::move(later));
    const WatchNotice notice = co_await sending;
    if (act.lands())
        apply(notice);
}

// Unlike the other actions, this one reports a runner's refusal in the feed's stop problem instead
// of throwing it to the caller.
QCoro::Task<> RunnerFeed::stopTurn(std::optional<Runner> given)
{
    std::optional<FeedAction> act;
    try {
        act.emplace(m_followed, *this, noRunnerFirst, FeedAction::Kept::allowed, std::move(given));
    } catch (const RunnerError &error) {
        // Without an action there is no lands() to ask, so the problem is set directly.
        setStopProblem(error.sentence());
        co_return;
    }
    std::optional<QString> problem;
    try {
        auto stopping = act->runner().stopTurn(m_conversations->shown());
        co_await stopping;
    } catch (const RunnerError &error) {
        // RunnerError is caught ahead of the more general Error because only it has a status: 404
        // gets a sentence of its own, other refusals keep the runner's.
        problem = error.status() == 404 ? QStringLiteral("This runner can't stop a turn yet.") : error.sentence();
    } catch (const Error &error) {
        problem = error.sentence();
    }
    if (!act->lands())
        co_return;
    // An empty problem clears the one left by an earlier try. The running steps are failed only
    // after a stop that succeeded; after a refusal the turn may still be going.
    setStopProblem(problem);
    if (!problem)
        m_conversation->failRunningSteps();
}

namespace {

// Runs one change of a job; a runner that no longer knows the job takes it out of the feed
// before the error goes on.
template<class Step>
QCoro::Task<Job> changeJob(RunnerFeed &feed, const FeedAction &act, QString id, Step step)
{
    // The wait has to happen inside the try, or a failure of the request would pass by the catch.
    // `feed` and `act` are references, so the caller must keep both alive until this task ends, as
    // it does by awaiting it.
    try {
        auto changing = step(act.runner());
        co_return co_await changing;
    } catch (const RunnerError &error) {
        if (act.lands())
            feed.dropGoneJob(id, error.status());
        throw;
    }
}

} // namespace

QCoro::Task<> RunnerFeed::archiveJob(QString id, bool archived)
{
    const FeedAction act(m_followed, *this, noRunnerFirst, FeedAction::Kept::refused);
    // The id and the flag are captured by value because the function is kept in changeJob's own
    // frame.
    auto archiving = changeJob(*this, act, id, [id, archived](const Runner &runner) {
        return runner.archiveJob(id, archived);
    });
    const Job job = co_await archiving;
    if (!act.lands())
        co_return;
    // A job without an entry yields empty extras, so the id is filled in before they are stored.
    // The time of archiving comes from the feed's clock, not from the runner's answer.
    RunnerJobExtras extras = state().permissions.extras.value(id);
    extras.id = id;
    extras.archived = archived ? std::optional<QDateTime>(now()) : std::nullopt;
    // Extras go in before the job, in the same order as for a job event of the stream, so the
    // alerts that upsert() refreshes find the new extras.
    setExtrasEntry(id, std::move(extras));
    upsert(job);
}

QCoro::Task<> RunnerFeed::renameJob(QString id, QString title)
{
    const FeedAction act(m_followed, *this, noRunnerFirst, FeedAction::Kept::refused);
    auto renaming = changeJob(*this, act, id, [id, title](const Runner &runner) { return runner.renameJob(id, title); });
    const Job job = co_await renaming;
    if (act.lands())
        upsert(job);
}

// On a refusal the error still reaches the caller, even when its status has just taken the job out
// of the feed.
QCoro::Task<> RunnerFeed::deleteJob(QString id)
{
    const FeedAction act(m_followed, *this, noRunnerFirst, FeedAction::Kept::refused);
    try {
        auto deleting = act.runner().deleteJob(id);
        co_await deleting;
    } catch (const RunnerError &error) {
        if (act.lands())
            dropGoneJob(id, error.status());
        throw;
    }
    // Gone from the feed at once, as if the runner had answered that it does not know it.
    if (act.lands())
        dropGoneJob(id, 404);
}

QCoro::Task<> RunnerFeed::setMode(QString id, RunnerMode mode)
{
    const FeedAction act(m_followed, *this, QStringLiteral("Set the runner's URL in Settings to change it."),
                         FeedAction::Kept::refused);
    auto changing = act.runner().setMode(id, mode);
    const Job job = co_await changing;
    if (!act.lands())
        co_return;
    // The other extras of the job are kept: the entry is copied, its mode replaced by the raw
    // value, and the whole put back ahead of the job.
    RunnerJobExtras extras = state().permissions.extras.value(id);
    extras.id = id;
    extras.mode = rawValue(mode);
    setExtrasEntry(id, std::move(extras));
    upsert(job);
}

QCoro::Task<> RunnerFeed::startGitHubWork(QString id)
{
    const FeedAction act(m_followed, *this, QStringLiteral("Talvo isn't following a runner."),
                         FeedAction::Kept::allowed);
    auto starting = act.runner().startGitHubWork(id);
    const Job job = co_await starting;
    if (act.lands())
        upsert(job);
}

// Asks for the list and never passes a failed request on. An answer replaces or renews the list, a
// 404 stands for no list at all, and any other failure leaves `answer` at keep().
QCoro::Task<> RunnerFeed::refreshGitHubWork()
{
    if (!runner())
        co_return;
    // The message can be empty because the missing runner was ruled out just above.
    const FeedAction act(m_followed, *this, {}, FeedAction::Kept::allowed);
    GitHubWork::Answer answer = GitHubWork::Answer::keep();
    try {
        auto refreshing = act.runner().refreshGitHubWork();
        answer = GitHubWork::Answer::feed(co_await refreshing);
    } catch (const RunnerError &error) {
        if (error.status() == 404)
            answer = GitHubWork::Answer::feed(std::nullopt); // this runner has no GitHub work
    } catch (...) {
        // Any other failure keeps the list shown.
    }
    if (!act.lands())
        co_return;
    // The list held is read after the wait, so a snapshot the stream brought meanwhile is the one
    // weighed against the answer. The list counts as listed even after a failure, as long as the
    // action lands.
    setGitHubWork(GitHubWork::newer(answer, state().settings.gitHubWork));
    setGitHubListed(true);
}

QCoro::Task<> RunnerFeed::saveAccountFailover(bool failover)
{
    const FeedAction act(m_followed, *this, noRunnerFirst, FeedAction::Kept::allowed);
    auto saving = act.runner().setAccountFailover(failover);
    const JobSettings settings = co_await saving;
    // The feed takes the value the runner answered with, not the one asked for; saveModels() does
    // the same.
    if (act.lands())
        setAccountFailover(settings.accountFailover);
}

QCoro::Task<> RunnerFeed::saveModels(ModelSettings models)
{
    const FeedAction act(m_followed, *this, noRunnerFirst, FeedAction::Kept::allowed);
    auto saving = act.runner().saveModels(std::move(models));
    const ModelSettings saved = co_await saving;
    if (act.lands())
        setModels(saved);
}

QCoro::Task<> RunnerFeed::saveDefaultMode(RunnerMode mode)
{
    const FeedAction act(m_followed, *this, noRunnerFirst, FeedAction::Kept::allowed);
    auto saving = act.runner().setDefaultMode(mode);
    co_await saving;
    // Here the requested mode is stored, since nothing is read from the answer.
    if (act.lands())
        setDefaultMode(std::optional<RunnerMode>(mode));
}

// Collects the ids under which alerts about a place were posted. A job's alert has the job's id;
// conversation "c1" has "turn-c1" and the inbox items that belong to it. A window adds no ids, and
// withdrawAlerts() ignores an empty list.
void RunnerFeed::withdrawNotifications(const AlertPlace &place)
{
    QList<QString> ids;
    switch (place.kind) {
    case AlertPlace::Kind::job:
        ids.append(place.id);
        break;
    case AlertPlace::Kind::conversation:
        ids.append(QStringLiteral("turn-") + place.id);
        for (const InboxItem &item : std::as_const(state().inbox.items)) {
            if (!item.job.isEmpty())
                continue;
            const auto words = state().inbox.words.constFind(item.id);
            // The words' conversation wins; without one, the item's id is searched for it. An item
            // that names none compares unequal to every place and keeps its alert.
            const std::optional<QString> named = words != state().inbox.words.cend() && words->conversation
                ? words->conversation
                : AlertPlace::conversationInItemID(item.id);
            if (named == place.id)
                ids.append(item.id);
        }
        break;
    case AlertPlace::Kind::window:
        break;
    }
    withdrawAlerts(ids);
}

} // namespace talvo
