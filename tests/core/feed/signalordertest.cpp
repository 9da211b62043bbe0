// Whatever a listener hears from the feed, it reads a whole state: the rows agree with their
// counts and index, and the permission history agrees with the extras, on every signal of a
// reset, a connect load and a burst of events.
#include "connectanswers.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedturns.h"
#include "feedfixture.h"

#include "core/runner/runnerevent.h"
#include "support/awaittask.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

RunnerPermission permission(const QString &id)
{
    RunnerPermission made;
    made.id = id;
    made.tool = u"Bash"_s;
    made.title = u"Run the tests"_s;
    made.detail = u"swift test"_s;
    made.rule = u"Bash(swift test)"_s;
    made.always = u"Always allow swift test"_s;
    return made;
}

RunnerJobExtras asking(const QString &job, const QString &request)
{
    RunnerJobExtras extras;
    extras.id = job;
    extras.permission = permission(request);
    return extras;
}

// A slot connected to every signal of the feed and its store.
class Invariants : public QObject
{
    Q_OBJECT
public:
    explicit Invariants(const RunnerFeed &feed)
        : m_feed(feed)
    {
        const QMetaMethod check = metaObject()->method(metaObject()->indexOfSlot("check()"));
        for (const QObject *object :
             {static_cast<const QObject *>(&feed), static_cast<const QObject *>(&feed.store())}) {
            const QMetaObject *meta = object->metaObject();
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                if (meta->method(i).methodType() == QMetaMethod::Signal)
                    connect(object, meta->method(i), this, check);
            }
        }
    }

    int heard = 0;

public Q_SLOTS:
    void check()
    {
        ++heard;
        const FeedStore &store = m_feed.store();
        const FeedState &state = store.state();
        EXPECT_FALSE(store.editing());
        qint64 working = 0;
        qint64 waiting = 0;
        for (qsizetype row = 0; row < state.jobs.size(); ++row) {
            const Job &job = state.jobs.at(row);
            if (job.status == JobStatus::running || (job.status == JobStatus::queued && !job.waiting))
                ++working;
            else if (job.status == JobStatus::queued)
                ++waiting;
            const std::optional<qsizetype> found = store.rowOf(job.id);
            ASSERT_TRUE(found) << job.id.toStdString();
            EXPECT_LE(*found, row);
        }
        EXPECT_EQ(state.working, working);
        EXPECT_EQ(state.waiting, waiting);

        // Every pending request has its open record, and every open record a pending request.
        QSet<QString> pending;
        for (const RunnerJobExtras &extras : state.permissions.extras) {
            if (extras.permission)
                pending.insert(extras.id + u'/' + extras.permission->id);
        }
        QSet<QString> open;
        for (const PermissionRecord &record : state.permissions.history) {
            if (!record.done)
                open.insert(record.id());
        }
        EXPECT_EQ(open, pending);
    }

private:
    const RunnerFeed &m_feed;
};

TEST(SignalOrder, EverySignalOfAResetAConnectAndABurstSeesAWholeState)
{
    FeedFixture f;
    f.useRemoteRunner();
    QJsonArray listed;
    for (int i = 0; i < 12; ++i) {
        QJsonObject job = jobObject(u"j%1"_s.arg(i), i, i % 3 ? Job::Status::running : Job::Status::queued);
        if (i % 4 == 0)
            job.insert(u"permission"_s, toJson(permission(u"p%1"_s.arg(i))));
        listed.append(job);
    }
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, serializeJson(listed)));
    f.fake.on("GET", "/v1/inbox", FakeAnswer::json(200, serializeJson(QJsonArray{inboxObject(u"i1"_s, 3)})));

    // A mirror held before the first follow, so that its reset has something to empty.
    f.feed.following().applyListing({makeJob(Job::Status::running)});
    f.feed.permissions().setExtrasEntry(u"old"_s, asking(u"old"_s, u"q"_s));

    Invariants invariants(f.feed);
    f.feed.follow(false);
    ASSERT_TRUE(
        waitUntil([&] { return f.feed.state().runner.connection.isLive() && f.feed.store().jobs().size() == 12; }));
    EXPECT_EQ(f.feed.state().permissions.history.size(), 3);
    const int afterConnect = invariants.heard;
    EXPECT_GT(afterConnect, 5);

    for (int i = 0; i < 300; ++i) {
        const QString id = u"j%1"_s.arg(i % 20);
        if (i % 7 == 6) {
            f.feed.following().apply(RunnerEvent{RunnerEvent::JobDeleted{id}}, f.fake.runner());
            continue;
        }
        Job job = makeJob(i % 2 ? Job::Status::running : Job::Status::queued);
        job.id = id;
        std::optional<RunnerJobExtras> extras;
        if (i % 3 == 0)
            extras = asking(id, u"p%1"_s.arg(i));
        else if (i % 3 == 1)
            extras = asking(id, u"p%1"_s.arg(i)), extras->permission.reset();
        f.feed.following().apply(RunnerEvent{RunnerEvent::Job{job, extras}}, f.fake.runner());
    }
    EXPECT_GT(invariants.heard, afterConnect + 300);
}

// A slot connected to every signal of the store and of the parts that tell through it, that
// reads one job's row and its extras.
class OneJob : public QObject
{
    Q_OBJECT
public:
    OneJob(const RunnerFeed &feed, QString id)
        : m_feed(feed)
        , m_id(std::move(id))
    {
        const QMetaMethod check = metaObject()->method(metaObject()->indexOfSlot("check()"));
        for (const QObject *object :
             {static_cast<const QObject *>(&feed.store()), static_cast<const QObject *>(&feed.permissions()),
              static_cast<const QObject *>(&feed.turns())}) {
            const QMetaObject *meta = object->metaObject();
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                if (meta->method(i).methodType() == QMetaMethod::Signal)
                    connect(object, meta->method(i), this, check);
            }
        }
    }

    QList<std::pair<QString, std::optional<QString>>> seen; // the job's step and pending request

public Q_SLOTS:
    void check()
    {
        const FeedStore &store = m_feed.store();
        const std::optional<qsizetype> row = store.rowOf(m_id);
        const RunnerJobExtras extras = store.state().permissions.extras.value(m_id);
        const std::optional<QString> pending = extras.permission ? std::optional(extras.permission->id) : std::nullopt;
        seen.append({row ? store.jobs().at(*row).step : QString(), pending});
    }

private:
    const RunnerFeed &m_feed;
    QString m_id;
};

// A job event changes the job and its extras: whoever hears of it, on whichever signal, reads
// the new row with the new extras, never one of them without the other.
TEST(SignalOrder, AJobAndItsExtrasAreHeardTogether)
{
    FeedFixture f;
    const auto event = [&](const QString &step, const std::optional<QString> &request) {
        Job job = makeJob(Job::Status::running);
        job.id = u"j1"_s;
        job.step = step;
        RunnerJobExtras extras;
        extras.id = job.id;
        if (request)
            extras.permission = permission(*request);
        f.feed.following().apply(RunnerEvent{RunnerEvent::Job{job, extras}}, f.fake.runner());
    };
    event(u"Starting"_s, std::nullopt);

    OneJob watch(f.feed, u"j1"_s);
    event(u"Asking"_s, u"p1"_s);
    event(u"Going on"_s, std::nullopt);
    event(u"Asking again"_s, u"p2"_s);
    ASSERT_FALSE(watch.seen.isEmpty());
    for (const auto &[step, pending] : std::as_const(watch.seen)) {
        SCOPED_TRACE(step.toStdString());
        EXPECT_EQ(pending,
                  step.startsWith(u"Asking"_s) ? std::optional(step == u"Asking"_s ? u"p1"_s : u"p2"_s) : std::nullopt);
    }
}

// The runner's status and its job settings arrive apart; whoever hears of the status also
// reads the settings, however late they came.
TEST(SignalOrder, TheStatusIsHeardWithTheSettingsThatCameLater)
{
    using namespace std::chrono_literals;
    FeedFixture f;
    f.useRemoteRunner();
    f.fake.on("GET", "/v1/settings/jobs", FakeAnswer::json(200, R"({"accountFailover":true})").delay(300ms));
    int heard = 0;
    QObject::connect(&f.feed.store(), &FeedStore::runnerChanged, &f.feed, [&] {
        if (!f.feed.state().runner.host)
            return;
        ++heard;
        EXPECT_EQ(f.feed.state().settings.accountFailover, true);
        EXPECT_EQ(f.feed.state().settings.models, f.feed.state().settings.models);
        EXPECT_TRUE(f.feed.state().settings.models);
    });
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));
    EXPECT_GT(heard, 0);
}

} // namespace
} // namespace talvo::test

#include "signalordertest.moc"
