#pragma once

// The user's sent turns as the shown conversation sees them: which wait for the runner to
// list them, and why a send failed. Reads only the state, so a view may ask.

#include "core/feed/feedstate.h"

#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// Whether the runner's `turn` stands for the echo; `bothWithout`: an echo of a conversation
// is not confirmed by a turn that names none.
bool confirmsEcho(const Turn &turn, const Echo &echo, bool bothWithout);

// The turns of the echoes of `shown` (of no conversation while one is `creating`) that no
// turn of `listed` confirms, in echo order.
QList<Turn> pendingTurns(const FeedState &state, const std::optional<QString> &shown, bool creating,
                         const QList<Turn> &listed);

// The sentence of the failed send of this turn; none while it is on its way or sent.
std::optional<QString> echoProblem(const FeedState &state, const QString &turn);

} // namespace talvo
