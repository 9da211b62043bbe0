#include "ui/shell/applicationparts.h"
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/desktopalertcenter.h"
#include "core/platform/settings.h"
#include "core/platform/vault.h"
#include "support/testhome.h"
#include "ui/shell/appdelegate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The executable's own parts: the controller reads the application's vault, so that agents
// get its leak list and the views its names.
TEST(ApplicationParts, TheControllerHoldsTheApplicationsVault)
{
    QTemporaryDir home(test::TestHome::path() + QStringLiteral("/parts-XXXXXX"));
    Settings settings(home.filePath(QStringLiteral("settings.conf")));
    ApplicationParts parts({}, settings);
    ASSERT_NE(parts.alerts, nullptr);
    ASSERT_NE(parts.island, nullptr);
    ASSERT_NE(parts.delegate, nullptr);
    EXPECT_EQ(parts.island->model().vault(), &Vault::shared());
    EXPECT_FALSE(parts.island->started()) << "building starts nothing";
    EXPECT_FALSE(parts.delegate->launched());
}

} // namespace
} // namespace talvo
