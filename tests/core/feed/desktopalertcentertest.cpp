#include "core/feed/desktopalertcenter.h"
#include "core/platform/logger.h"
#include "core/records/watch/watchnotice.h"
#include "support/awaittask.h"
#include "support/busservicefile.h"
#include "support/fakenotificationserver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::FakeNotificationServer;
using test::passBusCall;
using test::spinFor;
using test::waitUntil;

const QStringList plainServer{QStringLiteral("actions"), QStringLiteral("body")};

// An inbox permission request that fits the banner: Allow, Deny and Open.
Alert inboxPermission(const QString &id = QStringLiteral("i1"), const QString &text = QStringLiteral("Push to main"))
{
    Alert alert;
    alert.id = id;
    alert.title = QStringLiteral("Permission");
    alert.body = text;
    alert.category = {QStringLiteral("inbox.permission"),
                      {{QStringLiteral("allow"), QStringLiteral("Allow")},
                       {QStringLiteral("deny"), QStringLiteral("Deny"), true},
                       {QStringLiteral("open"), QStringLiteral("Open"), false, true}},
                      std::nullopt};
    alert.info = {{QStringLiteral("inbox"), id}, {QStringLiteral("job"), QStringLiteral("j1")}};
    return alert;
}

// A conversation answer with a typed reply.
Alert answer()
{
    Alert alert;
    alert.id = QStringLiteral("turn-c1");
    alert.title = QStringLiteral("Talvo answered");
    alert.subtitle = QStringLiteral("Release notes");
    alert.body = QStringLiteral("Shipped <v2> & tagged");
    alert.category = {QStringLiteral("answer"),
                      {{QStringLiteral("open"), QStringLiteral("Open"), false, true}},
                      QStringLiteral("Reply to Talvo\u2026")};
    alert.info = {{QStringLiteral("conversation"), QStringLiteral("c1")}};
    return alert;
}

// Counts the bus signals it is connected to.
class BusSignals : public QObject
{
    Q_OBJECT
public:
    int count = 0;

public Q_SLOTS:
    void take(const QDBusMessage &) { ++count; }
};

// What the centre sends on an answer it already has reaches the service too: a second call
// covers the step that the first one's answers brought.
bool settleBus() { return passBusCall() && passBusCall(); }

class DesktopAlertCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!FakeNotificationServer::onPrivateBus())
            GTEST_SKIP() << "needs a private session bus (tests/support/with-secret-service)";
        ASSERT_TRUE(server.isRunning());
    }

    // A centre that goes closes what it showed without waiting for the bus, and what was on
    // its way once the answer arrives. Once the answers sent before are taken and the bus has
    // answered a call made after the closes, every close has reached this test's server and
    // none can reach the next test's, which gives the same ids again.
    void TearDown() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCallWatcher answers(bus.asyncCall(ping));
        bool taken = false;
        QObject::connect(&answers, &QDBusPendingCallWatcher::finished, [&taken] { taken = true; });
        EXPECT_TRUE(waitUntil([&] { return taken; }));
        bus.call(ping);
    }

    // The centre under test; the lock is read from `locked`.
    std::unique_ptr<DesktopAlertCenter> makeCenter()
    {
        return std::make_unique<DesktopAlertCenter>(QDBusConnection::sessionBus(), [this]() -> QCoro::Task<bool> {
            ++lockChecks;
            co_return bool(locked);
        });
    }

    // Posts and waits until the server has shown it; returns the server's id.
    quint32 postAndWait(DesktopAlertCenter &center, const Alert &alert)
    {
        const qsizetype before = server.notified().size();
        center.post(alert);
        if (!waitUntil([&] { return server.notified().size() > before; }))
            return 0;
        return server.notified().constLast().id;
    }

    FakeNotificationServer server{plainServer};
    bool locked = false;
    int lockChecks = 0;
};

TEST_F(DesktopAlertCenterTest, PostingTheSameIdAgainReplacesItsNotification)
{
    auto center = makeCenter();
    const quint32 first = postAndWait(*center, inboxPermission());
    ASSERT_NE(first, 0u);
    EXPECT_EQ(server.notified().constFirst().replacesId, 0u);

    Alert newer = inboxPermission();
    newer.body = QStringLiteral("Push to dev");
    ASSERT_EQ(postAndWait(*center, newer), first);
    EXPECT_EQ(server.notified().constLast().replacesId, first);
    EXPECT_EQ(server.shown(), QSet<quint32>{first});

    // Another id is another notification.
    EXPECT_EQ(postAndWait(*center, inboxPermission(QStringLiteral("i2"))), first + 1);
    EXPECT_EQ(server.notified().constLast().replacesId, 0u);
}

TEST_F(DesktopAlertCenterTest, TheLastPostOfAnIdStaysWhenTheServerAnswersLate)
{
    auto center = makeCenter();
    server.holdNotify();
    for (const QString &body : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
        center->post(inboxPermission(QStringLiteral("i1"), body));
    ASSERT_TRUE(waitUntil([&] { return server.heldNotifyCount() >= 1; }));
    ASSERT_TRUE(settleBus());
    // The later posts wait for the id the first one gets.
    ASSERT_EQ(server.notified().size(), 1);
    server.releaseNotify();

    ASSERT_TRUE(waitUntil([&] { return server.notified().size() == 2; }));
    const quint32 id = server.notified().constFirst().id;
    EXPECT_EQ(server.notified().constLast().body, QStringLiteral("three"));
    EXPECT_EQ(server.notified().constLast().replacesId, id);
    ASSERT_TRUE(settleBus());
    EXPECT_EQ(server.notified().size(), 2);
    EXPECT_EQ(server.shown(), QSet<quint32>{id});
}

TEST_F(DesktopAlertCenterTest, AWithdrawalWhileNotifyIsPendingStillClosesIt)
{
    auto center = makeCenter();
    server.holdNotify();
    center->post(inboxPermission());
    ASSERT_TRUE(waitUntil([&] { return server.heldNotifyCount() == 1; }));
    center->withdraw({QStringLiteral("i1")});
    server.releaseNotify();

    const quint32 id = server.notified().constFirst().id;
    ASSERT_TRUE(waitUntil([&] { return server.closeCalls().contains(id); }));
    EXPECT_TRUE(server.shown().isEmpty());
    EXPECT_TRUE(center->deliveredInbox().isEmpty());

    // A post after the withdrawal is the one that stays.
    server.holdNotify();
    center->post(inboxPermission(QStringLiteral("i2")));
    ASSERT_TRUE(waitUntil([&] { return server.heldNotifyCount() == 1; }));
    center->withdraw({QStringLiteral("i2")});
    center->post(inboxPermission(QStringLiteral("i2"), QStringLiteral("again")));
    server.releaseNotify();
    ASSERT_TRUE(waitUntil([&] { return server.notified().size() == 3; }));
    ASSERT_TRUE(settleBus());
    EXPECT_EQ(server.closeCalls().size(), 1);
    EXPECT_EQ(server.notified().constLast().body, QStringLiteral("again"));
    EXPECT_EQ(center->deliveredInbox(),
              (QList<std::pair<QString, QString>>{{QStringLiteral("i2"), QStringLiteral("i2")}}));
}

TEST_F(DesktopAlertCenterTest, OnlyTheServerCanAnswerAndOnlyForOurIds)
{
    auto center = makeCenter();
    QSignalSpy answers(center.get(), &AlertCenter::answered);
    const quint32 id = postAndWait(*center, inboxPermission());
    ASSERT_NE(id, 0u);
    // Every ActionInvoked that reaches the centre's connection, whoever sent it.
    BusSignals seen;
    ASSERT_TRUE(QDBusConnection::sessionBus().connect({}, {}, QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("ActionInvoked"), &seen,
                                                      SLOT(take(QDBusMessage))));

    server.invokeActionFromImpostor(id, QStringLiteral("allow"));
    server.invokeAction(id + 100, QStringLiteral("allow")); // another application's notification
    ASSERT_TRUE(waitUntil([&] { return seen.count == 2; }));
    spinFor(std::chrono::milliseconds(0)); // the centre's copies of them
    EXPECT_EQ(answers.count(), 0);

    server.invokeAction(id, QStringLiteral("allow"));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    EXPECT_EQ(answers.at(0).at(0).value<AlertAnswer>(),
              (AlertAnswer{AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Allow")}}));
}

TEST_F(DesktopAlertCenterTest, TheBodyStartsWithTheSubtitleAndIsEscapedWhereTheServerReadsMarkup)
{
    const struct
    {
        const char *name;
        QStringList capabilities;
        QString body;
    } cases[] = {
        {"plain text", plainServer, QStringLiteral("Release notes\nShipped <v2> & tagged")},
        {"markup", plainServer + QStringList{QStringLiteral("body-markup")},
         QStringLiteral("Release notes\nShipped &lt;v2&gt; &amp; tagged")},
    };
    for (const auto &test : cases) {
        server.setCapabilities(test.capabilities);
        auto center = makeCenter();
        ASSERT_NE(postAndWait(*center, answer()), 0u) << test.name;
        EXPECT_EQ(server.notified().constLast().summary, QStringLiteral("Talvo answered")) << test.name;
        EXPECT_EQ(server.notified().constLast().body, test.body) << test.name;
    }
}

TEST_F(DesktopAlertCenterTest, TheServerIsOfferedOnlyTheActionsItCanShow)
{
    const QString reply = QStringLiteral("inline-reply");
    const struct
    {
        const char *name;
        QStringList capabilities;
        Alert alert;
        QStringList actions;
    } cases[] = {
        {"buttons",
         plainServer,
         inboxPermission(),
         {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("allow"), QStringLiteral("Allow"),
          QStringLiteral("deny"), QStringLiteral("Deny"), QStringLiteral("open"), QStringLiteral("Open")}},
        {"no actions at all", {QStringLiteral("body")}, inboxPermission(), {}},
        {"nothing is allowed unseen",
         {QStringLiteral("actions")},
         inboxPermission(),
         {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("deny"), QStringLiteral("Deny"),
          QStringLiteral("open"), QStringLiteral("Open")}},
        {"no typed reply",
         plainServer,
         answer(),
         {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("open"), QStringLiteral("Open")}},
        {"a typed reply before Open",
         plainServer + QStringList{reply},
         answer(),
         {QStringLiteral("default"), QStringLiteral("Open"), reply, QStringLiteral("Reply"), QStringLiteral("open"),
          QStringLiteral("Open")}},
    };
    for (const auto &test : cases) {
        server.setCapabilities(test.capabilities);
        auto center = makeCenter();
        ASSERT_NE(postAndWait(*center, test.alert), 0u) << test.name;
        const FakeNotificationServer::Notified &sent = server.notified().constLast();
        EXPECT_EQ(sent.actions, test.actions) << test.name;
        EXPECT_EQ(sent.hints.value(QStringLiteral("x-kde-reply-placeholder-text")).toString(),
                  test.actions.contains(reply) ? QStringLiteral("Reply to Talvo\u2026") : QString())
            << test.name;
        // User info stays with us.
        EXPECT_FALSE(sent.hints.contains(QStringLiteral("conversation"))) << test.name;
        EXPECT_FALSE(sent.hints.contains(QStringLiteral("inbox"))) << test.name;
    }
}

// The server's capabilities are asked once and kept: every alert in a row carries its buttons,
// not only the first ones.
TEST_F(DesktopAlertCenterTest, EveryAlertInARowCarriesItsButtons)
{
    auto center = makeCenter();
    const QStringList buttons{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("allow"),
                              QStringLiteral("Allow"),   QStringLiteral("deny"), QStringLiteral("Deny"),
                              QStringLiteral("open"),    QStringLiteral("Open")};
    for (const QString &id : {QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3"), QStringLiteral("i4")}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_NE(postAndWait(*center, inboxPermission(id)), 0u);
        EXPECT_EQ(server.notified().constLast().actions, buttons);
    }
    EXPECT_EQ(server.capabilityCalls(), 1);
}

TEST_F(DesktopAlertCenterTest, ATypedReplyComesBackAsTheAnswerOfItsAlert)
{
    server.setCapabilities(plainServer + QStringList{QStringLiteral("inline-reply")});
    auto center = makeCenter();
    QSignalSpy answers(center.get(), &AlertCenter::answered);
    const quint32 id = postAndWait(*center, answer());
    server.reply(id, QStringLiteral(" ship it "));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    EXPECT_EQ(answers.at(0).at(0).value<AlertAnswer>(),
              (AlertAnswer{AlertAnswer::Say{QStringLiteral("c1"), QStringLiteral("ship it")}}));
}

TEST_F(DesktopAlertCenterTest, OnALockedSessionAButtonOnlyOpensTheWindow)
{
    auto center = makeCenter();
    QSignalSpy answers(center.get(), &AlertCenter::answered);
    const quint32 id = postAndWait(*center, inboxPermission());
    const AlertAnswer openJob{AlertAnswer::Open{AlertPlace::job(QStringLiteral("j1")), std::nullopt}};

    locked = true;
    server.invokeAction(id, QStringLiteral("allow"));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    EXPECT_EQ(answers.at(0).at(0).value<AlertAnswer>(), openJob);

    // Opening needs no unlocked session.
    server.invokeAction(id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 2; }));
    EXPECT_EQ(answers.at(1).at(0).value<AlertAnswer>(), openJob);
    EXPECT_EQ(lockChecks, 1);

    locked = false;
    server.invokeAction(id, QStringLiteral("deny"));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 3; }));
    EXPECT_EQ(answers.at(2).at(0).value<AlertAnswer>(),
              (AlertAnswer{AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Deny")}}));
}

TEST_F(DesktopAlertCenterTest, OnALockedSessionATypedReplyWaitsAsTheDraftOfItsPlace)
{
    server.setCapabilities(plainServer + QStringList{QStringLiteral("inline-reply")});
    auto center = makeCenter();
    QSignalSpy answers(center.get(), &AlertCenter::answered);
    const quint32 id = postAndWait(*center, answer());
    locked = true;
    const QString typed = QStringLiteral("  ship it\n") + QString(2500, QLatin1Char('x'));
    server.reply(id, typed);
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    const AlertPlace place = AlertPlace::conversation(QStringLiteral("c1"));
    EXPECT_EQ(answers.at(0).at(0).value<AlertAnswer>(),
              (AlertAnswer{AlertAnswer::Open{place, typed.trimmed().left(2000)}}));
    // The words as typed and the place travel along for a failed send.
    EXPECT_EQ(answers.at(0).at(1).value<std::optional<QString>>(), typed);
    EXPECT_EQ(answers.at(0).at(2).value<AlertPlace>(), place);
}

TEST_F(DesktopAlertCenterTest, ANotificationTheUserDismissedIsForgotten)
{
    auto center = makeCenter();
    const quint32 id = postAndWait(*center, inboxPermission());
    ASSERT_TRUE(waitUntil([&] { return center->deliveredInbox().size() == 1; }));
    server.dismiss(id);
    ASSERT_TRUE(waitUntil([&] { return center->deliveredInbox().isEmpty(); }));

    // Posted again, it is a new notification.
    ASSERT_NE(postAndWait(*center, inboxPermission()), 0u);
    EXPECT_EQ(server.notified().constLast().replacesId, 0u);
}

TEST_F(DesktopAlertCenterTest, OurNotificationsCloseWhenTheCentreGoes)
{
    auto center = makeCenter();
    const quint32 permission = postAndWait(*center, inboxPermission());
    WatchNotice notice;
    notice.id = QStringLiteral("w1");
    notice.title = QStringLiteral("Build broke");
    notice.text = QStringLiteral("main is red");
    // The second one is shown, but its id is still on the way when the centre goes.
    server.holdNotify();
    center->postWatchNotice(notice);
    ASSERT_TRUE(waitUntil([&] { return server.heldNotifyCount() == 1; }));
    const quint32 watch = server.notified().constLast().id;

    center.reset();
    ASSERT_TRUE(waitUntil([&] { return server.closeCalls().size() == 1; }));
    EXPECT_EQ(server.closeCalls().constFirst(), permission);
    server.releaseNotify();
    ASSERT_TRUE(waitUntil([&] { return server.closeCalls().size() == 2; }));
    EXPECT_EQ(server.closeCalls().constLast(), watch);
    EXPECT_TRUE(server.shown().isEmpty());
}

TEST_F(DesktopAlertCenterTest, ClosingNeverBlocksAndAtQuitWaitsWhileEventsRun)
{
    auto center = makeCenter();
    const quint32 first = postAndWait(*center, inboxPermission(QStringLiteral("i1")));
    const quint32 second = postAndWait(*center, inboxPermission(QStringLiteral("i2")));
    ASSERT_TRUE(waitUntil([&] { return center->deliveredInbox().size() == 2; })) << "the centre has both ids";

    // The call returns without waiting for the bus: the server, which answers on this thread,
    // has not even had the closes yet. (Whether the bus's own answer has come back by then is
    // up to the machine's speed.)
    QCoro::Task<> closing = center->closeAll();
    EXPECT_TRUE(server.closeCalls().isEmpty());
    test::awaitTask(std::move(closing));
    ASSERT_TRUE(waitUntil([&] { return server.closeCalls().size() == 2; }));
    EXPECT_EQ(QSet<quint32>(server.closeCalls().cbegin(), server.closeCalls().cend()), (QSet<quint32>{first, second}));

    // At quit the main loop no longer runs: the closing still goes out and the call returns.
    // Whether the bus has answered by then is up to the bus, so only the closing is checked.
    const quint32 third = postAndWait(*center, inboxPermission(QStringLiteral("i3")));
    center->closeAtQuit();
    ASSERT_TRUE(waitUntil([&] { return server.closeCalls().contains(third); }));
}

// With nobody on the bus to show them, alerts go nowhere: the log hears it once, the bus is
// asked once, each alert is told as unshown, and posting starts again when a server appears.
TEST(DesktopAlertCenterWithoutServer, SaysSoOnceAndTriesAgainWhenAServerAppears)
{
    if (!FakeNotificationServer::onPrivateBus())
        GTEST_SKIP() << "needs a private session bus (tests/support/with-secret-service)";
    const auto told = [] {
        qsizetype lines = 0;
        for (const RecentLogLine &line : recentLogLines())
            lines += line.line.contains(u"notification server") ? 1 : 0;
        return lines;
    };
    const qsizetype before = told();
    DesktopAlertCenter center(QDBusConnection::sessionBus(), []() -> QCoro::Task<bool> { co_return false; });
    QList<QString> unshown;
    QObject::connect(&center, &AlertCenter::unshown, [&unshown](const Alert &alert) { unshown.append(alert.id); });
    for (int i = 0; i < 50; ++i)
        center.post(inboxPermission(QStringLiteral("i%1").arg(i)));
    ASSERT_TRUE(passBusCall()); // the bus has said "nobody" to every post's question
    EXPECT_EQ(told() - before, 1);
    ASSERT_TRUE(waitUntil([&] { return unshown.size() == 50; }));
    EXPECT_EQ(unshown.constFirst(), u"i0"_qs);
    EXPECT_EQ(unshown.constLast(), u"i49"_qs);

    FakeNotificationServer server{plainServer};
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(passBusCall()); // the bus has told the centre of its new owner
    center.post(inboxPermission(QStringLiteral("after")));
    ASSERT_TRUE(waitUntil([&] { return server.notified().size() == 1; }));
    EXPECT_EQ(server.capabilityCalls(), 1);
    EXPECT_EQ(told() - before, 1);
    ASSERT_TRUE(passBusCall()); // the server's answer has come back
    EXPECT_EQ(unshown.size(), 50) << "a shown alert is not told as unshown";
}

// A notifier that the bus can start but that dies as it starts: every post fails, each alert
// is told as unshown, and the log hears it once, and again only once posting has worked.
TEST(DesktopAlertCenterWithAFailingServer, SaysSoOnceUntilPostingHasWorkedAgain)
{
    if (!FakeNotificationServer::onPrivateBus())
        GTEST_SKIP() << "needs a private session bus (tests/support/with-secret-service)";
    test::BusServiceFile notifier(QStringLiteral("org.freedesktop.Notifications"), test::failingProgram());
    ASSERT_TRUE(notifier.isWritten());
    const auto told = [] {
        qsizetype lines = 0;
        for (const RecentLogLine &line : recentLogLines())
            lines += line.line.contains(u"posting an alert failed") ? 1 : 0;
        return lines;
    };
    const qsizetype before = told();
    DesktopAlertCenter center(QDBusConnection::sessionBus(), []() -> QCoro::Task<bool> { co_return false; });
    QList<QString> unshown;
    QObject::connect(&center, &AlertCenter::unshown, [&unshown](const Alert &alert) { unshown.append(alert.id); });
    const auto postSome = [&center](const QString &prefix) {
        for (int i = 0; i < 10; ++i)
            center.post(inboxPermission(prefix + QString::number(i)));
    };

    postSome(u"first"_qs);
    ASSERT_TRUE(waitUntil([&] { return unshown.size() == 10; }));
    EXPECT_EQ(told() - before, 1);

    {
        FakeNotificationServer server{plainServer};
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(passBusCall()); // the bus has told the centre of its new owner
        center.post(inboxPermission(QStringLiteral("shown")));
        ASSERT_TRUE(waitUntil([&] { return server.notified().size() == 1; }));
        ASSERT_TRUE(passBusCall()); // the server's answer has come back
    }
    postSome(u"again"_qs);
    ASSERT_TRUE(waitUntil([&] { return unshown.size() == 20; }));
    EXPECT_EQ(told() - before, 2);
}

} // namespace
} // namespace talvo

#include "desktopalertcentertest.moc"
