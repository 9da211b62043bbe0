/*
 * Maps the runtime memory to and from JSON by its field names, and derives a runtime's label and a
 * command's simulator use and minutes.
 */
#include "core/mac/checkvalues.h"

#include "core/records/coding/fields.h"

#include <algorithm>

namespace talvo::maccheck {

namespace {

const auto runtimeMemoryFields =
    recordFields<RuntimeMemory>(field("hung", &RuntimeMemory::hung), field("working", &RuntimeMemory::working));

} // namespace

TALVO_JSON_FROM_FIELDS(RuntimeMemory, runtimeMemoryFields)

QString Runtime::label() const { return QStringLiteral("iOS %1 (%2)").arg(version, build); }

bool Command::usesSimulator() const
{
    return std::any_of(arguments.cbegin(), arguments.cend(),
                       [](const QString &argument) { return argument.contains(u"Simulator"); });
}

// A timeout of 150 seconds gives 2, and one under 60 gives 0.
qint64 Command::minutes() const { return static_cast<qint64>(timeout / 60); }

} // namespace talvo::maccheck
