/*
 * Checks the keyring store and the token reader built on it. The fixture's tests save items
 * through a real Secret Service and read them back, and are skipped unless the environment says
 * that a private one is running. The keyring outlives a single test, so items are kept apart by
 * service names made from the test's name. CountingStore sits between the reader and the real
 * store to show how many reads get through. The case with no keyring service runs in a child
 * process, because it changes the bus address.
 */
#include "core/platform/keychaintoken.h"
#include "core/platform/secretservicestore.h"

#include "support/awaittask.h"
#include "support/testhome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// 64 digits in mixed case, so that a reader that changed the case would fail the comparisons.
const QString hexKey = QStringLiteral("0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF");

// Tests that write to a keyring run only on the private bus and keyring daemon that
// tests/support/with-secret-service starts, never against the user's own keyring.
class SecretServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running.
        if (!qEnvironmentVariableIsSet("TALVO_TEST_SECRET_SERVICE"))
            GTEST_SKIP() << "Run through tests/support/with-secret-service (ctest does).";
    }

    // A service name of this test alone, so that tests never see each other's items.
    static QString service(const char *suffix)
    {
        // Set only while a test is running, so service() must be called from within one.
        const auto *test = testing::UnitTest::GetInstance()->current_test_info();
        // For example, "vault" in the first test below gives
        // com.brindle.talvo.test.SavesReadsListsAndRemovesItems.vault.
        return QStringLiteral("com.brindle.talvo.test.%1.%2")
            .arg(QString::fromLatin1(test->name()), QString::fromLatin1(suffix));
    }

    // Built anew with the fixture for each test, before SetUp, and so even for a test that is then
    // skipped.
    SecretServiceStore store;
};

TEST_F(SecretServiceTest, SavesReadsListsAndRemovesItems)
{
    const QString vault = service("vault");
    const QString other = service("other");
    // The Secret Service gives times in whole seconds: an item saved at 5.7 s is reported as 5 s,
    // which would lie before an exact start of 5.6 s. One second of slack allows for that.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    test::awaitTask(store.save(vault, QStringLiteral("openai"), QStringLiteral("Talvo vault: openai"), "sk-first"));
    test::awaitTask(
        store.save(vault, QStringLiteral("github"), QStringLiteral("Talvo vault: github"), "ghp-\xc3\xa9-token"));
    // The same account under another service, to show that the two together identify an item.
    test::awaitTask(store.save(other, QStringLiteral("openai"), QStringLiteral("Other: openai"), "elsewhere"));
    // Saving again replaces the item's secret and label; it adds no second item.
    test::awaitTask(
        store.save(vault, QStringLiteral("openai"), QStringLiteral("Talvo vault: openai key"), "sk-second"));

    EXPECT_EQ(test::awaitTask(store.read(vault, QStringLiteral("openai"))), QByteArray("sk-second"));
    EXPECT_EQ(test::awaitTask(store.read(vault, QStringLiteral("github"))), QByteArray("ghp-\xc3\xa9-token"));
    EXPECT_EQ(test::awaitTask(store.read(other, QStringLiteral("openai"))), QByteArray("elsewhere"));
    EXPECT_EQ(test::awaitTask(store.read(vault, QStringLiteral("absent"))), std::nullopt);

    QList<SecretItem> items = test::awaitTask(store.list(vault));
    // Sorted because the checks below go by index and no order of the list is relied on; github
    // comes before openai.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.account < b.account; });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].account, QStringLiteral("github"));
    EXPECT_EQ(items[0].label, QStringLiteral("Talvo vault: github"));
    EXPECT_EQ(items[1].account, QStringLiteral("openai"));
    EXPECT_EQ(items[1].label, QStringLiteral("Talvo vault: openai key"));
    for (const SecretItem &item : items) {
        EXPECT_GE(item.modified, before) << item.account.toStdString();
        EXPECT_LE(item.modified, QDateTime::currentDateTimeUtc().addSecs(1)) << item.account.toStdString();
    }

    test::awaitTask(store.remove(vault, QStringLiteral("openai")));
    test::awaitTask(store.remove(vault, QStringLiteral("openai"))); // absent: no error
    EXPECT_EQ(test::awaitTask(store.read(vault, QStringLiteral("openai"))), std::nullopt);
    // Removing the account from one service must leave its namesake in the other.
    EXPECT_EQ(test::awaitTask(store.read(other, QStringLiteral("openai"))), QByteArray("elsewhere"));
    EXPECT_EQ(test::awaitTask(store.list(vault)).size(), 1);
    EXPECT_TRUE(test::awaitTask(store.list(service("empty"))).isEmpty());
}

TEST(SecretServiceStoreTest, NoSecretServiceIsASentenceNotAHang)
{
    // The child process connects to a bus that does not exist; its connection is its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child instead of going on in a
    // forked copy, which matters because Qt's D-Bus code uses threads. The parent then checks both
    // the exit code and the child's stderr, matched as a regular expression.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(test::TestHome::path()) + "/no-bus");
            SecretServiceStore store;
            try {
                // A hung call ends the child after ten seconds, failing the expectation.
                test::awaitTask(store.read(QStringLiteral("com.brindle.talvo.test"), QStringLiteral("token")), 10s);
                std::fputs("The read succeeded.\n", stderr);
                // A code other than 0, so that a read that unexpectedly succeeds fails the
                // expectation.
                std::_Exit(3);
            } catch (const SecretStoreError &error) {
                std::fprintf(stderr, "%s\n", error.what());
                // Leaves without running static destructors. The message is already out, since
                // stderr is unbuffered.
                std::_Exit(0);
            }
        },
        testing::ExitedWithCode(0),
        "Couldn't read token in the keyring: no keyring service is running on this computer\\.");
}

// Counts the reads that reach the keyring.
class CountingStore final : public SecretStore
{
public:
    explicit CountingStore(SecretStore &inner)
        : m_inner(inner)
    {
    }

    int reads = 0;

    // The parameters are taken by value because a coroutine can be suspended after the caller's
    // arguments are gone; its frame keeps the copies.
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        // Counted before the inner read is awaited, so a read that fails counts too.
        ++reads;
        co_return co_await m_inner.read(service, account);
    }
    QCoro::Task<> save(QString service, QString account, QString label, QByteArray secret) override
    {
        // Not a coroutine: the inner store's task is handed straight to the caller.
        return m_inner.save(service, account, label, secret);
    }
    QCoro::Task<> remove(QString service, QString account) override { return m_inner.remove(service, account); }
    QCoro::Task<QList<SecretItem>> list(QString service) override { return m_inner.list(service); }

private:
    // Not owned; the inner store must outlive this one and its unfinished tasks.
    SecretStore &m_inner;
};

TEST_F(SecretServiceTest, KeychainTokenIsTrimmedAndMustBe64HexDigits)
{
    // White space is trimmed at the ends only: the inner space leaves 64 digits but still spoils
    // the token. The case of the digits is kept as stored.
    const struct
    {
        const char *name;
        QByteArray stored;
        std::optional<QString> expected;
    } cases[] = {
        {"trailing line end", hexKey.toLatin1() + "\r\n", hexKey},
        {"white space around", "  " + hexKey.toLatin1() + "\t\n", hexKey},
        {"upper case", hexKey.toUpper().toLatin1(), hexKey.toUpper()},
        {"lower case", hexKey.toLower().toLatin1(), hexKey.toLower()},
        {"63 digits", hexKey.left(63).toLatin1(), std::nullopt},
        {"65 digits", hexKey.toLatin1() + "0", std::nullopt},
        {"a g", hexKey.left(63).toLatin1() + "g", std::nullopt},
        {"inner space", hexKey.left(32).toLatin1() + " " + hexKey.mid(32).toLatin1(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A service name for each case, so that a value saved by an earlier case can't be read by
        // mistake.
        const QString name = service(c.name);
        test::awaitTask(store.save(name, QStringLiteral("token"), QStringLiteral("Runner token"), c.stored));
        KeychainTokenReader reader(store);
        EXPECT_EQ(test::awaitTask(reader.read(name)), c.expected);
    }
}

TEST_F(SecretServiceTest, KeychainTokenIsReadOnceAtATimeAndAMissIsAskedAgain)
{
    CountingStore counting(store);
    KeychainTokenReader reader(counting);

    // Two callers at once share one keyring read.
    const QString present = service("present");
    test::awaitTask(store.save(present, QStringLiteral("token"), QStringLiteral("Runner token"), hexKey.toLatin1()));
    auto first = reader.read(present);
    // Called before the first task is awaited, while its read is still under way. Awaiting the
    // first one before this call would lead to a second keyring read.
    auto second = reader.read(present);
    EXPECT_EQ(test::awaitTask(std::move(first)), hexKey);
    EXPECT_EQ(test::awaitTask(std::move(second)), hexKey);
    EXPECT_EQ(counting.reads, 1);

    // A token found is read afresh, so that a new token is seen.
    test::awaitTask(
        store.save(present, QStringLiteral("token"), QStringLiteral("Runner token"), hexKey.toLower().toLatin1()));
    EXPECT_EQ(test::awaitTask(reader.read(present)), hexKey.toLower());
    EXPECT_EQ(counting.reads, 2);

    // Nothing found is asked again: a token stored later is found. How often to ask is the
    // follow's rule (RunnerToken), which keeps a declined prompt from coming back in a loop.
    const QString absent = service("absent");
    // A miss is an empty result, not an exception.
    EXPECT_EQ(test::awaitTask(reader.read(absent)), std::nullopt);
    test::awaitTask(store.save(absent, QStringLiteral("token"), QStringLiteral("Runner token"), hexKey.toLatin1()));
    EXPECT_EQ(test::awaitTask(reader.read(absent)), hexKey);
    // One shared read, one for the changed token, one miss and one hit make four.
    EXPECT_EQ(counting.reads, 4);
}

TEST_F(SecretServiceTest, ReadKeychainTokenUsesTheUsersKeyring)
{
    const QString name = service("runner");
    test::awaitTask(
        store.save(name, QStringLiteral("token"), QStringLiteral("Runner token"), hexKey.toLatin1() + "\n"));
    // This function is given no store, so the match shows that it opens the same keyring as the
    // fixture and looks under the account "token". The line end saved above is trimmed here as
    // well.
    EXPECT_EQ(test::awaitTask(readKeychainToken(name)), hexKey);
    EXPECT_EQ(test::awaitTask(readKeychainToken(service("nothing"))), std::nullopt);
}

} // namespace
} // namespace talvo
