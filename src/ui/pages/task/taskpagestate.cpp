/*
 * Runs the page's actions one at a time and announces shared state when something in it differs.
 * run() takes the busy flag and runWork() awaits the work, keeps its outcome and gives the flag
 * back.
 */
#include "ui/pages/task/taskpagestate.h"

#include "core/platform/error.h"
#include "ui/design/actionrunner.h"

#include <QPointer>

#include <utility>

namespace talvo {

namespace {

// Arguments come by value, so the coroutine's frame keeps `work` and its captures alive across the
// await; `state` may be null once it resumes.
QCoro::Task<> runWork(QPointer<TaskPageState> state, TaskPageState::Work work, TaskPageState::Place place)
{
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (const Error &error) {
        failure = error.sentence();
    } catch (...) {
        // Not a sentence for the user: the action helper logs it.
        if (state)
            state->setBusy(false);
        throw;
    }
    if (!state)
        co_return;
    // No failure passes none here, which clears the sentence of the action before.
    state->setProblem(std::move(failure), place);
    state->setBusy(false);
}

} // namespace

TaskPageState::TaskPageState(QObject *parent)
    : QObject(parent)
{
}

void TaskPageState::setBusy(bool busy)
{
    if (std::exchange(m_busy, busy) != busy)
        Q_EMIT changed();
}

void TaskPageState::setProblem(std::optional<QString> problem, Place place)
{
    // Without a problem on either side the place is not compared, so clearing twice stays silent.
    if (m_problem == problem && (!m_problem || m_problemPlace == place))
        return;
    m_problem = std::move(problem);
    m_problemPlace = place;
    Q_EMIT changed();
}

void TaskPageState::setMoving(bool moving)
{
    if (std::exchange(m_moving, moving) != moving)
        Q_EMIT changed();
}

void TaskPageState::setAction(std::optional<QString> action)
{
    if (m_action == action)
        return;
    m_action = std::move(action);
    Q_EMIT changed();
}

void TaskPageState::run(Work work, Place place)
{
    if (m_busy)
        return;
    setBusy(true);
    // The one action helper logs what is not a sentence; sentences land in `problem`.
    runAction(nullptr, nullptr, [state = QPointer<TaskPageState>(this), work = std::move(work), place] {
        return runWork(state, work, place);
    });
}

} // namespace talvo
