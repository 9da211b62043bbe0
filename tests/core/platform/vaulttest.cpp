#include "core/platform/vault.h"

#include "core/platform/error.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// A store the test can watch and break: it counts value reads and can refuse everything.
class FakeStore final : public VaultStore
{
public:
    QStringList names() override
    {
        failIfBroken();
        return values.keys();
    }
    std::optional<QString> read(const QString &name) override
    {
        failIfBroken();
        ++reads;
        return values.contains(name) ? std::optional(values.value(name)) : std::nullopt;
    }
    void save(const QString &name, const QString &value) override
    {
        failIfBroken();
        values.insert(name, value);
        ++changes;
    }
    void remove(const QString &name) override
    {
        failIfBroken();
        changes += values.remove(name);
    }
    QString stamp() override
    {
        failIfBroken();
        return QString::number(changes);
    }

    QMap<QString, QString> values;
    int reads = 0;
    int changes = 0;
    bool broken = false;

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
    FakeStore *store = new FakeStore;
    Vault vault{std::unique_ptr<VaultStore>(store)};
};

const QString unreadable =
    QStringLiteral("The vault can't be read (The keyring is locked.): nothing goes to an agent until it's fixed.");

TEST_F(VaultTest, ReloadsValuesOnlyWhenTheStampMoves)
{
    store->values.insert(QStringLiteral("api"), QStringLiteral("first-value"));

    EXPECT_EQ(vault.knownLeaks().redact(QStringLiteral("k=first-value")), QStringLiteral("k=[vault: api]"));
    vault.currentLeaks();
    EXPECT_EQ(store->reads, 1);

    // A change made behind the vault's back (another process) moves the stamp.
    store->values.insert(QStringLiteral("db"), QStringLiteral("second-value"));
    ++store->changes;
    EXPECT_EQ(vault.knownLeaks().redact(QStringLiteral("second-value")), QStringLiteral("[vault: db]"));
    EXPECT_EQ(store->reads, 3);

    // A change made through the vault masks at once and makes the next use reload.
    vault.save(QStringLiteral("web"), QStringLiteral("third-value"));
    EXPECT_EQ(store->reads, 3);
    EXPECT_EQ(vault.knownLeaks().redact(QStringLiteral("third-value")), QStringLiteral("[vault: web]"));
    EXPECT_EQ(store->reads, 6);

    vault.remove(QStringLiteral("api"));
    EXPECT_EQ(vault.knownLeaks().redact(QStringLiteral("first-value")), QStringLiteral("first-value"));
    EXPECT_EQ(vault.names(), (QStringList{QStringLiteral("db"), QStringLiteral("web")}));
}

TEST_F(VaultTest, UnreadableStoreMasksWithWhatWasLearnedAndRefusesAgents)
{
    store->values.insert(QStringLiteral("api"), QStringLiteral("first-value"));
    store->broken = true;
    EXPECT_TRUE(vault.knownLeaks().isEmpty());
    try {
        vault.currentLeaks();
        FAIL() << "an unreadable vault gave a finder";
    } catch (const Error &error) {
        EXPECT_EQ(error.sentence(), unreadable);
    }

    store->broken = false;
    vault.knownLeaks();
    store->broken = true;
    EXPECT_EQ(vault.knownLeaks().redact(QStringLiteral("first-value")), QStringLiteral("[vault: api]"));
    EXPECT_THROW(vault.currentLeaks(), Error);
}

TEST_F(VaultTest, FailedChangeKeepsWhatWasLearned)
{
    vault.save(QStringLiteral("api"), QStringLiteral("first-value"));
    store->broken = true;
    EXPECT_THROW(vault.save(QStringLiteral("api"), QStringLiteral("replaced-value")), Error);
    EXPECT_THROW(vault.remove(QStringLiteral("api")), Error);
    EXPECT_EQ(vault.knownLeaks().redact(QStringLiteral("first-value replaced-value")),
              QStringLiteral("[vault: api] replaced-value"));
}

TEST_F(VaultTest, SaveEnforcesTheNameAndValueRules)
{
    const QString goodValue = QStringLiteral("Value has no problem");
    const QString badName = QStringLiteral("A secret's name is up to 64 letters, digits, dots, dashes or underscores.");
    const QString tooShort = QStringLiteral("A secret is at least 8 characters.");
    const QString tooLong = QStringLiteral("A secret is at most 64 KB.");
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
        {QStringLiteral("seven-nl"), QStringLiteral("1234567\n"), tooShort, {}},
        {QStringLiteral("blank"), QString(8, u' '), tooShort, {}},
        {QStringLiteral("tabs"), QStringLiteral("\t \t \t \t\u00a0"), tooShort, {}},
        {QStringLiteral("two-byte"), QStringLiteral("éééé"), {}, QStringLiteral("éééé")},
        {QStringLiteral("largest"), QString(65536, u'x'), {}, QString(65536, u'x')},
        {QStringLiteral("too-large"), QString(65537, u'x'), tooLong, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name.left(20).toStdString());
        try {
            vault.save(row.name, row.value);
            EXPECT_TRUE(row.problem.isEmpty());
            EXPECT_EQ(store->values.value(row.name), row.stored);
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence(), row.problem);
            EXPECT_FALSE(store->values.contains(row.name));
        }
    }
}

TEST_F(VaultTest, RemovingAnAbsentNameSucceeds)
{
    EXPECT_NO_THROW(vault.remove(QStringLiteral("never-saved")));
    EXPECT_TRUE(vault.names().isEmpty());
}

} // namespace
} // namespace talvo
