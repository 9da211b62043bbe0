#pragma once

// Where the workspace models find the runner of the moment: read at the start of each of their
// tasks, none without a runner. Views hand it on to the models they make and never call it, as
// a runner carries its token.

#include <functional>
#include <optional>

namespace talvo {

class Runner;

using SphereRunnerSource = std::function<std::optional<Runner>()>;

} // namespace talvo
