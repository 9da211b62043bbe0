/*
 * Builds the list on first call, so static objects can register.
 */
#include "support/beforeapplication.h"

namespace talvo::test {

std::vector<std::function<void()>> &beforeApplication()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace talvo::test
