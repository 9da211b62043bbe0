// The keyboard on a task's page in the window: Tab from the title bar's ⋮ round to it again
// reaches only controls that show where they are, and a rename from the title bar leaves the
// focus in the bar, never on the sidebar's first control.
#include "core/app/sidebarsections.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/focusname.h"
#include "support/pictures.h"
#include "support/wholewindow.h"
#include "ui/design/palette.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"
#include "ui/window/sidebar/renamefield.h"
#include "ui/window/sidebar/sidebarview.h"
#include "ui/window/titlebar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// A field one types in shows its caret where a control shows its ring.
bool showsCaret(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    return false;
}

// The focus ring's pixels round `stop`, or round the box it lies in.
int ringPixelsAround(QWidget &window, const QWidget &stop)
{
    const QRect around = QRect(stop.mapTo(&window, QPoint()), stop.size()).adjusted(-16, -16, 16, 16);
    return test::pixelsOf(test::drawnOn(&window, Palette::window), Palette::focusRing, around);
}

Job reviewAtWork()
{
    Job job = test::makeJob(Job::Status::running);
    job.kind = Plan::Kind::review;
    job.title = u"Review the upload retry"_s;
    return job;
}

// The window on the page of one job, the sidebar open beside it; a rename reaches the feed.
class TaskWindow
{
public:
    explicit TaskWindow(const Job &job)
    {
        feed.setRunner(RunnerConnection::live());
        feed.conversations.apply(QList<RunnerConversation>{}); // served: a task can be renamed
        feed.store.resetJobs({job});
        feed.store.edit(FeedArea::permissions,
                        [&](FeedState &state) { state.permissions.extras[job.id].mode = u"acceptEdits"_s; });
        chat.setConversationView([](ChatState &) -> QWidget * { return new QLabel(u"Conversation"_s); });
        test::useStandIns(chat);
        chat.open(job.id, false);
        chat.showWindow();
        chat.view()->setSidebarOpen(true);
        EXPECT_TRUE(test::waitUntil([this] { return chat.view()->sidebar()->width() == chat.view()->sidebarWidth(); }));
        window()->resize(1100, 800);
        window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
        // The page takes the keys as it shows.
        EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() != nullptr; }));
    }

    QWidget *window() const { return chat.window(); }
    TitleBar *bar() const { return chat.view()->titleBar(); }

    test::FeedViewFixture feed;
    QStringList renames;
    ChatWindow chat{feed.view(), actions()};

private:
    WindowActions actions()
    {
        WindowActions made;
        made.renameJob = [this](QString id, QString title) -> QCoro::Task<> {
            renames.append(title);
            Job renamed = feed.store.jobs().at(*feed.store.rowOf(id));
            renamed.title = title;
            feed.store.upsertJob(renamed);
            co_return;
        };
        return made;
    }
};

TEST(TaskPageKeyboard, EveryStopFromTheTitleBarRoundShowsWhereItIs)
{
    const QList<std::pair<const char *, Job>> cases{
        {"a review at work", reviewAtWork()},
        {"a finished fix",
         [] {
             Job job = test::makeJob(Job::Status::done);
             job.title = u"Fix the upload retry"_s;
             job.summary = u"The retry waits before trying again."_s;
             return job;
         }()},
    };
    for (const auto &[name, job] : cases) {
        SCOPED_TRACE(name);
        TaskWindow w(job);
        QWidget *options = w.bar()->optionsButton();
        ASSERT_NE(options, nullptr);
        options->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked{options};
        QStringList names;
        for (QWidget *now = options; walked.size() < 60;) {
            names.append(test::focusName(now));
            if (!showsCaret(now)) {
                EXPECT_GT(ringPixelsAround(*w.window(), *now), 20)
                    << "no ring on " << test::focusName(now).toStdString() << " after "
                    << names.join(u", "_s).toStdString();
            }
            QTest::keyClick(now, Qt::Key_Tab);
            now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            if (now == options)
                break;
            ASSERT_FALSE(walked.contains(now)) << test::focusName(now).toStdString() << " twice";
            walked.append(now);
        }
        EXPECT_GE(walked.size(), 4) << names.join(u", "_s).toStdString();
    }
}

// Renamed from the title bar's ⋮ by the keyboard, the task keeps the focus in the bar, on a
// control that shows it, as the field that held it goes.
TEST(TaskPageKeyboard, ARenameFromTheTitleBarLeavesTheFocusInTheBar)
{
    const Job job = reviewAtWork();
    TaskWindow w(job);
    QWidget *options = w.bar()->optionsButton();
    ASSERT_NE(options, nullptr);
    options->setFocus(Qt::TabFocusReason);
    // As the menu's Rename does, the menu closed and the focus back on ⋮.
    w.chat.view()->state().setRenaming(ChatState::Renaming{SidebarSections::JobRow::idOf(job.id), true});
    const QPointer<RenameField> field = w.bar()->renameField();
    ASSERT_TRUE(field);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }))
        << test::focusName(QApplication::focusWidget()).toStdString();
    field->selectAll();
    QTest::keyClicks(field, u"Review the retry"_s);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return field.isNull() || !field->isVisible(); }));
    EXPECT_EQ(w.renames, QStringList{u"Review the retry"_s});
    EXPECT_TRUE(test::waitUntil([&] {
        const QWidget *focused = QApplication::focusWidget();
        return w.window()->isActiveWindow() && focused && w.bar()->isAncestorOf(focused)
            && (focused->focusPolicy() & Qt::TabFocus);
    })) << test::focusName(QApplication::focusWidget()).toStdString();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_GT(ringPixelsAround(*w.window(), *focused), 20)
        << test::focusName(focused).toStdString() << " shows no ring";
}

} // namespace
} // namespace talvo
