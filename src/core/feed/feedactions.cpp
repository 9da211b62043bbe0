/*
 * Carries out a user's actions on a runner and brings the feed's state in line with the answers. A
 * coroutine that asks the runner itself builds a FeedAction before its first wait, awaits one
 * call, and touches the store or the parts only if lands() holds afterwards, because the feed can
 * change while it is suspended. Errors travel on to the caller, except that stopTurn turns them
 * into a stored sentence and refreshGitHubWork into a decision about the list. loadJob alone keeps
 * memory between calls: the ids in flight and the ids answered with 404, the latter valid for one
 * runnerChanges() count.
 */
#include "core/feed/feedactions.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedaction.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedjobs.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedstore.h"
#include "core/feed/jobalerts.h"
#include "core/feed/runnersource.h"
#include "core/platform/assign.h"
#include "core/records/api/bodies.h"
#include "core/records/coding/enumnames.h"
#include "core/records/placename.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

#include <QPointer>

#include <algorithm>

namespace talvo {

namespace {

const QString noRunnerFirst = QStringLiteral("Set the runner's URL in Settings first.");
const QString noRunnerToAnswer = QStringLiteral("Set the runner's URL in Settings to answer it.");

// Runs one change of a job; a runner that no longer knows the job takes it out of the feed
// before the error goes on.
template<class Step>
QCoro::Task<Job> changeJob(FeedJobs &jobs, const FeedAction &act, QString id, Step step)
{
    // The act and jobs references must outlive this task; callers ensure it by keeping act in
    // their own coroutine frame and awaiting the task there. The id is taken by value because it
    // is needed again after the wait.
    try {
        auto changing = step(act.runner());
        co_return co_await changing;
    } catch (const RunnerError &error) {
        // dropGone gets the status and judges it, so every RunnerError that lands is handed over,
        // not only a 404.
        if (act.lands())
            jobs.dropGone(id, error.status());
        throw;
    }
}

} // namespace

// The store, the source and each member of Parts are held as references, so all of them must
// outlive this object.
FeedActions::FeedActions(FeedStore &store, const RunnerSource &source, Parts parts, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_source(source)
    , m_parts(parts)
{
}

QString FeedActions::placeName() const
{
    const FeedState::RunnerArea &runner = m_store.state().runner;
    if (runner.local)
        return thisComputerName();
    if (runner.host)
        return *runner.host;
    if (const std::optional<Runner> current = m_source.runner()) {
        // Only the first label is shown: a host of "mini.local" gives "mini". Empty parts are
        // skipped, so an address without a host yields an empty list and falls through to the
        // general name.
        const QStringList labels = current->base.host().split(u'.', Qt::SkipEmptyParts);
        if (!labels.isEmpty())
            return labels.constFirst();
    }
    return QStringLiteral("The runner");
}

QCoro::Task<> FeedActions::answerPermission(QString job, RunnerPermission::Decision decision,
                                            std::optional<QString> message)
{
    co_await m_parts.permissions.answer(std::move(job), decision, std::move(message), std::nullopt);
}

void FeedActions::snoozePermission(const QString &record) { m_parts.permissions.snooze(record); }

QCoro::Task<> FeedActions::loadJob(QString id, std::optional<Runner> given)
{
    // Asked once before the request and again after it, since the event stream may bring the job
    // during the wait.
    const auto holds = [this](const QString &id) { return m_store.rowOf(id).has_value(); };
    if (holds(id))
        co_return;
    // Many rows name the same job: the followed runner is asked once at a time, and never
    // again for a job it said it does not have.
    const bool followed = !given.has_value();
    // This bookkeeping covers only the followed runner. A runner given by the caller is asked each
    // time and neither reads nor fills the missing ids.
    if (followed) {
        // A 404 speaks for one runner only, so a new count empties the list before it is
        // consulted. The initial -1 differs from any count of zero or more, which makes the first
        // call record the current one.
        if (m_missingChanges != m_source.runnerChanges()) {
            m_missingJobs.clear();
            m_missingChanges = m_source.runnerChanges();
        }
        const auto missing = m_missingJobs.constFind(id);
        if (missing != m_missingJobs.constEnd())
            throw RunnerError(*missing, 404);
        // Returning here does not mean that the job is held: the earlier request is still under
        // way and may yet fail, and only its own caller hears of that.
        if (m_loadingJobs.contains(id))
            co_return;
    }
    const FeedAction act(m_source, *this, QStringLiteral("Set the runner's URL in Settings to open it."),
                         FeedAction::Kept::allowed, std::move(given));
    // Taken before the request, so that a 404 arriving after a change of runner is not remembered
    // against the new one.
    const qint64 changes = m_source.runnerChanges();
    // The id stays in flight until the answer or its failure, however the task ends.
    struct InFlight
    {
        InFlight(FeedActions *owner, QString id)
            : owner(owner)
            , id(std::move(id))
        {
            owner->m_loadingJobs.insert(this->id);
        }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
        ~InFlight()
        {
            // The task can outlast the FeedActions object while suspended. The QPointer is null by
            // then, and the removal is skipped.
            if (owner)
                owner->m_loadingJobs.remove(id);
        }
        QPointer<FeedActions> owner;
        QString id;
    };
    // Optional because a request to a given runner is not tracked. Declared outside the try block,
    // it lives to the end of the coroutine, so the id is also released when an exception leaves.
    std::optional<InFlight> inFlight;
    if (followed)
        inFlight.emplace(this, id);
    std::pair<Job, std::optional<RunnerJobExtras>> answer;
    try {
        auto loading = act.runner().job(id);
        answer = co_await loading;
    } catch (const RunnerError &error) {
        if (act.lands()) {
            m_parts.jobs.dropGone(id, error.status());
            // Only a 404 is final. If the count was 3 at the start and is still 3, the sentence is
            // kept and the next call throws it at once; after a 500 nothing is kept and the next
            // call asks again.
            if (followed && error.status() == 404 && m_source.runnerChanges() == changes)
                m_missingJobs.insert(id, error.message());
        }
        throw RunnerError(error.message(), error.status());
    }
    // A job the stream brought meanwhile is not replaced by an older answer.
    if (!act.lands() || holds(id))
        co_return;
    // Checked before anything is stored, because the extras below are filed under the id asked for
    // while the job carries its own.
    if (answer.first.id != id)
        throw RunnerError(QStringLiteral("The runner answered with another job than the one asked for."));

    // Newest first by creation, unlike an event's job, which goes first.
    m_store.placeJobByCreated(answer.first);
    if (answer.second)
        m_parts.permissions.setExtrasEntry(id, *answer.second);
    m_parts.jobAlerts.refresh(answer.first);
}

QCoro::Task<> FeedActions::answerInbox(QString id, std::optional<QString> answer, std::optional<bool> done,
                                       std::optional<QDateTime> later)
{
    const FeedAction act(m_source, *this, noRunnerToAnswer, FeedAction::Kept::refused);
    const FeedState::InboxArea &inbox = m_store.state().inbox;
    // Both iterators point into the store's live state, so they are dereferenced only before the
    // first co_await; after it the containers may have changed.
    const auto words = inbox.words.constFind(id);
    const auto item =
        std::find_if(inbox.items.cbegin(), inbox.items.cend(), [&](const InboxItem &held) { return held.id == id; });
    std::optional<InboxItem> answered;
    // All three must hold: the exact answer, words that ask for a confirmation, and an item still
    // held, whose title is part of what is signed. Otherwise the answer goes out as a plain
    // request.
    if (answer == QStringLiteral("Confirm") && words != inbox.words.cend() && words->confirm
        && item != inbox.items.cend()) {
        // A confirmation is answered by this computer's signature, not by a plain request.
        auto confirming = m_parts.device.signConfirm(id, item->title, act.runner());
        answered = co_await confirming;
    } else {
        auto sending =
            act.runner().answerInbox(std::move(id), InboxAnswerBody{std::move(answer), done, std::move(later)});
        answered = co_await sending;
    }
    if (act.lands())
        m_parts.inbox.apply(*answered);
}

QCoro::Task<> FeedActions::answerWatchNotice(QString id, std::optional<QString> answer, std::optional<QDateTime> later)
{
    const FeedAction act(m_source, *this, noRunnerToAnswer, FeedAction::Kept::refused);
    auto sending = act.runner().answerNotice(std::move(id), std::move(answer), std::move(later));
    const WatchNotice notice = co_await sending;
    if (act.lands())
        m_parts.inbox.apply(notice);
}

void FeedActions::setStopProblem(std::optional<QString> problem)
{
    m_store.update(FeedArea::conversations,
                   [&](FeedState &held) { return assign(held.conversations.stopProblem, std::move(problem)); });
}

QCoro::Task<> FeedActions::stopTurn(std::optional<Runner> given)
{
    // Optional so that construction can sit inside a try block while the action stays usable after
    // it. A failure to construct becomes the stop problem instead of reaching the caller.
    std::optional<FeedAction> act;
    try {
        act.emplace(m_source, *this, noRunnerFirst, FeedAction::Kept::allowed, std::move(given));
    } catch (const RunnerError &error) {
        setStopProblem(error.sentence());
        co_return;
    }
    std::optional<QString> problem;
    try {
        auto stopping = act->runner().stopTurn(m_parts.conversations.shown());
        co_await stopping;
    } catch (const RunnerError &error) {
        // A 404 is read as a runner without this request, so it gets a sentence of its own in
        // place of the runner's.
        problem = error.status() == 404 ? QStringLiteral("This runner can't stop a turn yet.") : error.sentence();
    } catch (const Error &error) {
        problem = error.sentence();
    }
    if (!act->lands())
        co_return;
    // Without a problem this stores none, which clears the sentence left by an earlier failed
    // stop. The value is copied, not moved, because the next line reads it again.
    setStopProblem(problem);
    if (!problem)
        m_parts.conversation.failRunningSteps();
}

QCoro::Task<> FeedActions::archiveJob(QString id, bool archived)
{
    const FeedAction act(m_source, *this, noRunnerFirst, FeedAction::Kept::refused);
    auto archiving = changeJob(m_parts.jobs, act, id,
                               [id, archived](const Runner &runner) { return runner.archiveJob(id, archived); });
    const Job job = co_await archiving;
    if (!act.lands())
        co_return;
    // value() gives default extras when none are held for the job, hence the id is set below.
    // Starting from the held entry preserves its other fields.
    RunnerJobExtras extras = m_store.state().permissions.extras.value(id);
    extras.id = id;
    // The time comes from the source's clock, not from the runner's answer; taking a job out of
    // the archive clears it.
    extras.archived = archived ? std::optional<QDateTime>(m_source.now()) : std::nullopt;
    m_parts.permissions.setExtrasEntry(id, std::move(extras));
    m_parts.jobs.put(job);
}

QCoro::Task<> FeedActions::renameJob(QString id, QString title)
{
    const FeedAction act(m_source, *this, noRunnerFirst, FeedAction::Kept::refused);
    auto renaming =
        changeJob(m_parts.jobs, act, id, [id, title](const Runner &runner) { return runner.renameJob(id, title); });
    const Job job = co_await renaming;
    if (act.lands())
        m_parts.jobs.put(job);
}

QCoro::Task<> FeedActions::deleteJob(QString id)
{
    const FeedAction act(m_source, *this, noRunnerFirst, FeedAction::Kept::refused);
    // Does not go through changeJob, which expects a Job as the answer.
    try {
        auto deleting = act.runner().deleteJob(id);
        co_await deleting;
    } catch (const RunnerError &error) {
        if (act.lands())
            m_parts.jobs.dropGone(id, error.status());
        throw;
    }
    // Gone from the feed at once, as if the runner had answered that it does not know it.
    if (act.lands())
        m_parts.jobs.dropGone(id, 404);
}

QCoro::Task<> FeedActions::setMode(QString id, RunnerMode mode)
{
    const FeedAction act(m_source, *this, QStringLiteral("Set the runner's URL in Settings to change it."),
                         FeedAction::Kept::refused);
    auto changing = act.runner().setMode(id, mode);
    const Job job = co_await changing;
    if (!act.lands())
        co_return;
    RunnerJobExtras extras = m_store.state().permissions.extras.value(id);
    extras.id = id;
    // Records the mode that was asked for, as its raw value; it is not read back from the returned
    // job.
    extras.mode = rawValue(mode);
    m_parts.permissions.setExtrasEntry(id, std::move(extras));
    m_parts.jobs.put(job);
}

QCoro::Task<> FeedActions::startGitHubWork(QString id)
{
    const FeedAction act(m_source, *this, QStringLiteral("Talvo isn't following a runner."), FeedAction::Kept::allowed);
    auto starting = act.runner().startGitHubWork(id);
    const Job job = co_await starting;
    if (act.lands())
        m_parts.jobs.put(job);
}

void FeedActions::putOffGitHubWork(const QString &id)
{
    m_store.update(FeedArea::settings, [&id](FeedState &held) {
        // The returned bool tells the store whether anything changed, so putting off the same item
        // twice reports no second change.
        if (held.settings.gitHubLater.contains(id))
            return false;
        held.settings.gitHubLater.insert(id);
        return true;
    });
}

QCoro::Task<> FeedActions::refreshGitHubWork()
{
    // Having no runner is no error here, so it is settled before the FeedAction, which is
    // therefore given an empty sentence.
    if (!m_source.runner())
        co_return;
    const FeedAction act(m_source, *this, {}, FeedAction::Kept::allowed);
    // Starts as "keep" so that a failure other than 404 leaves the list alone. A 404 feeds in an
    // empty answer instead, which differs from keeping.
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
    m_store.update(FeedArea::settings, [&](FeedState &held) {
        // The answer is weighed against the list held now, not the one from before the request,
        // since the load made on connecting can store a list during the wait.
        const bool work = assign(held.settings.gitHubWork, GitHubWork::newer(answer, held.settings.gitHubWork));
        // The assignment stands left of the || on purpose: with work first, a changed list would
        // short-circuit it and gitHubListed would stay unset. The flag is set after a failed
        // request too.
        return assign(held.settings.gitHubListed, true) || work;
    });
}

QCoro::Task<> FeedActions::saveAccountFailover(bool failover)
{
    const FeedAction act(m_source, *this, noRunnerFirst, FeedAction::Kept::allowed);
    auto saving = act.runner().setAccountFailover(failover);
    const JobSettings settings = co_await saving;
    if (act.lands()) {
        m_store.update(FeedArea::settings, [&](FeedState &held) {
            // Stores the value the runner answered with, which need not be the one requested.
            return assign(held.settings.accountFailover, settings.accountFailover);
        });
    }
}

QCoro::Task<> FeedActions::saveModels(ModelSettings models)
{
    const FeedAction act(m_source, *this, noRunnerFirst, FeedAction::Kept::allowed);
    auto saving = act.runner().saveModels(std::move(models));
    const ModelSettings saved = co_await saving;
    if (act.lands()) {
        m_store.update(FeedArea::settings, [&](FeedState &held) {
            return assign(held.settings.models, std::optional<ModelSettings>(saved));
        });
    }
}

QCoro::Task<> FeedActions::saveDefaultMode(RunnerMode mode)
{
    const FeedAction act(m_source, *this, noRunnerFirst, FeedAction::Kept::allowed);
    auto saving = act.runner().setDefaultMode(mode);
    co_await saving;
    if (act.lands()) {
        m_store.update(FeedArea::settings, [&](FeedState &held) {
            // The answer is not used here, so the requested mode is what gets stored once the call
            // has succeeded.
            return assign(held.settings.defaultMode, std::optional<RunnerMode>(mode));
        });
    }
}

void FeedActions::setPlexum(PlexumStatus status, qint64 askedAt)
{
    // A status asked for at count 4 is dropped if the count is 5 by the time it arrives.
    if (m_source.runnerChanges() != askedAt)
        return; // another runner's status
    m_store.update(FeedArea::notices, [&](FeedState &held) {
        return assign(held.notices.plexum, std::optional<PlexumStatus>(std::move(status)));
    });
}

} // namespace talvo
