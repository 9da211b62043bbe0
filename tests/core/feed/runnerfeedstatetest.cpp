#include "feedfixture.h"

#include "core/records/api/status.h"
#include "core/records/coding/json.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

TEST(FeedFixtureTest, MinimalStatusDecodes)
{
    EXPECT_NO_THROW(fromJson<RunnerStatus>(parseJson(minimalStatus)));
}

} // namespace
} // namespace talvo::test
