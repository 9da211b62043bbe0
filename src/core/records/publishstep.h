#pragma once

#include "core/records/coding/enumnames.h"

namespace talvo {

// The step a running publication has reached: the secret scan of the commits, pushing
// them, opening the pull request.
enum class PublishStep { scan, push, pullRequest };

template<>
struct EnumNames<PublishStep>
{
    static constexpr EnumEntry<PublishStep> entries[] = {
        {PublishStep::scan, "scan"},
        {PublishStep::push, "push"},
        {PublishStep::pullRequest, "pullRequest"},
    };
};

} // namespace talvo
