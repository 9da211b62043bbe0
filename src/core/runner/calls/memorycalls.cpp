// The memory calls: the memories and suggestions, the search for new suggestions, and
// remembering, dismissing and forgetting.
#include "core/records/api/memory.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

using namespace std::chrono_literals;

namespace {

RunnerPath suggestionPath(const QString &id, const char *action)
{
    return std::move(RunnerPath("v1/memory/suggestions").id(id).words(action));
}

} // namespace

QCoro::Task<std::optional<RunnerMemoryList>> Runner::memory() const
{
    return fetchOrNothing<RunnerMemoryList>(*this, RunnerCall::get(RunnerPath("v1/memory")));
}

QCoro::Task<RunnerMemoryFound> Runner::findMemories() const
{
    // The runner reads conversations and pull-request reviews before it answers.
    RunnerCall call = RunnerCall::post(RunnerPath("v1/memory/find"));
    call.timeout = 150s;
    return fetch<RunnerMemoryFound>(*this, std::move(call));
}

QCoro::Task<RunnerMemory> Runner::rememberSuggestion(QString id) const
{
    return fetch<RunnerMemory>(*this, RunnerCall::post(suggestionPath(id, "remember")));
}

QCoro::Task<void> Runner::dismissMemorySuggestion(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::post(suggestionPath(id, "dismiss")));
}

QCoro::Task<void> Runner::deleteMemory(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/memory").id(id)));
}

} // namespace talvo
