#include "core/composer/stopallkey.h"
#include "core/composer/talkkey.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Both global keys start once and tell their problem each time it changes, so that a view
// reading it never shows a stale sentence.
template<typename Key>
class GlobalKeysTest : public ::testing::Test
{
};

using Keys = ::testing::Types<TalkKey, StopAllKey>;
TYPED_TEST_SUITE(GlobalKeysTest, Keys);

// Sets an environment variable for one test.
struct ScopedVariable
{
    ScopedVariable(const char *name, const QByteArray &value)
        : name(name)
        , old(qgetenv(name))
        , had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char *name;
    QByteArray old;
    bool had;
};

TYPED_TEST(GlobalKeysTest, StartingTellsTheProblemOnce)
{
    const ScopedVariable noServer("DISPLAY", ":999"); // nothing listens there
    TypeParam key;
    QSignalSpy changes(&key, &TypeParam::problemChanged);
    EXPECT_FALSE(key.problem());

    key.start();
    ASSERT_TRUE(key.problem());
    EXPECT_TRUE(key.problem()->endsWith(QStringLiteral("isn't available on this computer.")));
    EXPECT_EQ(changes.size(), 1);

    key.start();
    EXPECT_EQ(changes.size(), 1) << "a second start changes nothing";
}

TYPED_TEST(GlobalKeysTest, AWaylandSessionSaysSo)
{
    const ScopedVariable session("XDG_SESSION_TYPE", "wayland");
    TypeParam key;
    key.start();
    ASSERT_TRUE(key.problem());
    EXPECT_TRUE(key.problem()->contains(QStringLiteral("isn't available in a Wayland session")));
}

} // namespace
} // namespace talvo
