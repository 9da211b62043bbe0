#pragma once

// Runs tests of this program again in a child process whose application is a plain
// QCoreApplication, as a host without a GUI runs the core.
//
//     TEST(AlertTextTest, BannerFitWithoutAGui)
//     {
//         if (!test::isGuiHost()) GTEST_SKIP() << "this is the child";
//         EXPECT_TRUE(test::runsInCoreOnlyHost("AlertTextTest.*"));
//     }

#include <QString>

namespace talvo::test {

inline constexpr char coreOnlyHostVariable[] = "TALVO_TEST_CORE_ONLY_HOST";

// Whether this process runs under a QGuiApplication.
bool isGuiHost();

// Runs the tests that match the GoogleTest filter in a core-only child; true when they
// all passed. The child's output goes to this process's output.
bool runsInCoreOnlyHost(const QString &filter);

} // namespace talvo::test
