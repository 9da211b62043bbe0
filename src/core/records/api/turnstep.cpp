/*
 * Reads and writes a turn step through one field table, where only the turn, index and text are
 * not lenient.
 */
#include "core/records/api/turnstep.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto stepFields = recordFields<TurnStep>(
    field("turn", &TurnStep::turn), field("index", &TurnStep::index), field("action", &TurnStep::action).lenient(),
    field("text", &TurnStep::text), field("state", &TurnStep::state).lenient().orDefault(TurnStep::State::done),
    field("at", &TurnStep::at).lenient(), field("conversation", &TurnStep::conversation).lenient(),
    field("tool", &TurnStep::tool).lenient(), field("detail", &TurnStep::detail).lenient());

} // namespace

// Index 3 of turn "t1" gives "t1#3", so steps of one turn differ by index alone.
QString TurnStep::id() const { return turn + QLatin1Char('#') + QString::number(index); }

TALVO_JSON_FROM_FIELDS(TurnStep, stepFields)

} // namespace talvo
