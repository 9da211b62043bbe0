/*
 * Checks which environment variable each path follows: XDG_DATA_HOME for the data, runner and
 * attachment folders, TALVO_HOME for talvoHome. The fallback rule is tested by handing values to
 * detail::talvoHomeFrom, which leaves the process's environment alone.
 */
#include "core/platform/paths.h"

#include "support/testhome.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(PathsTest, RunnerFolderIsUnderTheDataFolderWhateverTalvoHomeSays)
{
    // The test harness sets TALVO_HOME and XDG_DATA_HOME to different folders.
    const QString data = test::TestHome::path() + QStringLiteral("/home/.local/share");
    // Checked first, because the expectations below tell the two variables apart only when both
    // are set.
    ASSERT_EQ(qEnvironmentVariable("XDG_DATA_HOME"), data);
    ASSERT_FALSE(qEnvironmentVariable("TALVO_HOME").isEmpty());

    EXPECT_EQ(appSupportFolder(), data + QStringLiteral("/Talvo"));
    EXPECT_EQ(runnerFolder(), data + QStringLiteral("/Talvo/Runner"));
    EXPECT_EQ(macAttachmentsFolder(), data + QStringLiteral("/Talvo/Runner/attachments/mac"));
    EXPECT_EQ(talvoHome(), qEnvironmentVariable("TALVO_HOME"));
    EXPECT_EQ(localRunnerURL(), QUrl(QStringLiteral("http://127.0.0.1:7777")));
}

TEST(PathsTest, TalvoHomeRule)
{
    const QString dataFolder = appSupportFolder();
    // Unset and empty both give the data folder. Other values are not trimmed, expanded or made
    // absolute.
    const struct
    {
        std::optional<QString> variable;
        QString expected;
    } cases[] = {
        {std::nullopt, dataFolder},
        {QString(), dataFolder},
        {QStringLiteral("/srv/talvo"), QStringLiteral("/srv/talvo")},
        {QStringLiteral(" ~/talvo/ "), QStringLiteral(" ~/talvo/ ")}, // taken unchanged
        {QStringLiteral("relative"), QStringLiteral("relative")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detail::talvoHomeFrom(c.variable), c.expected)
            << c.variable.value_or(QStringLiteral("(unset)")).toStdString();
}

} // namespace
} // namespace talvo
