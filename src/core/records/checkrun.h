#pragma once

// A GitHub check run as the runner posts it for a check; held and compared, never posted here.

#include "core/records/coding/enumnames.h"

#include <QString>

namespace talvo {

struct CheckRun
{
    enum class Conclusion { success, failure, neutral };

    QString name;
    QString head;
    Conclusion conclusion = Conclusion::neutral;
    QString title;
    QString summary;

    bool operator==(const CheckRun &) const = default;
};

template<>
struct EnumNames<CheckRun::Conclusion>
{
    static constexpr EnumEntry<CheckRun::Conclusion> entries[] = {
        {CheckRun::Conclusion::success, "success"},
        {CheckRun::Conclusion::failure, "failure"},
        {CheckRun::Conclusion::neutral, "neutral"},
    };
};

} // namespace talvo
