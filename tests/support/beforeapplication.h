#pragma once

// Steps a test program runs before its application object is made (web engine set-up, for
// one); they register themselves from a static object in the program's own sources.

#include <functional>
#include <vector>

namespace talvo::test {

std::vector<std::function<void()>> &beforeApplication();

struct BeforeApplication
{
    explicit BeforeApplication(std::function<void()> step) { beforeApplication().push_back(std::move(step)); }
};

} // namespace talvo::test
