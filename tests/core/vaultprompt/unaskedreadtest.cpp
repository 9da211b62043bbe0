// Locks the keyring of its private daemon for good, so it runs in a test program of its own.
#include "core/platform/keychainvault.h"
#include "core/platform/secretstore.h"
#include "core/platform/vault.h"
#include "core/settings/vaultsettingsmodel.h"

#include "support/awaittask.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::awaitTask;
using test::waitUntil;

const QString marker = u"com.brindle.talvo.test.marker"_s;

// Counts the calls to the Secret Service's Unlock (each one the desktop's unlock prompt) on
// the session bus, as a monitor of the bus sees them.
class UnlockCount
{
public:
    UnlockCount()
    {
        m_monitor.setProcessChannelMode(QProcess::MergedChannels);
        m_monitor.start(u"dbus-monitor"_s,
                        {u"--session"_s,
                         u"type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'"_s,
                         u"type='method_call',member='NameHasOwner',arg0='%1'"_s.arg(marker)});
        // A monitor loses its own name as it starts to watch.
        m_ready = waitUntil([this] { return seen().contains(u"member=NameLost"_s); }, 20s);
    }
    ~UnlockCount()
    {
        m_monitor.terminate();
        m_monitor.waitForFinished();
    }

    bool ready() const { return m_ready; }

    // The calls made so far: a marker sent now reaches the monitor after all of them.
    qsizetype count()
    {
        QDBusConnection::sessionBus().interface()->isServiceRegistered(marker);
        if (!waitUntil([this] { return seen().contains(marker); }, 20s))
            return -1;
        return seen().count(u"member=Unlock"_s);
    }

private:
    const QString &seen()
    {
        m_seen += QString::fromUtf8(m_monitor.readAll());
        return m_seen;
    }

    QProcess m_monitor;
    QString m_seen;
    bool m_ready = false;
};

// Opening the vault page with the keyring locked: the page lists the names and the vault
// learns what it can for masking, and neither asks the desktop to unlock the keyring. Only a
// save or a removal of the user's may.
TEST(LockedKeyring, OpeningTheVaultPageAsksNoUnlock)
{
    if (!qEnvironmentVariableIsSet("TALVO_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "Run through tests/support/with-secret-service (ctest does).";
    const QString service = u"com.brindle.talvo.test.vault.unasked"_s;
    for (const QString &name : {u"deploy-key"_s, u"prod-key"_s})
        awaitTask(systemSecretStore().save(service, name, u"Talvo vault: "_s + name, name.toUtf8() + "-secret-value"));
    QDBusInterface secrets(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                           u"org.freedesktop.Secret.Service"_s);
    const QDBusMessage locked = secrets.call(
        u"Lock"_s,
        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(u"/org/freedesktop/secrets/aliases/default"_s)}));
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();

    UnlockCount unlocks;
    ASSERT_TRUE(unlocks.ready()) << "no bus monitor";
    Vault vault(std::make_unique<KeychainVault>(service, u"Talvo vault"_s));
    VaultSettingsModel page(vault);
    page.reload();
    ASSERT_TRUE(waitUntil(
        [&] {
            return vault.hasSettled() && !page.isBusy() && page.names() == QStringList{u"deploy-key"_s, u"prod-key"_s};
        },
        30s));
    EXPECT_EQ(unlocks.count(), 0);
    EXPECT_EQ(page.problem(), std::nullopt);
}

} // namespace
} // namespace talvo
