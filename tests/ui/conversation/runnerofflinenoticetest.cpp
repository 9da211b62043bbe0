/*
 * Checks that the notice puts the runner's name into its one-sentence message, then sizes it to
 * its own height at a width of 520 and saves a picture of it.
 */
#include "ui/pages/conversation/runnerofflinenotice.h"

#include "support/screens.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(RunnerOfflineNotice, NamesTheRunnerAndPromisesToReconnect)
{
    RunnerOfflineNotice notice(QStringLiteral("Studio Mac"));
    const QLabel *label = notice.findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Studio Mac isn't reachable. Talvo will reconnect automatically."));
    notice.resize(520, notice.sizeHint().height());
    test::saveScreen(&notice, QStringLiteral("runner-offline-notice"));
}

} // namespace
} // namespace talvo
