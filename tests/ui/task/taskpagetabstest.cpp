// Tab through a task's page in the window, from the title bar's ⋮ round to it again: every
// stop it reaches is a control that shows where it is.
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/pictures.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/palette.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"
#include "ui/window/titlebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Names a stop for the failure messages by its class and its accessible name, or by a button's
// text when that name is empty: a QPushButton reading Stop gives QPushButton "Stop". Other widgets
// without a name give empty quotes.
QString stopName(const QWidget *widget)
{
    QString name = widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && name.isEmpty())
        name = button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + u" \""_s + name + u'"';
}

// A field one types in shows its caret where a control shows its ring.
bool showsCaret(const QWidget *widget)
{
    // A read-only field answers false, so the walk asks it for a ring like any button.
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    return false;
}

struct Case
{
    const char *name;
    std::function<Job()> job;
};

TEST(TaskPageTabs, EveryStopFromTheTitleBarRoundShowsItsRing)
{
    const QList<Case> cases{
        {"a review at work",
         [] {
             Job job = test::makeJob(Job::Status::running);
             job.kind = Plan::Kind::review;
             job.title = u"Review the upload retry"_s;
             return job;
         }},
        {"a finished fix",
         [] {
             Job job = test::makeJob(Job::Status::done);
             job.title = u"Fix the upload retry"_s;
             job.summary = u"The retry waits before trying again."_s;
             return job;
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        test::FeedViewFixture feed;
        feed.setRunner(RunnerConnection::live());
        const Job job = each.job();
        feed.store.resetJobs({job});
        // Indexing by the job's id makes the entry if there is none, so the mode can be set at
        // once.
        feed.store.edit(FeedArea::permissions,
                        [&](FeedState &state) { state.permissions.extras[job.id].mode = u"acceptEdits"_s; });
        ChatWindow chat{feed.view()};
        chat.setConversationView([](ChatState &) -> QWidget * { return new QLabel(u"Conversation"_s); });
        chat.setCharacterMaker([] {
            return std::make_unique<TalvoCharacter>(u"embed&size=1.23"_s, std::make_unique<test::FakePageHost>());
        });
        chat.setOpacityQuestion([] { return false; });
        chat.open(job.id, false);
        chat.showWindow();
        QWidget *window = chat.window();
        window->activateWindow();
        // Qt gives the keyboard focus only to a widget in the active window. An ASSERT that fails
        // here leaves the whole test, so a later case does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget *options = chat.view()->titleBar()->optionsButton();
        ASSERT_NE(options, nullptr);
        // The page took the keys as it showed; the walk starts on ⋮.
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        options->setFocus(Qt::TabFocusReason);

        QList<QWidget *> walked{options};
        QStringList names;
        // The walk ends back on ⋮, on a failed check, or once 40 stops are listed.
        for (QWidget *now = options; walked.size() < 40;) {
            names.append(stopName(now));
            // The ring stands round the stop, or round the box it lies in.
            if (!showsCaret(now)) {
                // Drawn afresh at each stop, because the ring moves with the focus.
                const QImage picture = test::drawnOn(window, Palette::window);
                // The stop's box in the window's coordinates, 16 pixels wider on each side: a 24
                // by 24 button at (100, 40) is searched from (84, 24) over 56 by 56 pixels.
                const QRect around = QRect(now->mapTo(window, QPoint()), now->size()).adjusted(-16, -16, 16, 16);
                // An EXPECT, so one stop without a ring is reported and the walk goes on to the
                // next.
                EXPECT_GT(test::pixelsOf(picture, Palette::focusRing, around), 20)
                    << "no ring on " << stopName(now).toStdString() << " after " << names.join(u", "_s).toStdString();
            }
            QTest::keyClick(now, Qt::Key_Tab);
            now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            // Has to come before the repeat check: ⋮ is already in the list, and coming round to
            // it is the proper end.
            if (now == options)
                break;
            // A stop met twice means Tab goes round in a smaller circle that leaves ⋮ out.
            ASSERT_FALSE(walked.contains(now)) << stopName(now).toStdString() << " twice";
            walked.append(now);
        }
        // The count includes ⋮ itself. Without this, a Tab that came straight back to ⋮ would pass
        // with a single stop.
        EXPECT_GE(walked.size(), 4) << names.join(u", "_s).toStdString();
    }
}

} // namespace
} // namespace talvo
