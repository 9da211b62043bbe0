/*
 * Sets the engine-down sentences as wrapped labels on one sheet and saves a picture of it, then
 * builds one real line over a feed whose runner is offline and shows it in its view. The sheet is
 * there to be looked at and has no checks of its own; the second half asserts that the line is
 * shown and that the view's sentence equals what messageFor gives.
 */
#include "ui/pages/home/enginedownlineview.h"
#include "core/app/enginedownline.h"
#include "core/app/runnerloginitem.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "support/screens.h"
#include "support/thiscomputer.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Each of the line's sentences as the home page sets it: 440 px wide, wrapped in full.
TEST(EngineDownLineView, EverySentenceWrapsInFullAboveTryAgain)
{
    const RunnerConnection offline = RunnerConnection::offline(QStringLiteral("Connection refused."));
    // The fifth entry is the plain offline case; the others each change one input from it: the
    // flag, the status, one of the two optional texts, or the connection.
    const QStringList sentences = {
        EngineDownLine::messageFor(false, RunnerLoginItem::Status::enabled, std::nullopt, std::nullopt, offline),
        EngineDownLine::messageFor(true, RunnerLoginItem::Status::requiresApproval, std::nullopt, std::nullopt,
                                   offline),
        EngineDownLine::messageFor(true, RunnerLoginItem::Status::enabled, QStringLiteral("systemctl said: no."),
                                   std::nullopt, offline),
        EngineDownLine::messageFor(true, RunnerLoginItem::Status::enabled, std::nullopt,
                                   QStringLiteral("listen tcp 127.0.0.1:7777: address already in use"), offline),
        EngineDownLine::messageFor(true, RunnerLoginItem::Status::enabled, std::nullopt, std::nullopt, offline),
        EngineDownLine::messageFor(true, RunnerLoginItem::Status::enabled, std::nullopt, std::nullopt,
                                   RunnerConnection::connecting()),
    };
    QWidget sheet;
    auto *layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(28);
    for (const QString &sentence : sentences) {
        // Made without a parent: addWidget hands it to the sheet, which deletes it when the test
        // ends.
        auto *label = new QLabel(sentence);
        label->setWordWrap(true);
        label->setFixedWidth(440);
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: #ff9f0a; font-size: 12px;"));
        layout->addWidget(label);
    }
    test::saveScreen(&sheet, QStringLiteral("engine-line-sentences"));

    // The view itself, shown, with the longest sentence.
    test::ThisComputer computer;
    RunnerFeed feed{computer.checks, computer.device};
    RunnerLoginItem::Setup setup;
    setup.program = QStringLiteral("/opt/talvo/bin/talvo");
    RunnerLoginItem item(setup);
    // The wait passed in finishes at once, so whatever is awaited through it takes no real time.
    EngineDownLine line(
        feed, item,
        {false, QString(), [](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<> { co_return; }});
    // Set after the line was made, so shown() below reads a state that came in later through the
    // feed.
    feed.following().setConnection(offline);
    EngineDownLineView view(line);
    view.setFixedWidth(440);
    ASSERT_TRUE(line.shown());
    EXPECT_EQ(view.sentence(), sentences.at(0));
    test::saveScreen(&view, QStringLiteral("engine-line"));
}

} // namespace
} // namespace talvo
