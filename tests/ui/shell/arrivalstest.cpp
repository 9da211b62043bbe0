// What arrives without the user moving is said to a screen reader once, in words, through the
// shell's controller, feed and announcer as the application wires them.
#include "ui/shell/appdelegate.h"

#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/composer/talkkey.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/records/api/conversation.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/turn.h"
#include "support/awaittask.h"
#include "support/fakesystemctl.h"
#include "support/inertloginitem.h"
#include "support/testhome.h"
#include "ui/design/actionrunner.h"
#include "ui/design/heardannouncements.h"
#include "ui/shell/launchoptions.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// The application's controller and shell over a feed that follows no runner; the window shows
// what `onScreen` names.
class Arrivals : public testing::Test
{
protected:
    // The controller comes first because feed() reaches through it and the shell is handed both
    // its feed and its address. The tray is left out, so these tests cover only what is said, not
    // what the panel shows.
    Arrivals()
    {
        IslandController::Parts parts;
        parts.settings = &settings;
        island = std::make_unique<IslandController>(std::move(parts));
        shell = std::make_unique<AppDelegate>(
            LaunchOptions{},
            AppDelegate::Parts{
                .settings = settings, .feed = feed(), .loginItem = item, .island = island.get(), .tray = false});
        // The callback reads `onScreen` each time it is asked, so a test moves the user by
        // assigning that field, without wiring anything anew. While it is empty, every place
        // answers false, as if nothing were being looked at.
        island->model().setWindowShows([this](const AlertPlace &place) { return onScreen && place == *onScreen; });
        RunnerConversation sweep;
        sweep.id = u"c1"_s;
        sweep.title = u"Weekday PR sweep"_s;
        sweep.lastActivity = QDateTime::currentDateTimeUtc();
        feed().conversations().apply(QList<RunnerConversation>{sweep});
        // The reply streamed in the test below belongs to this same conversation, c1, so it has to
        // be listed and shown before any words arrive for it.
        feed().conversations().setShown(u"c1"_s);
        // What was there before counts as told.
        feed().inbox().markListed({});
        // The task is first known as running, and the refresh takes that state in. The failure
        // told later is then a change in a known task.
        feed().following().applyListing({job(Job::Status::running)});
        feed().jobAlerts().refresh();
    }
    // This body runs before any member is destroyed, so the shell is told of the quit while the
    // controller, feed and settings still stand.
    ~Arrivals() override { shell->aboutToQuit(); }

    // Valid only once `island` has been made, since it goes straight through the pointer.
    RunnerFeed &feed() { return island->feed(); }

    // Every call makes the same task, j1, so a second call with another status reads as that task
    // having moved on. Only a failed one carries a summary, which the spoken sentence then ends
    // with.
    static Job job(Job::Status status)
    {
        Job made;
        made.id = u"j1"_s;
        made.agent = u"claude"_s;
        made.title = u"Upload retry"_s;
        made.summary = status == Job::Status::failed ? u"The upload tests failed"_s : QString();
        made.status = status;
        return made;
    }

    // The order of these members matters. The settings file lies in `home`, the login item takes
    // both, and the shell keeps a bare pointer to the controller; since members are destroyed in
    // reverse, the shell goes before the controller it points to.
    test::FakeSystemctl systemctl;
    QTemporaryDir home{test::TestHome::path() + u"/arrivals-XXXXXX"_s};
    Settings settings{home.filePath(u"settings.conf"_s)};
    RunnerLoginItem item{test::inertLoginItemSetup(home.path(), settings)};
    std::unique_ptr<IslandController> island;
    std::unique_ptr<AppDelegate> shell;
    std::optional<AlertPlace> onScreen;
};

// Each arrival is heard once, in its words, whatever tells it again; a reply is not heard while
// its words stream.
TEST_F(Arrivals, EachIsHeardOnceInWordsAndNeverWhileStreaming)
{
    QWidget window;
    auto *retry = new QPushButton(u"Give it another round"_s, &window);
    QLabel *problem = makeProblemLabel(&window);
    // The co_return is never reached, but it makes the lambda a coroutine. Without it the error
    // would leave the call itself instead of being held in the task for whoever awaits it.
    const auto refused = []() -> QCoro::Task<> {
        throw Error(u"This task can't take another round: its worktree was cleaned up."_s);
        co_return;
    };

    // The text is exactly the three streamed pieces of the first row put together, so the finished
    // turn brings no new words, only the end of the reply.
    Turn reply;
    reply.id = u"t2"_s;
    reply.who = Turn::Who::talvo;
    reply.conversation = u"c1"_s;
    reply.date = QDateTime::currentDateTimeUtc();
    reply.text = u"Both pull requests are ready for your review."_s;

    // The title ends with its own question mark and the text with no stop. The expected sentence
    // keeps the first and adds a full stop after "release/2.4".
    InboxItem asked;
    asked.id = u"i1"_s;
    asked.kind = InboxItem::Kind::agentQuestion;
    asked.title = u"Which branch should the fix go to?"_s;
    asked.text = u"dev or release/2.4"_s;
    asked.created = QDateTime::currentDateTimeUtc();

    struct Row
    {
        // Rows run in order on one fixture, so what a row leaves in the feed or the label is still
        // there for the next.
        const char *name;
        std::optional<AlertPlace> onScreen;
        std::function<void()> streaming; // words that arrive before the arrival; none heard
        std::function<void()> arrive; // the arrival; `again` is the same told again
        bool again;
        QString heard;
    };
    const Row rows[] = {
        {"a reply finished in the conversation on screen", AlertPlace::conversation(u"c1"_s),
         [&] {
             // The event loop turns between the pieces, so an announcement made for each piece
             // would already have been recorded by the time the row checks for silence.
             feed().conversation().appendStreamed(reply.id, u"Both pull requests "_s);
             QCoreApplication::processEvents();
             feed().conversation().appendStreamed(reply.id, u"are ready"_s);
             // Listed before its words are whole: it still streams.
             Turn early = reply;
             early.text = u"Both pull requests are ready"_s;
             feed().conversation().applyTurn(early, TurnExtras{});
             feed().conversation().appendStreamed(reply.id, u" for your review."_s);
         },
         [&] {
             // `ended` is what tells this turn from the early listing above, which passed default
             // extras.
             TurnExtras whole;
             whole.ended = true;
             feed().conversation().applyTurn(reply, whole);
         },
         true, u"Talvo: Both pull requests are ready for your review."_s},
        {"a new inbox item that needs the user",
         std::nullopt,
         {},
         [&] { feed().inbox().apply(asked); },
         true,
         u"Which branch should the fix go to? dev or release/2.4."_s},
        {"a task that failed, its page on screen",
         AlertPlace::job(u"j1"_s),
         {},
         [&] {
             // The job list is updated before the alerts look at the same failure. The row has the
             // task's page on screen and still expects the sentence.
             feed().jobs().put(job(Job::Status::failed));
             feed().jobAlerts().refresh(job(Job::Status::failed));
         },
         true,
         u"Failed: Upload retry. The upload tests failed."_s},
        {"a failure after the user's own action",
         std::nullopt,
         {},
         [&] { runAction(retry, problem, refused); },
         false,
         u"This task can't take another round: its worktree was cleaned up."_s},
        {"a talk's reply with the window closed",
         std::nullopt,
         {},
         [&] { island->replied(u"On it."_s, true); },
         false,
         u"On it."_s},
        {"a talk that heard nothing",
         std::nullopt,
         {},
         [&] {
             // Listening is switched on first, so that the empty transcript ends a talk that was
             // under way.
             island->model().setListening(true);
             island->heard(QString(), TalkKey::Key::controlOption, false, false);
         },
         false,
         u"Talvo didn't catch that"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row keeps earlier sentences out of the comparison at the end.
        test::HeardAnnouncements heard;
        onScreen = row.onScreen;
        if (row.streaming) {
            row.streaming();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(heard.sentences().isEmpty()) << heard.sentences().join(u" | "_s).toStdString();
        }
        row.arrive();
        // A row that stays silent until the deadline is reported and skipped, so the remaining
        // rows still run.
        if (!test::waitUntil([&] { return !heard.sentences().isEmpty(); })) {
            ADD_FAILURE() << "nothing was said";
            continue;
        }
        if (row.again) {
            // The feed's next pass, or the window looking elsewhere, tells it again.
            onScreen.reset();
            row.arrive();
            feed().jobAlerts().refresh();
            feed().inbox().deliverAlerts();
        }
        // A repeat would come through the event loop, so it gets two turns to show up. The whole
        // list is then compared, and a second copy of the right sentence fails as surely as a
        // wrong one.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.sentences(), QList<QString>{row.heard});
    }
    EXPECT_EQ(problem->text(), u"This task can't take another round: its worktree was cleaned up."_s)
        << "the failure stands in place too";
}

} // namespace
} // namespace talvo
