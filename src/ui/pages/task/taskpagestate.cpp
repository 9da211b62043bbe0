#include "ui/pages/task/taskpagestate.h"

#include "core/platform/error.h"
#include "ui/design/actionrunner.h"

#include <QPointer>

#include <utility>

namespace talvo {

namespace {

QCoro::Task<> runWork(QPointer<TaskPageState> state, TaskPageState::Work work)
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
    state->setProblem(std::move(failure));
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

void TaskPageState::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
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

void TaskPageState::run(Work work)
{
    if (m_busy)
        return;
    setBusy(true);
    // The one action helper logs what is not a sentence; sentences land in `problem`.
    runAction(nullptr, nullptr,
              [state = QPointer<TaskPageState>(this), work = std::move(work)] { return runWork(state, work); });
}

} // namespace talvo
