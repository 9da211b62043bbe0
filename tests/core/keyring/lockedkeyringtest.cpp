// Locks the keyring of its private daemon for good, so it runs in a test program of its own.
#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/platform/vault.h"

#include "support/awaittask.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;

TEST(LockedKeyring, KeepsTheLearnedNeedles)
{
    if (!qEnvironmentVariableIsSet("TALVO_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "Run through tests/support/with-secret-service (ctest does).";
    const QString service = QStringLiteral("com.brindle.talvo.test.vault.locked");
    Vault vault(std::make_unique<KeychainVault>(service, QStringLiteral("Talvo vault")));
    awaitTask(vault.save(QStringLiteral("locked"), QStringLiteral("locked-secret-value")));

    QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage locked = secrets.call(QStringLiteral("Lock"),
                                             QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(
                                                 QStringLiteral("/org/freedesktop/secrets/aliases/default"))}));
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
    // The item changed in this very second, so the vault reads the values again, and can't.
    try {
        awaitTask(vault.leaksForAgent(), std::chrono::seconds(20));
        ADD_FAILURE() << "a locked keyring was read";
    } catch (const Error &error) {
        EXPECT_TRUE(error.sentence().startsWith(QStringLiteral("The vault can't be read (Couldn't read locked in the "
                                                               "keyring: the keyring is locked.)")))
            << error.what();
    }
    EXPECT_EQ(vault.knownLeaks()->redact(QStringLiteral("locked-secret-value")), QStringLiteral("[vault: locked]"));
}

} // namespace
} // namespace talvo
