/*
 * Checks how a vault learns secret values from its store, masks them in text as "[vault: name]",
 * and refuses agents when the store can't be read. One group puts a Vault over an in-memory store
 * and keeps a raw pointer to it, so a test can change or break the store behind the vault and
 * count its reads. Another store stalls inside its listing, so that the vault can be destroyed in
 * the middle of a learning. The last group talks to a real secret service and is skipped where
 * none is set up. Learning can go on after a call returns, so tests wait for its effect before
 * they check it.
 */
#include "core/platform/vault.h"

#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/platform/secretservicestore.h"
#include "core/platform/sleep.h"

#include "support/awaittask.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;
using test::waitUntil;

// A store the test can watch and break: it counts value reads, can refuse everything, and
// can stamp in whole seconds like the keyring.
class FakeStore final : public VaultStore
{
public:
    QCoro::Task<QStringList> names() override
    {
        failIfBroken();
        co_return values.keys();
    }
    QCoro::Task<std::optional<QString>> read(QString name) override
    {
        failIfBroken();
        // Counted after the broken check, so a refused read doesn't show up in the total.
        ++reads;
        co_return values.contains(name) ? std::optional(values.value(name)) : std::nullopt;
    }
    QCoro::Task<> save(QString name, QString value) override
    {
        failIfBroken();
        values.insert(name, value);
        ++changes;
        co_return;
    }
    QCoro::Task<> remove(QString name) override
    {
        failIfBroken();
        // QMap::remove gives the number of entries it took out, so removing an absent name adds 0
        // and leaves the stamp where it was.
        changes += values.remove(name);
        co_return;
    }
    QCoro::Task<Stamp> stamp() override
    {
        failIfBroken();
        // The text moves with each counted change. lastChange stays null unless a test sets it, so
        // the time plays a part only in tests that ask for it.
        co_return Stamp{QString::number(changes), lastChange};
    }

    QMap<QString, QString> values;
    int reads = 0;
    int changes = 0;
    bool broken = false;
    QDateTime lastChange;

private:
    void failIfBroken() const
    {
        if (broken)
            throw Error(QStringLiteral("The keyring is locked."));
    }
};

class VaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Lets the first learning end over the still empty store. A test that fills the store
        // afterwards then starts from 0 reads, with no learning under way.
        ASSERT_TRUE(waitUntil([this] { return vault.hasSettled(); }));
    }

    // Uses only what the vault has learned so far, so it still answers while the store is broken.
    QString masked(const QString &text) const { return vault.knownLeaks()->redact(text); }

    // Declared before the vault because the vault's initializer takes ownership of it. The pointer
    // is good only as long as the vault lives, and must not be deleted here.
    FakeStore *store = new FakeStore;
    Vault vault{std::unique_ptr<VaultStore>(store)};
};

// The part in brackets is the sentence that FakeStore::failIfBroken throws, so the two texts have
// to change together.
const QString unreadable =
    QStringLiteral("The vault can't be read (The keyring is locked.): nothing goes to an agent until it's fixed.");

TEST_F(VaultTest, ReloadsValuesOnlyWhenTheStampMoves)
{
    store->values.insert(QStringLiteral("api"), QStringLiteral("first-value"));
    // Writing to the map directly bypasses save(), so the count has to be raised by hand for the
    // stamp to move.
    ++store->changes;
    awaitTask(vault.leaksForAgent());
    EXPECT_EQ(masked(QStringLiteral("k=first-value")), QStringLiteral("k=[vault: api]"));
    awaitTask(vault.leaksForAgent());
    // Two calls but one read: the second call met the same stamp and kept the values it had.
    EXPECT_EQ(store->reads, 1);

    // A change made behind the vault's back (another process) moves the stamp.
    store->values.insert(QStringLiteral("db"), QStringLiteral("second-value"));
    ++store->changes;
    awaitTask(vault.leaksForAgent());
    EXPECT_EQ(masked(QStringLiteral("second-value")), QStringLiteral("[vault: db]"));
    // A moved stamp reloads every value, not just the new one: 1 earlier read plus "api" and "db"
    // makes 3.
    EXPECT_EQ(store->reads, 3);

    // A change made through the vault masks at once and makes the next learning reload.
    awaitTask(vault.save(QStringLiteral("web"), QStringLiteral("third-value")));
    EXPECT_EQ(masked(QStringLiteral("third-value")), QStringLiteral("[vault: web]"));
    // With three values stored, the reload brings the count from 3 to 6. It isn't part of the
    // awaited save, hence the wait.
    ASSERT_TRUE(waitUntil([this] { return store->reads == 6; }));

    awaitTask(vault.remove(QStringLiteral("api")));
    // Once removed, a value is no longer a secret to the vault and passes through unmasked.
    EXPECT_EQ(masked(QStringLiteral("first-value")), QStringLiteral("first-value"));
    EXPECT_EQ(awaitTask(vault.names()), (QStringList{QStringLiteral("db"), QStringLiteral("web")}));
}

TEST_F(VaultTest, WholeSecondStampReloadsAChangeMadeInTheSecondOfTheLastLoad)
{
    // Puts the last change well before the load, so the first stamp doesn't fall in the second of
    // the load.
    store->lastChange = QDateTime::currentDateTimeUtc().addSecs(-30);
    ++store->changes;
    awaitTask(vault.leaksForAgent());
    // The store is still empty, so this is 0, and the check at the end needs the late value to
    // have been read.
    const int loaded = store->reads;

    // Another program writes in the same second as the load: the whole-second stamp doesn't move.
    store->values.insert(QStringLiteral("late"), QStringLiteral("late-value"));
    // The change count is left alone, so the stamp's text is the same as before. The time loses
    // its milliseconds: a write at 12:00:05.700 is stamped 12:00:05.000, which can be earlier than
    // a load it came after.
    store->lastChange = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    awaitTask(vault.leaksForAgent());
    EXPECT_EQ(masked(QStringLiteral("late-value")), QStringLiteral("[vault: late]"));
    EXPECT_GT(store->reads, loaded);
}

TEST_F(VaultTest, UnreadableStoreMasksWithWhatWasLearnedAndRefusesAgents)
{
    store->values.insert(QStringLiteral("api"), QStringLiteral("first-value"));
    ++store->changes;
    awaitTask(vault.leaksForAgent());

    store->broken = true;
    ++store->changes;
    try {
        awaitTask(vault.leaksForAgent());
        // FAIL records the failure and returns; it throws no Error that the handler below could
        // mistake for the expected one.
        FAIL() << "an unreadable vault gave a finder";
    } catch (const Error &error) {
        EXPECT_EQ(error.sentence(), unreadable);
    }
    // A learning that fails must not wipe the earlier masks, or the old secret would show in plain
    // text from then on.
    vault.relearn();
    QCoreApplication::processEvents();
    EXPECT_EQ(masked(QStringLiteral("first-value")), QStringLiteral("[vault: api]"));
}

TEST(VaultStartTest, StoreUnreadableFromTheStartStillSettles)
{
    // Broken before the vault is built, which the fixture can't do: its vault has already settled
    // over a working store.
    auto *store = new FakeStore;
    store->broken = true;
    Vault vault{std::unique_ptr<VaultStore>(store)};
    ASSERT_TRUE(waitUntil([&vault] { return vault.hasSettled(); }));
    EXPECT_TRUE(vault.knownLeaks()->isEmpty());
}

// A store whose listing waits until the test lets it go. It outlives nothing: the vault owns
// it, so a call that arrives once the vault is gone would be a call into freed memory.
class HeldStore final : public VaultStore
{
public:
    // Shared between the test and the store, because the test reads these flags after the vault
    // has destroyed the store.
    struct Trace
    {
        bool listing = false;
        bool listed = false; // the listing has ended, cut short or not
        bool gone = false;
        int callsAfterGone = 0;
    };

    HeldStore(std::shared_ptr<Trace> trace, CancellationToken release)
        : m_trace(std::move(trace))
        , m_release(std::move(release))
    {
    }
    ~HeldStore() override { m_trace->gone = true; }

    QCoro::Task<QStringList> names() override
    {
        m_trace->listing = true;
        // The store may go while the listing sleeps.
        const auto ended = qScopeGuard([trace = m_trace] { trace->listed = true; });
        // By the time this resumes the store may be destroyed, so nothing after it may touch a
        // member. The guard works on its own copy of the shared pointer. The 30 seconds only need
        // to outlast the test, which ends the sleep through the token.
        co_await sleepFor(std::chrono::seconds(30), m_release);
        co_return QStringList{QStringLiteral("api")};
    }
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        noteCall();
        co_return std::nullopt;
    }
    QCoro::Task<> save(QString, QString) override
    {
        noteCall();
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        noteCall();
        co_return;
    }
    QCoro::Task<Stamp> stamp() override
    {
        noteCall();
        co_return Stamp{QStringLiteral("1"), {}};
    }

private:
    // Calls during the store's life add 0; only those after its destructor ran are counted.
    void noteCall() const { m_trace->callsAfterGone += m_trace->gone ? 1 : 0; }

    std::shared_ptr<Trace> m_trace;
    CancellationToken m_release;
};

TEST(VaultEndTest, ALearningCutShortByTheVaultsEndTouchesNoStore)
{
    const auto trace = std::make_shared<HeldStore::Trace>();
    CancellationToken release;
    auto vault = std::make_unique<Vault>(std::make_unique<HeldStore>(trace, release));
    ASSERT_TRUE(waitUntil([&trace] { return trace->listing; }));

    // The order is the point of the test: the vault goes while the listing is suspended, and only
    // then is the listing released. The other way round, the learning could go on with its vault
    // still alive.
    vault.reset();
    release.cancel();
    // The listing has ended and the vault has done whatever it would do next.
    ASSERT_TRUE(waitUntil([&trace] { return trace->listed; }));
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_TRUE(trace->gone);
    EXPECT_EQ(trace->callsAfterGone, 0) << "the learning read a value through the vault it outlived";
}

TEST_F(VaultTest, FailedChangeKeepsWhatWasLearned)
{
    awaitTask(vault.save(QStringLiteral("api"), QStringLiteral("first-value")));
    store->broken = true;
    EXPECT_THROW(awaitTask(vault.save(QStringLiteral("api"), QStringLiteral("replaced-value"))), Error);
    EXPECT_THROW(awaitTask(vault.remove(QStringLiteral("api"))), Error);
    // The old value stays masked after both failures, and the refused replacement was never
    // learned, so it stays readable.
    EXPECT_EQ(masked(QStringLiteral("first-value replaced-value")), QStringLiteral("[vault: api] replaced-value"));
}

TEST_F(VaultTest, SaveEnforcesTheNameAndValueRules)
{
    const QString goodValue = QStringLiteral("Value has no problem");
    const QString badName = QStringLiteral("A secret's name is up to 64 letters, digits, dots, dashes or underscores.");
    const QString tooShort = QStringLiteral("A secret is at least 8 characters.");
    const QString tooLong = QStringLiteral("A secret is at most 64 KB.");
    // The rows sit on both sides of each limit: names of 64 and 65 characters, values of 65536 and
    // 65537. Line breaks at the ends are cut before the length is tested, so "1234567\n" counts as
    // 7 and is refused, while spaces at the ends are kept. Eight characters of nothing but white
    // space are refused too.
    const struct
    {
        QString name;
        QString value;
        QString problem; // empty when accepted
        QString stored;
    } cases[] = {
        {QStringLiteral("a"), goodValue, {}, goodValue},
        {QStringLiteral("k8s.token_v2-b"), goodValue, {}, goodValue},
        {QString(64, u'n'), goodValue, {}, goodValue},
        {QString(), goodValue, badName, {}},
        {QStringLiteral(".hidden"), goodValue, badName, {}},
        {QStringLiteral("has space"), goodValue, badName, {}},
        {QString(65, u'n'), goodValue, badName, {}},
        {QStringLiteral("bad name"), QStringLiteral("short"), badName, {}}, // the name is tested first
        {QStringLiteral("nl"), QStringLiteral("\r\nsecret-value\n"), {}, QStringLiteral("secret-value")},
        {QStringLiteral("spaces"), QStringLiteral("  padded  "), {}, QStringLiteral("  padded  ")},
        {QStringLiteral("seven"), QStringLiteral("1234567"), tooShort, {}},
        {QStringLiteral("eight"), QStringLiteral("12345678"), {}, QStringLiteral("12345678")},
        {QStringLiteral("seven-nl"), QStringLiteral("1234567\n"), tooShort, {}},
        {QStringLiteral("blank"), QString(8, u' '), tooShort, {}},
        {QStringLiteral("tabs"), QStringLiteral("\t \t \t \t\u00a0"), tooShort, {}},
        {QStringLiteral("two-byte"), QStringLiteral("éééé"), {}, QStringLiteral("éééé")},
        {QStringLiteral("largest"), QString(65536, u'x'), {}, QString(65536, u'x')},
        {QStringLiteral("too-large"), QString(65537, u'x'), tooLong, {}},
    };
    // The rows share one store, so a refused row needs a name that no earlier row saved, or the
    // check that nothing was stored would fail.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name.left(20).toStdString());
        try {
            awaitTask(vault.save(row.name, row.value));
            EXPECT_TRUE(row.problem.isEmpty());
            EXPECT_EQ(store->values.value(row.name), row.stored);
        } catch (const Error &error) {
            // If a row that should be accepted throws, its empty problem differs from the
            // sentence, and the failure shows the reason.
            EXPECT_EQ(error.sentence(), row.problem);
            EXPECT_FALSE(store->values.contains(row.name));
        }
    }
}

TEST_F(VaultTest, RemovingAnAbsentNameSucceeds)
{
    EXPECT_NO_THROW(awaitTask(vault.remove(QStringLiteral("never-saved"))));
    EXPECT_TRUE(awaitTask(vault.names()).isEmpty());
}

// The vault over the private keyring that tests/support/with-secret-service starts.
class KeychainVaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test here touches the
        // user's own keyring by accident.
        if (!qEnvironmentVariableIsSet("TALVO_TEST_SECRET_SERVICE"))
            GTEST_SKIP() << "Run through tests/support/with-secret-service (ctest does).";
    }

    static QString service()
    {
        const auto *test = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the service, so items left by one test don't appear in the
        // listing of another.
        return QStringLiteral("com.brindle.talvo.test.vault.%1").arg(QString::fromLatin1(test->name()));
    }

    QString labelOf(const QString &name)
    {
        for (const SecretItem &item : awaitTask(keyring.list(service()))) {
            if (item.account == name)
                return item.label;
        }
        // A marker rather than an empty string, so that a missing item can't pass for one without
        // a label.
        return QStringLiteral("<absent>");
    }

    // Direct access to the same keyring, used to play another program that writes past the vault.
    SecretServiceStore keyring;
};

TEST_F(KeychainVaultTest, LabelsANewItemAndKeepsTheLabelOnUpdate)
{
    KeychainVault store(service(), QStringLiteral("Talvo vault"));
    awaitTask(store.save(QStringLiteral("openai"), QStringLiteral("sk-first-value")));
    EXPECT_EQ(labelOf(QStringLiteral("openai")), QStringLiteral("Talvo vault: openai"));

    // Someone renamed the item in a keyring manager: an update keeps that name.
    awaitTask(keyring.save(service(), QStringLiteral("openai"), QStringLiteral("Renamed by hand"), "sk-first-value"));
    awaitTask(store.save(QStringLiteral("openai"), QStringLiteral("sk-second-value")));
    EXPECT_EQ(labelOf(QStringLiteral("openai")), QStringLiteral("Renamed by hand"));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("openai"))), QStringLiteral("sk-second-value"));

    EXPECT_EQ(awaitTask(store.names()), QStringList{QStringLiteral("openai")});
    awaitTask(store.remove(QStringLiteral("openai")));
    // The second removal finds nothing and must still succeed.
    awaitTask(store.remove(QStringLiteral("openai")));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("openai"))), std::nullopt);
    EXPECT_EQ(awaitTask(store.stamp()).text, QString());
}

TEST_F(KeychainVaultTest, ASecretReadsBackAsWritten)
{
    KeychainVault store(service(), QStringLiteral("Talvo vault"));
    // U+FEFF is the byte order mark, which text decoders often drop at the start; the second
    // secret would then come back empty. The store is called directly, so the vault's minimum
    // length doesn't apply to it.
    for (const QString &secret :
         {QStringLiteral("\uFEFFsk-marked"), QStringLiteral("\uFEFF"), QStringLiteral("sk-\"quoted\" \U0001F98A")}) {
        awaitTask(store.save(QStringLiteral("marked"), secret));
        EXPECT_EQ(awaitTask(store.read(QStringLiteral("marked"))), secret);
    }
    awaitTask(store.remove(QStringLiteral("marked")));
}

TEST_F(KeychainVaultTest, ItemWrittenByAnotherProgramInTheSameSecondIsLearned)
{
    Vault vault(std::make_unique<KeychainVault>(service(), QStringLiteral("Talvo vault")));
    awaitTask(vault.save(QStringLiteral("first"), QStringLiteral("first-secret-value")));
    ASSERT_TRUE(waitUntil([&vault] {
        return vault.knownLeaks()->redact(QStringLiteral("first-secret-value")) == QStringLiteral("[vault: first]");
    }));
    // Completes a load just before the outside write, so that the two normally fall within the
    // same second.
    awaitTask(vault.leaksForAgent());

    // Written straight into the keyring, as secret-tool would: the vault hears of it on the bus.
    awaitTask(keyring.save(service(), QStringLiteral("second"), QStringLiteral("by hand"), "second-secret-value"));
    // Only knownLeaks is polled. Calling leaksForAgent here would make the vault look at the store
    // itself and hide a missed change notice.
    ASSERT_TRUE(waitUntil([&vault] {
        return vault.knownLeaks()->redact(QStringLiteral("second-secret-value")) == QStringLiteral("[vault: second]");
    }));
}

} // namespace
} // namespace talvo
