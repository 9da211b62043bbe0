#include "core/records/taskfacts.h"

#include <algorithm>

namespace talvo {

TaskFacts::Mark TaskFacts::markForState(const std::optional<QString> &state)
{
    if (state == QLatin1StringView("running"))
        return Mark::current;
    if (state == QLatin1StringView("failed"))
        return Mark::failed;
    return Mark::done;
}

QString TaskFacts::elapsedText(double seconds)
{
    const qint64 minutes = seconds > 0 ? qint64(std::min(seconds, 1e15) / 60) : 0; // NaN counts as none
    if (minutes == 0)
        return QStringLiteral("now");
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + u'm';
}

} // namespace talvo
