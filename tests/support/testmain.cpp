// The shared main of every test program. It moves HOME, the XDG folders and TALVO_HOME
// into a fresh temporary folder before anything reads them, so that no test ever sees
// the developer's real home, then runs GoogleTest inside an offscreen QApplication (or a
// QCoreApplication, see runsInCoreOnlyHost; TALVO_TEST_PLATFORM names another platform).
// Its clock, language and fonts are the tests' own too: UTC, C.UTF-8, and the DejaVu faces
// for the generic families (support/fonts.conf), whatever this machine prefers.
#include "support/awaittask.h"
#include "support/beforeapplication.h"
#include "support/coreonlyhost.h"
#include "support/sharedenvironment.h"
#include "support/testhome.h"

#include "core/platform/vault.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char *argv[])
{
    talvo::test::TestHome home;
    // Offscreen, unless a run on an X server asks for its own platform.
    const QByteArray platform = qgetenv("TALVO_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("FONTCONFIG_FILE", TALVO_TEST_FONTS_CONF);
    testing::InitGoogleTest(&argc, argv);
    for (const auto &step : talvo::test::beforeApplication())
        step();
    // Core code must also run where there is no GUI: a test can run its program again this way.
    const std::unique_ptr<QCoreApplication> app = qEnvironmentVariableIsSet(talvo::test::coreOnlyHostVariable)
        ? std::make_unique<QCoreApplication>(argc, argv)
        : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brindle"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvo"));
    // The shared vault keeps its secrets in memory, away from any keyring; logged lines wait
    // until it has learned, and tests read them at once.
    talvo::test::seedSharedEnvironment();
    talvo::Vault::setSharedStore(std::make_unique<talvo::MemoryVaultStore>());
    talvo::test::waitUntil([] { return talvo::Vault::shared().hasSettled(); });
    return RUN_ALL_TESTS();
}
