/*
 * Builds the feed's parts over one store and one followed runner, and ends them in an order that
 * keeps what they reach alive. The constructor hands the parts references to each other, so the
 * member order in the class is also the wiring order. It then gives the conversation model and
 * list functions that ask for the runner at each call, so a switch of runner needs no new wiring.
 * Following is passed on to FeedFollow; the rest answers from the store and the settings.
 */
#include "core/feed/runnerfeed.h"

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedturns.h"
#include "core/feed/macsharing.h"
#include "core/feed/silentalertcenter.h"
#include "core/platform/assign.h"
#include "core/platform/settings.h"
#include "core/records/api/runnerturn.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/characters.h"

#include <algorithm>
#include <utility>

namespace talvo {

namespace {

// A silent centre made here is a child of the feed and dies with it, so m_center has something to
// refer to even when none was given.
AlertCenter &centerOr(AlertCenter *center, QObject *feed) { return center ? *center : *new SilentAlertCenter(feed); }

// The turns of the conversation shown, a page before `before`.
QCoro::Task<QList<Turn>> turnPage(QPointer<ConversationModel> model, const ConversationList &conversations,
                                  std::optional<Runner> runner, std::optional<QString> before, qint64 limit)
{
    if (!runner)
        co_return QList<Turn>{};
    std::optional<QString> id;
    // A list that is not served leaves `id` empty and the request names no conversation; a served
    // list with none shown gives an empty page without a request.
    if (conversations.served()) {
        if (!conversations.shown())
            co_return QList<Turn>{};
        id = conversations.shown();
    }
    const QList<RunnerTurn> page = co_await runner->conversationTurns(limit, id, before);
    // The model may be gone after the wait, hence the QPointer. `conversations` is a plain
    // reference, so it is read only before the wait.
    if (!model)
        co_return QList<Turn>{};
    model->note(page);
    QList<Turn> turns;
    turns.reserve(page.size());
    for (const RunnerTurn &turn : page)
        turns.append(turn.turn());
    co_return turns;
}

QCoro::Task<std::optional<RunnerArtifact>> lookUpArtifact(std::optional<Runner> runner, QString id,
                                                          CancellationToken cancel)
{
    if (!runner)
        co_return std::nullopt;
    co_return co_await runner->artifact(std::move(id), std::move(cancel));
}

} // namespace

// Members are initialized in the order the class declares them. m_permissions comes before m_jobs,
// yet its function puts jobs there, so that function must not run until m_jobs is built.
RunnerFeed::RunnerFeed(MacChecks &checks, MacDevice &device, AlertCenter *center, Settings *settings, QObject *parent)
    : QObject(parent)
    , m_store(new FeedStore(this))
    , m_followed(*m_store)
    , m_settings(settings ? *settings : Settings::shared())
    , m_center(centerOr(center, this))
    , m_checks(checks)
    , m_device(device)
    , m_conversation(new ConversationModel({}, this))
    , m_conversations(new ConversationList(*m_conversation, this))
    , m_jobAlerts(*m_store, m_settings, m_screen, m_center)
    , m_macSharing(new MacSharing(*m_store, m_followed, m_device, this))
    , m_permissions(new FeedPermissions(
          *m_store, m_followed, m_device, [this](const Job &job) { m_jobs.put(job); }, this))
    , m_jobs(*m_store, *m_permissions, m_jobAlerts, m_screen, m_center)
    , m_turns(new FeedTurns(*m_store, m_followed, *m_conversations, *m_conversation, m_told, m_screen,
                            {m_jobs, *m_macSharing, m_center}, this))
    , m_inbox(*m_store, m_followed, m_center, m_screen, m_told, *m_turns, m_jobAlerts)
    , m_actions(new FeedActions(
          *m_store, m_followed,
          {m_jobs, m_jobAlerts, m_inbox, *m_permissions, *m_conversations, *m_conversation, m_device}, this))
    , m_follow(new FeedFollow(*m_store, m_followed, m_settings,
                              {m_jobs, m_jobAlerts, m_inbox, *m_permissions, *m_turns, *m_macSharing, *m_conversations,
                               *m_conversation, m_checks, m_device, m_screen, m_center},
                              this))
{
    QPointer<ConversationModel> model(m_conversation);
    const FollowedRunner &followed = m_followed;
    const ConversationList &conversations = *m_conversations;
    m_conversations->setRunner([&followed] { return followed.runner(); });
    m_conversation->setPage([model, &followed, &conversations](std::optional<QString> before, qint64 limit) {
        return turnPage(model, conversations, followed.runner(), std::move(before), limit);
    });
    m_conversation->setLookUp([&followed](QString id, CancellationToken cancel) {
        return lookUpArtifact(followed.runner(), std::move(id), std::move(cancel));
    });
}

// QObject deletes its children in its own destructor, after value members such as m_jobs and
// m_inbox are gone. The follow is given references to those, so it is deleted by hand here.
RunnerFeed::~RunnerFeed()
{
    // The follow and the shared-computers refresh end while every part they reach lives.
    delete m_follow;
    m_macSharing->stopRefreshing();
}

FeedView RunnerFeed::view() const
{
    const FollowedRunner &followed = m_followed;
    return FeedView(*m_store, *m_conversation, *m_conversations, [&followed] { return followed.now(); });
}

void RunnerFeed::start() { m_follow->start(); }

void RunnerFeed::follow(bool force) { m_follow->follow(force); }

// An empty address sets the flag to true even over a stored false. With an address, a flag already
// stored stays as it is, so running this again changes nothing.
void RunnerFeed::migrateRunnerDefaults(Settings &settings)
{
    const QString onThisMac = QStringLiteral("runnerOnThisMac");
    const QString url = trimSpacesAndTabs(settings.stringValue(QStringLiteral("runnerURL")));
    if (url.isEmpty())
        settings.setValue(onThisMac, true);
    else if (!settings.contains(onThisMac))
        settings.setValue(onThisMac, false);
}

QList<Job> RunnerFeed::unfinishedJobs() const
{
    QList<Job> unfinished;
    const JobRows &jobs = m_store->jobs();
    std::copy_if(jobs.begin(), jobs.end(), std::back_inserter(unfinished),
                 [](const Job &job) { return job.status == JobStatus::queued || job.status == JobStatus::running; });
    return unfinished;
}

// The qualified name is needed: the member hides the free function of the same name.
QString RunnerFeed::accountName(const Job &job) const { return talvo::accountName(state(), job); }

} // namespace talvo
