// The conversation calls: planning a turn from what the user said, pages of a
// conversation's turns, the conversation list, stopping a turn and deleting a conversation.
#include "core/records/api/bodies.h"
#include "core/records/api/conversation.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/runnerturn.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

using namespace std::chrono_literals;

namespace {

// Takes runner and call by value: conversationTurns is no coroutine and returns this task at once,
// so references to its locals would dangle after the first suspension.
QCoro::Task<QList<RunnerTurn>> newestTurns(Runner runner, RunnerCall call)
{
    // A conversation the runner does not know yet has no turns to show.
    const std::optional<QByteArray> body = co_await sendOrNothingOn404(std::move(runner), std::move(call));
    // An empty list can therefore mean an unknown conversation or one without turns; the caller
    // can't tell which.
    co_return body ? fromJson<QList<RunnerTurn>>(*body) : QList<RunnerTurn>();
}

QCoro::Task<void> cancelQuietly(Runner runner, RunnerCall call)
{
    // The user has moved on; nobody waits for the outcome.
    try {
        // Awaited inside the try, so that a failure arriving with the answer is swallowed too;
        // returning the task of send directly would pass it on to the caller.
        co_await send(std::move(runner), std::move(call));
    } catch (const std::exception &) {
    }
}

// Without a conversation the post carries no body at all, rather than a target with an empty id.
RunnerCall turnTargetCall(const char *path, const std::optional<QString> &conversation)
{
    return RunnerCall::post(RunnerPath(path),
                            conversation ? std::optional(toJson(TurnTarget{*conversation})) : std::nullopt);
}

} // namespace

QCoro::Task<PlannedTurn> Runner::startPlan(PlanBody body) const
{
    RunnerCall call = RunnerCall::post(RunnerPath("v1/plans"), toJson(body));
    // Has to be set before the call is moved into fetch on the next line.
    call.timeout = 120s;
    return fetch<PlannedTurn>(*this, std::move(call));
}

QCoro::Task<QList<RunnerTurn>> Runner::conversationTurns(qint64 limit, std::optional<QString> id,
                                                         std::optional<QString> before) const
{
    RunnerPath path("v1/conversation");
    path.query("limit", limit);
    if (id)
        path.textQuery("id", *id);
    // Only the newest page treats a 404 as an empty list. A page before a given turn presupposes
    // that the conversation exists, so it goes through plain fetch without that allowance.
    if (before) {
        path.textQuery("before", *before);
        return fetch<QList<RunnerTurn>>(*this, RunnerCall::get(std::move(path)));
    }
    return newestTurns(*this, RunnerCall::get(std::move(path)));
}

QCoro::Task<std::optional<QByteArray>> Runner::conversations(qint64 limit, std::optional<QString> query,
                                                             CancellationToken cancel) const
{
    RunnerPath path("v1/conversations");
    path.query("limit", limit);
    if (query)
        path.textQuery("q", *query);
    // The body is handed back undecoded, and a 404 gives nothing instead of an error, so decoding
    // the list is left to the caller.
    return sendOrNothingOn404(*this, RunnerCall::get(std::move(path), std::move(cancel)));
}

QCoro::Task<RunnerConversation> Runner::patchConversation(QString id, ConversationPatchBody body) const
{
    return fetch<RunnerConversation>(*this, RunnerCall::patch(RunnerPath("v1/conversations").id(id), toJson(body)));
}

QCoro::Task<void> Runner::deleteConversation(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(RunnerPath("v1/conversations").id(id)));
}

QCoro::Task<void> Runner::stopTurn(std::optional<QString> conversation) const
{
    // Failures reach the caller here, unlike in cancelPlan, which sends the same kind of body but
    // drops them.
    return sendIgnoringAnswer(*this, turnTargetCall("v1/conversation/stop", conversation));
}

QCoro::Task<void> Runner::cancelPlan(std::optional<QString> conversation) const
{
    return cancelQuietly(*this, turnTargetCall("v1/plans/cancel", conversation));
}

} // namespace talvo
