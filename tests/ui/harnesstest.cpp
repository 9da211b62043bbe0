#include "support/testhome.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Every test program runs in a private home: nothing may reach the developer's folders.
TEST(Harness, HomeAndStandardFoldersAreInsideTheTestHome)
{
    const QString root = test::TestHome::path();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(QDir::homePath().startsWith(root));
    for (auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
                          QStandardPaths::GenericConfigLocation})
        EXPECT_TRUE(QStandardPaths::writableLocation(location).startsWith(root)) << location;
    EXPECT_TRUE(qEnvironmentVariable("TALVO_HOME").startsWith(root));
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

} // namespace
} // namespace talvo
