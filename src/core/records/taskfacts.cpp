#include "core/records/taskfacts.h"

namespace talvo {

TaskFacts::Mark TaskFacts::markForState(const std::optional<QString> &state)
{
    if (state == QLatin1StringView("running"))
        return Mark::current;
    if (state == QLatin1StringView("failed"))
        return Mark::failed;
    return Mark::done;
}

} // namespace talvo
