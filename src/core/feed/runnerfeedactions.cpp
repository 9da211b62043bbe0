// The user's actions on the runner: each finds the runner, sends one request and applies the
// answer to the feed at once, so that views need not wait for the event stream.
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/platformwords.h"
#include "core/records/api/bodies.h"
#include "core/records/coding/enumnames.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

#include <algorithm>

namespace talvo {

namespace {

const QString noRunnerFirst = QStringLiteral("Set the runner's URL in Settings first.");
const QString noRunnerToAnswer = QStringLiteral("Set the runner's URL in Settings to answer it.");

RunnerPath jobPath(const QString &id)
{
    return std::move(RunnerPath("v1/jobs").id(id));
}

} // namespace

QString RunnerFeed::placeName() const
{
    if (m_local)
        return platformWords(QStringLiteral("This Mac"));
    if (m_host)
        return *m_host;
    if (const std::optional<Runner> current = runner()) {
        const QStringList labels = current->base.host().split(u'.', Qt::SkipEmptyParts);
        if (!labels.isEmpty())
            return labels.constFirst();
    }
    return QStringLiteral("The runner");
}

QCoro::Task<> RunnerFeed::loadJob(QString id, std::optional<Runner> given)
{
    const auto holds = [this](const QString &id) { return m_store->rowOf(id).has_value(); };
    if (holds(id))
        co_return;
    const std::optional<Runner> current = given ? given : runner();
    if (!current)
        throw RunnerError(QStringLiteral("Set the runner's URL in Settings to open it."));

    QPointer<RunnerFeed> self(this);
    const qint64 changes = m_runnerChanges;
    std::pair<Job, std::optional<RunnerJobExtras>> answer;
    try {
        auto loading = current->job(id);
        answer = co_await loading;
    } catch (const RunnerError &error) {
        if (self && m_runnerChanges == changes)
            dropGoneJob(id, error.status());
        throw RunnerError(error.message(), error.status());
    }
    // A late answer of another runner, or a job the stream brought meanwhile, is dropped.
    if (!self || m_runnerChanges != changes || holds(id))
        co_return;

    // Newest first by creation, unlike upsert(), which puts a new job first.
    m_store->placeJobByCreated(answer.first);
    if (answer.second)
        setExtrasEntry(id, *answer.second);
    refreshJobAlerts(answer.first);
}

QCoro::Task<> RunnerFeed::answerInbox(QString id, std::optional<QString> answer, std::optional<bool> done,
                                      std::optional<QDateTime> later)
{
    const Runner current = requireRunner(noRunnerToAnswer);
    QPointer<RunnerFeed> self(this);

    const auto words = m_inboxWords.constFind(id);
    const auto item = std::find_if(m_inbox.cbegin(), m_inbox.cend(), [&](const InboxItem &held) { return held.id == id; });
    if (answer == QStringLiteral("Confirm") && words != m_inboxWords.cend() && words->confirm && item != m_inbox.cend()) {
        // A confirmation is answered by this computer's signature, not by a plain request.
        auto confirming = m_device->signConfirm(id, item->title, current);
        const InboxItem answered = co_await confirming;
        if (self)
            apply(answered);
        co_return;
    }

    auto sending = current.answerInbox(std::move(id), InboxAnswerBody{std::move(answer), done, std::move(later)});
    const InboxItem answered = co_await sending;
    if (self)
        apply(answered);
}

QCoro::Task<> RunnerFeed::answerWatchNotice(QString id, std::optional<QString> answer, std::optional<QDateTime> later)
{
    const Runner current = requireRunner(noRunnerToAnswer);
    QPointer<RunnerFeed> self(this);
    auto sending = current.answerNotice(std::move(id), std::move(answer), std::move(later));
    const WatchNotice notice = co_await sending;
    if (self)
        apply(notice);
}

QCoro::Task<> RunnerFeed::stopTurn(std::optional<Runner> given)
{
    const std::optional<Runner> current = given ? given : runner();
    if (!current) {
        setStopProblem(noRunnerFirst);
        co_return;
    }
    QPointer<RunnerFeed> self(this);
    std::optional<QString> problem;
    try {
        auto stopping = current->stopTurn(m_conversations->shown());
        co_await stopping;
    } catch (const RunnerError &error) {
        problem = error.status() == 404 ? QStringLiteral("This runner can't stop a turn yet.") : error.sentence();
    } catch (const Error &error) {
        problem = error.sentence();
    }
    if (!self)
        co_return;
    setStopProblem(problem);
    if (!problem)
        m_conversation->failRunningSteps();
}

namespace {

// Runs one change of a job; a runner that no longer knows the job takes it out of the feed
// before the error goes on.
template<class Step>
QCoro::Task<Job> changeJob(QPointer<RunnerFeed> feed, QString id, Step step)
{
    try {
        auto changing = step();
        co_return co_await changing;
    } catch (const RunnerError &error) {
        if (feed)
            feed->dropGoneJob(id, error.status());
        throw;
    }
}

} // namespace

QCoro::Task<> RunnerFeed::archiveJob(QString id, bool archived)
{
    const Runner current = requireRunner(noRunnerFirst);
    QPointer<RunnerFeed> self(this);
    auto archiving = changeJob(self, id, [current, id, archived] {
        return fetch<Job>(current, RunnerCall::post(jobPath(id).words("archive"), toJson(JobArchiveBody{archived})));
    });
    const Job job = co_await archiving;
    if (!self)
        co_return;
    RunnerJobExtras extras = m_extras.value(id);
    extras.id = id;
    extras.archived = archived ? std::optional<QDateTime>(now()) : std::nullopt;
    setExtrasEntry(id, std::move(extras));
    upsert(job);
}

QCoro::Task<> RunnerFeed::renameJob(QString id, QString title)
{
    const Runner current = requireRunner(noRunnerFirst);
    QPointer<RunnerFeed> self(this);
    auto renaming = changeJob(self, id, [current, id, title] {
        return fetch<Job>(current, RunnerCall::patch(jobPath(id), toJson(JobTitleBody{title})));
    });
    const Job job = co_await renaming;
    if (self)
        upsert(job);
}

QCoro::Task<> RunnerFeed::deleteJob(QString id)
{
    const Runner current = requireRunner(noRunnerFirst);
    QPointer<RunnerFeed> self(this);
    try {
        auto deleting = current.deleteJob(id);
        co_await deleting;
    } catch (const RunnerError &error) {
        if (self)
            dropGoneJob(id, error.status());
        throw;
    }
    // Gone from the feed at once, as if the runner had answered that it does not know it.
    if (self)
        dropGoneJob(id, 404);
}

QCoro::Task<> RunnerFeed::setMode(QString id, RunnerMode mode)
{
    const Runner current = requireRunner(QStringLiteral("Set the runner's URL in Settings to change it."));
    QPointer<RunnerFeed> self(this);
    auto changing = current.setMode(id, mode);
    const Job job = co_await changing;
    if (!self)
        co_return;
    RunnerJobExtras extras = m_extras.value(id);
    extras.id = id;
    extras.mode = rawValue(mode);
    setExtrasEntry(id, std::move(extras));
    upsert(job);
}

QCoro::Task<> RunnerFeed::startGitHubWork(QString id)
{
    const std::optional<Runner> current = runner();
    if (!current)
        throw RunnerError(QStringLiteral("Talvo isn't following a runner."));
    QPointer<RunnerFeed> self(this);
    const qint64 changes = m_runnerChanges;
    auto starting = current->startGitHubWork(id);
    const Job job = co_await starting;
    if (self && m_runnerChanges == changes)
        upsert(job);
}

QCoro::Task<> RunnerFeed::refreshGitHubWork()
{
    const std::optional<Runner> current = runner();
    if (!current)
        co_return;
    QPointer<RunnerFeed> self(this);
    const qint64 changes = m_runnerChanges;
    GitHubWork::Answer answer = GitHubWork::Answer::keep();
    try {
        auto refreshing = current->refreshGitHubWork();
        answer = GitHubWork::Answer::feed(co_await refreshing);
    } catch (const RunnerError &error) {
        if (error.status() == 404)
            answer = GitHubWork::Answer::feed(std::nullopt); // this runner has no GitHub work
    } catch (...) {
        // Any other failure keeps the list shown.
    }
    if (!self || m_runnerChanges != changes)
        co_return;
    setGitHubWork(GitHubWork::newer(answer, m_gitHubWork));
    setGitHubListed(true);
}

QCoro::Task<> RunnerFeed::saveAccountFailover(bool failover)
{
    const std::optional<Runner> current = runner();
    if (!current)
        throw RunnerError(noRunnerFirst);
    QPointer<RunnerFeed> self(this);
    auto saving = current->setAccountFailover(failover);
    const JobSettings settings = co_await saving;
    if (self)
        setAccountFailover(settings.accountFailover);
}

QCoro::Task<> RunnerFeed::saveModels(ModelSettings models)
{
    const std::optional<Runner> current = runner();
    if (!current)
        throw RunnerError(noRunnerFirst);
    QPointer<RunnerFeed> self(this);
    auto saving = current->saveModels(std::move(models));
    const ModelSettings saved = co_await saving;
    if (self)
        setModels(saved);
}

QCoro::Task<> RunnerFeed::saveDefaultMode(RunnerMode mode)
{
    const std::optional<Runner> current = runner();
    if (!current)
        throw RunnerError(noRunnerFirst);
    QPointer<RunnerFeed> self(this);
    auto saving = current->setDefaultMode(mode);
    co_await saving;
    if (self)
        setDefaultMode(std::optional<RunnerMode>(mode));
}

void RunnerFeed::clearEchoProblem(const QString &turn)
{
    const auto echo = std::find_if(m_echoes.begin(), m_echoes.end(), [&](const Echo &held) { return held.turn.id == turn; });
    if (echo == m_echoes.end())
        return;
    // Two changes, told one by one: the problem goes, then the turn may be sent again.
    echo->problem.reset();
    Q_EMIT echoesChanged();
    echo->sending = false;
    Q_EMIT echoesChanged();
}

void RunnerFeed::removeEcho(const QString &turn)
{
    m_echoes.removeIf([&](const Echo &held) { return held.turn.id == turn; });
    Q_EMIT echoesChanged();
}

std::optional<QString> RunnerFeed::echoProblem(const QString &turn) const
{
    const auto echo =
        std::find_if(m_echoes.cbegin(), m_echoes.cend(), [&](const Echo &held) { return held.turn.id == turn; });
    return echo == m_echoes.cend() ? std::nullopt : echo->problem;
}

void RunnerFeed::withdrawNotifications(const AlertPlace &place)
{
    QList<QString> ids;
    switch (place.kind) {
    case AlertPlace::Kind::job:
        ids.append(place.id);
        break;
    case AlertPlace::Kind::conversation:
        ids.append(QStringLiteral("turn-") + place.id);
        for (const InboxItem &item : std::as_const(m_inbox)) {
            if (!item.job.isEmpty())
                continue;
            const auto words = m_inboxWords.constFind(item.id);
            const std::optional<QString> named =
                words != m_inboxWords.cend() && words->conversation ? words->conversation
                                                                     : AlertPlace::conversationInItemID(item.id);
            if (named == place.id)
                ids.append(item.id);
        }
        break;
    case AlertPlace::Kind::window:
        break;
    }
    if (!ids.isEmpty())
        m_withdraw(ids);
}

} // namespace talvo
