#pragma once

#include "core/platform/error.h"

#include <QString>

#include <exception>

namespace talvo {

// The sentence a model shows for a failed call: an Error's own sentence (the runner's, for
// a RunnerError), else what the exception says of itself.
inline QString problemSentence(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->sentence();
    return QString::fromUtf8(error.what());
}

} // namespace talvo
