/*
 * Carries out what a view asks for on one job, as coroutines over the runner's calls, and reads
 * facts about the job from the feed's state. Calls that answer with the job go through
 * endsWithJob(), which gets its runner from begin() and brings the answer into the feed. The
 * report and the file proposal answer with something else, so on a 404 they have dropIfGone() ask
 * about the job itself. Permission answers, the mode, publishing and putting things off are handed
 * to the feed's own action objects.
 */
#include "core/app/taskactions.h"

#include "core/app/taskdecision.h"
#include "core/feed/feedaction.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/records/api/bodies.h"
#include "core/records/api/jobside.h"
#include "core/records/jobrules.h"
#include "core/records/modeldefaults.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"

#include <functional>

namespace talvo {

namespace {

using Feed = QPointer<RunnerFeed>;
using JobCall = std::function<QCoro::Task<Job>(const Runner &runner)>;

QString firstSentence() { return QStringLiteral("Set the runner's URL in Settings first."); }

// The runner for an operation: `missing` without a feed or a runner, "Still reconnecting…"
// while the kept answers show.
FeedAction begin(const Feed &feed, const QString &missing)
{
    // This test has to come first, since the line below dereferences the feed.
    if (!feed)
        throw RunnerError(missing);
    return FeedAction(feed->followed(), *feed, missing, FeedAction::Kept::refused);
}

// Sends a call that answers the job, and brings the answer into the feed; a 404 from the
// job's own endpoint means the runner no longer has it.
// Callers make the task in a statement of its own and then await it: GCC 12 destroys twice a
// temporary (a lambda, its std::function) that stands in a co_await expression.
QCoro::Task<Job> endsWithJob(Feed feed, QString missing, QString id, JobCall call)
{
    // The parameters are taken by value because the coroutine is suspended while the runner
    // answers, and references to the caller's arguments could dangle by then. Holding `call` here
    // also keeps the lambda's captures alive until the answer is in.
    const FeedAction act = begin(feed, missing);
    try {
        QCoro::Task<Job> sending = call(act.runner());
        Job answered = co_await std::move(sending);
        // Asked only after the await: the feed may have gone, or begun to follow another runner,
        // in the meantime. The caller gets the answer either way.
        if (act.lands())
            feed->jobs().put(answered);
        co_return answered;
    } catch (const RunnerError &error) {
        if (act.lands())
            feed->jobs().dropGone(id, error.status());
        // The caller hears of the failure even when the job has just been dropped from the feed.
        throw;
    }
}

// A 404 from an endpoint under the job may mean only that the thing asked for is missing:
// the job goes only once a GET of it says the same.
QCoro::Task<> dropIfGone(Feed feed, FeedAction act, QString id)
{
    // Neither kind of error leaves this function, so a caller can go on to throw the failure that
    // brought it here.
    try {
        // The answer itself is not used; only a failure of this call matters.
        QCoro::Task<std::pair<Job, std::optional<RunnerJobExtras>>> asking = act.runner().job(id);
        co_await std::move(asking);
    } catch (const RunnerError &error) {
        if (act.lands())
            feed->jobs().dropGone(id, error.status());
    } catch (const Error &) {
        // Unknown: the job stays.
    }
}

} // namespace

QString TaskActions::notSetUp() { return QStringLiteral("The runner isn't set up."); }

// The device is taken from the feed once, here, and a null feed gives a null device. The job id is
// not checked: the feed may not hold that job, and job() then returns nothing.
TaskActions::TaskActions(RunnerFeed *feed, QString job)
    : m_feed(feed)
    , m_device(feed ? &feed->device() : nullptr)
    , m_job(std::move(job))
{
}

std::optional<Job> TaskActions::job() const
{
    if (!m_feed)
        return std::nullopt;
    // The row is looked up on each call and never kept, because a job's index can change as the
    // feed's list does. The caller gets a copy of the job.
    const std::optional<qsizetype> row = m_feed->store().rowOf(m_job);
    if (!row)
        return std::nullopt;
    return m_feed->state().jobs.at(*row);
}

QString TaskActions::place() const { return m_feed ? m_feed->actions().placeName() : QStringLiteral("The runner"); }

std::optional<RunnerJobExtras> TaskActions::extras() const
{
    if (!m_feed)
        return std::nullopt;
    const auto &extras = m_feed->state().permissions.extras;
    const auto found = extras.constFind(m_job);
    if (found == extras.cend())
        return std::nullopt;
    return *found;
}

QList<AccountState> TaskActions::accounts() const
{
    return m_feed ? m_feed->state().settings.accounts : QList<AccountState>();
}

QString TaskActions::accountName(const QString &account) const
{
    if (m_feed)
        for (const AccountState &state : m_feed->state().settings.accounts)
            if (state.account.id == account)
                return state.account.name;
    return account;
}

bool TaskActions::attaches() const
{
    const std::optional<Job> held = job();
    return m_feed && m_feed->state().runner.local && held && !isActive(*held);
}

QList<RunnerShares::Share> TaskActions::shares() const
{
    const std::optional<Job> held = job();
    if (!held)
        return {};
    // A held job implies a live feed, since job() returns nothing without one, so m_feed needs no
    // test of its own here.
    return TaskDecision::usableShares(m_feed->state().sharing.shares, *held);
}

bool TaskActions::canMove() const
{
    const std::optional<Job> held = job();
    return held && !held->reviewOf;
}

bool TaskActions::canPublish() const
{
    if (!m_device)
        return false;
    const MacDevice::State::Kind kind = m_device->state().kind;
    return kind != MacDevice::State::Kind::failed && kind != MacDevice::State::Kind::needsPairing;
}

QCoro::Task<> TaskActions::stop() const
{
    QCoro::Task<Job> sending =
        endsWithJob(m_feed, firstSentence(), m_job, [id = m_job](const Runner &runner) { return runner.stopJob(id); });
    co_await std::move(sending);
}

QCoro::Task<> TaskActions::message(QString text) const
{
    QCoro::Task<Job> sending = endsWithJob(m_feed, notSetUp(), m_job, [id = m_job, text](const Runner &runner) {
        return runner.messageJob(id, JobMessageBody{text, std::nullopt, std::nullopt});
    });
    co_await std::move(sending);
}

QCoro::Task<Job> TaskActions::tell(QString text, QList<QString> attachments) const
{
    // Unlike message(), this sets the body's second field to true and hands the answered job back
    // to the caller. With no attachments that field stays unset instead of carrying an empty list.
    JobMessageBody body{std::move(text), true, std::nullopt};
    if (!attachments.isEmpty())
        body.attachments = std::move(attachments);
    QCoro::Task<Job> sending = endsWithJob(
        m_feed, notSetUp(), m_job, [id = m_job, body](const Runner &runner) { return runner.messageJob(id, body); });
    Job answered = co_await std::move(sending);
    co_return answered;
}

QCoro::Task<> TaskActions::dismiss() const
{
    QCoro::Task<Job> sending =
        endsWithJob(m_feed, notSetUp(), m_job, [id = m_job](const Runner &runner) { return runner.dismissJob(id); });
    co_await std::move(sending);
}

QCoro::Task<> TaskActions::permission(RunnerPermission::Decision decision, std::optional<QString> message,
                                      std::optional<QString> expecting) const
{
    const Feed feed = m_feed;
    if (!feed)
        throw RunnerError(notSetUp());
    // `expecting` is passed on unchanged; the comparison with the permission now pending is not
    // made here.
    co_await feed->permissions().answer(m_job, decision, std::move(message), std::move(expecting));
}

QCoro::Task<> TaskActions::mode(RunnerMode mode) const
{
    const Feed feed = m_feed;
    if (!feed)
        throw RunnerError(notSetUp());
    co_await feed->actions().setMode(m_job, mode);
}

QCoro::Task<> TaskActions::startNow() const
{
    QCoro::Task<Job> sending =
        endsWithJob(m_feed, notSetUp(), m_job, [id = m_job](const Runner &runner) { return runner.startJob(id); });
    co_await std::move(sending);
}

QCoro::Task<> TaskActions::useAnyway(QString account) const
{
    // This call concerns an account, not the job, so it skips endsWithJob(): no job is put into
    // the feed, and a 404 drops none.
    const FeedAction act = begin(m_feed, notSetUp());
    // The account's new state arrives with the runner's next word on accounts.
    co_await act.runner().reserveAccount(std::move(account), true);
}

QCoro::Task<> TaskActions::move(MoveTarget target) const
{
    // Refuses only what the feed knows to be a review. For a job the feed does not hold, canMove()
    // says false, yet this still sends the call and leaves the verdict to the runner.
    if (const std::optional<Job> held = job(); held && held->reviewOf)
        throw RunnerError(QStringLiteral("A review can't move to another agent."));
    const MoveBody body{target.agent, target.account, target.model, std::nullopt};
    QCoro::Task<Job> sending = endsWithJob(
        m_feed, notSetUp(), m_job, [id = m_job, body](const Runner &runner) { return runner.moveJob(id, body); });
    co_await std::move(sending);
}

QCoro::Task<QString> TaskActions::publishAction() const
{
    const FeedAction act = begin(m_feed, QStringLiteral("Set the runner's URL in Settings to publish it."));
    // This only asks and publishes nothing. The sentence it returns is what the caller passes to
    // publish() as `action`.
    QString sentence = co_await act.runner().publishState(m_job);
    co_return sentence;
}

QCoro::Task<> TaskActions::publish(QString action) const
{
    const Feed feed = m_feed;
    if (!feed)
        throw RunnerError(QStringLiteral("Set the runner's URL in Settings to publish it."));
    co_await feed->permissions().publishJob(m_job, std::move(action));
}

QCoro::Task<ResearchDocument> TaskActions::readReport() const
{
    // The value may be gone once the answer comes: the coroutine keeps copies.
    const Feed feed = m_feed;
    const QString id = m_job;
    const FeedAction act = begin(feed, firstSentence());
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the check below has to await.
    std::optional<RunnerError> failure;
    try {
        ResearchDocument report = co_await act.runner().report(id);
        co_return report;
    } catch (const RunnerError &error) {
        failure = error;
    }
    // Reached only after a RunnerError, since success has already returned and other exceptions
    // pass straight through; `failure` therefore holds a value.
    if (failure->status() == 404)
        co_await dropIfGone(feed, act, id);
    // The caller gets the report's own error, whatever the check on the job found.
    throw *failure;
}

QCoro::Task<FileProposalResult> TaskActions::fileProposal(qint64 index, bool start) const
{
    // The value may be gone once the answer comes: the coroutine keeps copies.
    const Feed feed = m_feed;
    const QString id = m_job;
    const FeedAction act = begin(feed, firstSentence());
    // Kept for after the handler, as in readReport(). A 404 here may concern the index alone:
    // asking for proposal 7 of a job that has three says nothing against the job, so its own GET
    // decides.
    std::optional<RunnerError> failure;
    try {
        FileProposalResult result = co_await act.runner().fileProposal(id, index, FileProposalBody{start});
        co_return result;
    } catch (const RunnerError &error) {
        failure = error;
    }
    if (failure->status() == 404)
        co_await dropIfGone(feed, act, id);
    throw *failure;
}

QCoro::Task<> TaskActions::runHere() const
{
    // Two empty values clear the place the job runs on; useShare() fills the same two with the
    // share's sender and grant.
    QCoro::Task<Job> sending = endsWithJob(m_feed, notSetUp(), m_job, [id = m_job](const Runner &runner) {
        return runner.setRunsOn(id, std::nullopt, std::nullopt);
    });
    co_await std::move(sending);
}

QCoro::Task<> TaskActions::useShare(RunnerShares::Share share) const
{
    QCoro::Task<Job> sending = endsWithJob(m_feed, notSetUp(), m_job, [id = m_job, share](const Runner &runner) {
        return runner.setRunsOn(id, share.from, share.grant);
    });
    co_await std::move(sending);
}

QCoro::Task<bool> TaskActions::later() const
{
    const Feed feed = m_feed;
    if (!feed)
        throw RunnerError(notSetUp());
    // A reference into the feed's live state, good only until something is awaited. The one
    // co_await below is followed at once by a return, so neither loop goes on over a list that may
    // have changed.
    const FeedState &state = feed->state();
    for (const InboxItem &item : state.inbox.items) {
        // Only the first open item is put off, and finding one leaves the permission records
        // untouched.
        if (item.job == m_job && !item.done) {
            // An hour from the followed connection's own now(): at 14:00 the item is put off until
            // 15:00.
            const QDateTime until = feed->followed().now().addSecs(3600);
            co_await feed->actions().answerInbox(item.id, std::nullopt, std::nullopt, until);
            co_return true;
        }
    }
    for (const PermissionRecord &record : state.permissions.history) {
        if (record.job == m_job && !record.done) {
            // Nothing is awaited on this path, so it returns true as soon as the snooze has been
            // asked for.
            feed->actions().snoozePermission(record.id());
            co_return true;
        }
    }
    co_return false;
}

} // namespace talvo
