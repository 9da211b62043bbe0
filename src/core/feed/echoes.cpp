/*
 * Compares the user's sent turns, held as echoes in the feed state, with the turns the runner
 * lists, first by id and then by text and date.
 */
#include "core/feed/echoes.h"

#include <algorithm>

namespace talvo {

namespace {

constexpr qint64 echoSlack = 60; // seconds a runner turn may be dated before its echo

} // namespace

bool confirmsEcho(const Turn &turn, const Echo &echo, bool bothWithout)
{
    if (turn.id == echo.turn.id)
        return true;
    // A failed echo can be confirmed by its own id only, and a turn that names a conversation
    // never matches by text.
    if (echo.problem || turn.who != Turn::Who::user || turn.conversation || (bothWithout && echo.conversation))
        return false;
    // With an echo at 12:00:00, a turn dated 11:59:00 still counts and one at 11:58:59 does not;
    // later dates have no limit.
    if (turn.date < echo.turn.date.addSecs(-echoSlack))
        return false;
    // A message sent as the answer to a question carries the question and the answer.
    return turn.text == echo.turn.text
        || turn.text.endsWith(QStringLiteral("The user answered: ") + echo.turn.text + u')');
}

QList<Turn> pendingTurns(const FeedState &state, const std::optional<QString> &shown, bool creating,
                         const QList<Turn> &listed)
{
    QList<Turn> pending;
    for (const Echo &echo : state.conversations.echoes) {
        // Two empty optionals are equal, so with no `shown` the echoes without a conversation pass
        // even when not `creating`.
        if (echo.conversation != shown && !(creating && !echo.conversation))
            continue;
        const bool confirmed = std::any_of(listed.cbegin(), listed.cend(),
                                           [&](const Turn &turn) { return confirmsEcho(turn, echo, false); });
        if (!confirmed)
            pending.append(echo.turn);
    }
    return pending;
}

std::optional<QString> echoProblem(const FeedState &state, const QString &turn)
{
    const QList<Echo> &echoes = state.conversations.echoes;
    const auto echo =
        std::find_if(echoes.cbegin(), echoes.cend(), [&](const Echo &held) { return held.turn.id == turn; });
    return echo == echoes.cend() ? std::nullopt : echo->problem;
}

} // namespace talvo
