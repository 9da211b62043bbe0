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

QString TurnStep::id() const
{
    return turn + QLatin1Char('#') + QString::number(index);
}

void decodeJson(const QJsonValue &json, TurnStep &value) { stepFields.decode(json, value); }
QJsonValue encodeJson(const TurnStep &value) { return stepFields.encode(value); }

} // namespace talvo
