/*
 * Checks how InstallationKey turns a stored text item into a signer, and how it makes and saves
 * one when the store is empty. SlowStore adds a short wait and a save counter to an in-memory
 * store, so the tests can overlap two loads and see whether a load wrote anything. A bad item must
 * make the load throw and must stay in the store.
 */
#include "core/remote/installationkey.h"
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/error.h"
#include "core/platform/sleep.h"
#include "core/platform/vaultstore.h"
#include "support/awaittask.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A store that answers after a turn of the event loop, as the keyring does, and counts saves.
class SlowStore final : public VaultStore
{
public:
    QCoro::Task<QStringList> names() override { co_return co_await memory.names(); }
    QCoro::Task<std::optional<QString>> read(QString name) override
    {
        // The wait suspends the first load before it has an answer, which lets a second load begin
        // while the first is still in progress.
        co_await sleepFor(std::chrono::milliseconds(5));
        co_return co_await memory.read(name);
    }
    QCoro::Task<> save(QString name, QString value) override
    {
        co_await sleepFor(std::chrono::milliseconds(5));
        ++saves;
        co_await memory.save(name, value);
    }
    QCoro::Task<> remove(QString name) override { co_await memory.remove(name); }
    QCoro::Task<Stamp> stamp() override { co_return co_await memory.stamp(); }

    MemoryVaultStore memory;
    int saves = 0;
};

QString storedScalar(const QByteArray &scalar, const QString &kind = u"sw:"_s)
{
    return kind + QString::fromLatin1(crypto::encodeBase64(scalar));
}

TEST(InstallationKey, TwoFirstCallsMakeOneKeyThatLaterCallsRead)
{
    SlowStore store;
    InstallationKey key(store);
    auto first = key.load();
    // QCoro tasks start when called, so both loads are under way before either is awaited. If each
    // made its own key, there would be two saves.
    auto second = key.load();
    const InstallationSigner one = awaitTask(std::move(first));
    const InstallationSigner two = awaitTask(std::move(second));

    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(one.publicKey, two.publicKey);
    EXPECT_EQ(awaitTask(key.load()).publicKey, one.publicKey);
    const std::optional<QString> value = awaitTask(store.read(InstallationKey::itemName));
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->startsWith(u"sw:"_s));
}

TEST(InstallationKey, AStoredScalarSignsWhateverItsKind)
{
    const crypto::P256PrivateKey made = crypto::P256PrivateKey::generate();
    for (const QString &kind : {u"sw:"_s, u"xx:"_s}) {
        SCOPED_TRACE(kind.toStdString());
        SlowStore store;
        awaitTask(store.save(InstallationKey::itemName, storedScalar(made.scalar().toByteArray(), kind)));
        // A new InstallationKey has loaded nothing yet, so the key has to come from the store. The
        // xx prefix shows that the kind does not matter while the scalar is good.
        const InstallationSigner signer = awaitTask(InstallationKey(store).load());

        // An uncompressed P-256 point: the byte 0x04, then X and Y of 32 bytes each.
        ASSERT_EQ(signer.publicKey.size(), 65);
        EXPECT_EQ(signer.publicKey.at(0), 0x04);
        EXPECT_EQ(signer.publicKey, made.publicKey());
        const QByteArray signature = signer.sign("message");
        EXPECT_EQ(signature.size(), 64);
        EXPECT_TRUE(crypto::p256VerifiesRaw(signer.publicKey, "message", signature));
    }
}

TEST(InstallationKey, AnUnusableKeyIsReportedAndKept)
{
    const QString unreadable = u"This computer\u2019s remote-access key couldn\u2019t be read."_s;
    // Where no sentence is given, the load need only throw an Error, whatever it says. 31 bytes is
    // one short of a P-256 scalar.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {u"sw:not base64!"_s, unreadable},
        {u"se:"_s + QString::fromLatin1(crypto::encodeBase64("enclave blob")), unreadable},
        {storedScalar(QByteArray(32, '\0')), std::nullopt}, // zero is no scalar
        {storedScalar(QByteArray(32, '\xff')), std::nullopt}, // beyond the group's order
        {storedScalar(QByteArray(31, '\x01')), std::nullopt},
    };
    for (const auto &[value, sentence] : cases) {
        SCOPED_TRACE(value.toStdString());
        SlowStore store;
        awaitTask(store.save(InstallationKey::itemName, value));
        // The save that set up the case was counted too, so the count starts again and shows only
        // what load does.
        store.saves = 0;
        try {
            awaitTask(InstallationKey(store).load());
            ADD_FAILURE() << "loaded";
        } catch (const Error &error) {
            if (sentence) {
                EXPECT_EQ(error.sentence(), *sentence);
            }
        }
        EXPECT_EQ(store.saves, 0);
        // The text must be unchanged, since a new key saved in its place would overwrite the old
        // one.
        EXPECT_EQ(awaitTask(store.read(InstallationKey::itemName)), value);
    }
}

} // namespace
} // namespace talvo::test
