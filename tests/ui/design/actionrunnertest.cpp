/*
 * Runs actions whose coroutines the test can hold in mid-run. `Gate` supplies the task: it
 * suspends on a signal, so the test can look at the widgets while the action is pending, then open
 * the gate and spin the event loop until the end shows. How a task ends is a function that may
 * throw, so the same gate serves errors, cancels and success. Results are read from the button,
 * the label and the recent log lines.
 */
#include "ui/design/actionrunner.h"
#include "core/platform/cancellation.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/gate.h"
#include "ui/design/pillbutton.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace talvo {
namespace {

// A task that waits until the test opens its gate, then ends as `finish` says.
struct Gate
{
    test::Gate opens;
    int started = 0;

    // The resumed coroutine reads `this` and `finish` through the closure, so both the Gate and
    // the maker that was called must outlive the task.
    std::function<QCoro::Task<>()> task(std::function<void()> finish = [] {})
    {
        return [this, finish]() -> QCoro::Task<> {
            ++started;
            // Only a signal emitted after this point resumes the task, so open() must come after
            // the task has started.
            co_await qCoro(&opens, &test::Gate::opened);
            finish();
        };
    }

    void open() { opens.open(); }
};

// Matches part of a line and clears nothing first, so a check proves something only if no earlier
// test logged the same sentence.
bool logged(const QString &line)
{
    for (const RecentLogLine &recent : recentLogLines())
        if (recent.line.contains(line))
            return true;
    return false;
}

TEST(ActionRunner, TheControlIsDisabledWhileTheTaskRunsAndTheSentenceShowsUntilTheNextRun)
{
    PillButton button(QStringLiteral("Archive"));
    QLabel *problem = makeProblemLabel();
    std::unique_ptr<QLabel> owned(problem);
    Gate gate;

    runAction(&button, problem,
              gate.task([] { throw Error(QStringLiteral("Set the runner's URL in Settings first.")); }));
    EXPECT_EQ(gate.started, 1);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(problem->isHidden());
    gate.open();
    EXPECT_TRUE(test::waitUntil([&] { return button.isEnabled(); }));
    EXPECT_EQ(problem->text(), QStringLiteral("Set the runner's URL in Settings first."));
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(logged(QStringLiteral("an action failed: Set the runner's URL in Settings first.")));

    // The next run clears the sentence at once; a success leaves it cleared.
    runAction(&button, problem, gate.task());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(problem->text().isEmpty());
    EXPECT_TRUE(problem->isHidden());
    gate.open();
    EXPECT_TRUE(test::waitUntil([&] { return button.isEnabled(); }));
    EXPECT_TRUE(problem->isHidden());
    EXPECT_TRUE(problem->text().isEmpty());
}

TEST(ActionRunner, EachKindOfFailureHasItsSentence)
{
    const QString general = QStringLiteral("Something went wrong. Try again.");
    struct Case
    {
        const char *name;
        std::function<void()> finish;
        QString sentence; // empty: no sentence
    };
    // The text of a std::exception is kept from the user: `bad_alloc somewhere` gives the general
    // sentence here and is looked for in the log after the loop. The thrown 42 has no what(), so
    // only a catch-all handler can turn it into a sentence.
    const Case cases[] = {
        {"the runner's own message", [] { throw RunnerError(QStringLiteral("That job is gone."), 404); },
         QStringLiteral("That job is gone.")},
        {"any other exception", [] { throw std::runtime_error("bad_alloc somewhere"); }, general},
        {"not an exception at all", [] { throw 42; }, general},
        {"a cancel", [] { throw Cancelled(); }, QString()},
    };
    for (const Case &c : cases) {
        PillButton button(QStringLiteral("Stop"));
        std::unique_ptr<QLabel> problem(makeProblemLabel());
        Gate gate;
        runAction(&button, problem.get(), gate.task(c.finish));
        gate.open();
        EXPECT_TRUE(test::waitUntil([&] { return button.isEnabled(); })) << c.name;
        EXPECT_EQ(problem->text(), c.sentence) << c.name;
        EXPECT_EQ(problem->isHidden(), c.sentence.isEmpty()) << c.name;
    }
    EXPECT_TRUE(logged(QStringLiteral("an action failed: bad_alloc somewhere")));

    // A maker that throws before it makes a task fails the same way.
    PillButton button(QStringLiteral("Stop"));
    std::unique_ptr<QLabel> problem(makeProblemLabel());
    // With no co_await or co_return this lambda is a plain function, so its exception leaves the
    // call itself, not a task. That is why the button is checked without spinning the event loop.
    runAction(&button, problem.get(), []() -> QCoro::Task<> { throw Error(QStringLiteral("No runner yet.")); });
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(problem->text(), QStringLiteral("No runner yet."));
}

TEST(ActionRunner, WidgetsDeletedWhileTheTaskRunsAreLeftAlone)
{
    Gate gate;
    bool ended = false;
    auto *button = new PillButton(QStringLiteral("Delete"));
    QLabel *problem = makeProblemLabel();
    // `ended` is set before the throw, since no widget is left to show that the task is over.
    runAction(button, problem, gate.task([&] {
        ended = true;
        throw Error(QStringLiteral("The runner said no."));
    }));
    delete button;
    delete problem;
    // What the runner does after the task runs in the turn the task ends: had it touched a
    // deleted widget, it would have by the time the end is seen.
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(logged(QStringLiteral("an action failed: The runner said no.")));

    // Without any widgets the action still runs.
    bool ran = false;
    // This task never suspends, so `ran` can be read as soon as runAction returns.
    runAction(nullptr, nullptr, [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace talvo
