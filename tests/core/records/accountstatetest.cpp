/*
 * Checks how JSON decodes into AccountState and Account, and what Account writes back. Fixture or
 * inline text goes through fromJson, and the result is compared as a whole record or field by
 * field. The failure tests catch DecodeError and compare its key path, so they pin which key is
 * blamed as well as the refusal. The two records differ on the payer: a state reads a missing one
 * as empty text, while a bare Account refuses it.
 */
#include "core/records/account.h"

#include "enginefixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;

// Fixes the year, the month and UTC, so an expected time doesn't depend on the time zone of the
// machine running the test.
QDateTime dayAt(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
}

TEST(AccountState, ReadsTheFlatObjectWithItsRenamedKeys)
{
    // The account's own keys lie flat beside the state's keys in the JSON, though the record nests
    // them under its account member.
    const auto states = fromJson<QList<AccountState>>(test::readRecordFixture("account-states.json"));
    ASSERT_EQ(states.size(), 2);

    AccountState full;
    // "home" is never read here, and the keys "reserveLifted" and "runnerSignedIn" are decoys.
    full.account = {QStringLiteral("acc-7f3c"), QStringLiteral("claude"), QStringLiteral("Work Max"),
                    QStringLiteral("Brindle Ltd"), std::nullopt};
    full.label = QStringLiteral("ada@brindle.example");
    full.fiveHour = 0.42;
    full.sevenDay = 0.815;
    full.fiveHourResets = dayAt(1, 14);
    full.sevenDayResets = QDateTime(QDate(2026, 3, 4), QTime(7, 0), Qt::UTC);
    full.running = 2;
    full.fullUntil = dayAt(1, 13, 10);
    full.plexum = true;
    full.plexumJobs = 12;
    full.plexumUsed = 9;
    full.reserveLifted = dayAt(1, 18);
    full.runnerSignedIn = false;
    // Compares the whole record, so a field read from the wrong key fails here even without a
    // check of its own.
    EXPECT_EQ(states[0], full);
    EXPECT_FALSE(states[0].isSignedIn()) << "the runner's own false wins over a label";

    AccountState minimal;
    minimal.account = {QStringLiteral("acc-codex-1"), QStringLiteral("codex"), QStringLiteral("Personal"), QString(),
                       std::nullopt};
    EXPECT_EQ(states[1], minimal);
}

TEST(AccountState, DefaultsAndTheSignedInRule)
{
    // Signed in follows the runner's flag when there is one, and otherwise whether there is a
    // label. So a label alone gives true, a label with "signedIn":false gives false, and
    // "signedIn":true without a label gives true. The last row uses the member's name as the key:
    // it is ignored, and the flag stays unset.
    const struct
    {
        const char *extra; // keys added to {"id","agent","name"}
        qint64 running;
        qint64 plexumJobs;
        std::optional<bool> plexum;
        std::optional<bool> runnerSignedIn;
        bool isSignedIn;
    } cases[] = {
        {"", 0, 0, std::nullopt, std::nullopt, false},
        {R"(,"running":null,"plexumJobs":null,"plexumUsed":null,"plexum":null,"signedIn":null,"payer":null)", 0, 0,
         std::nullopt, std::nullopt, false},
        {R"(,"running":3,"plexumJobs":5,"plexum":false)", 3, 5, false, std::nullopt, false},
        {R"(,"label":"Max")", 0, 0, std::nullopt, std::nullopt, true},
        {R"(,"label":"Max","signedIn":false)", 0, 0, std::nullopt, false, false},
        {R"(,"signedIn":true)", 0, 0, std::nullopt, true, true},
        {R"(,"runnerSignedIn":true)", 0, 0, std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra);
        // The closing brace is added here, so a row's extra text is either empty or starts with a
        // comma. The second-last row becomes
        // {"id":"a","agent":"claude","name":"n","signedIn":true}.
        const QByteArray text = QByteArray(R"({"id":"a","agent":"claude","name":"n")") + c.extra + "}";
        const auto state = fromJson<AccountState>(parseJson(text));
        // The rows leave the payer out or set it to null; both read as empty text.
        EXPECT_EQ(state.account.payer, QString());
        EXPECT_FALSE(state.account.home.has_value());
        EXPECT_EQ(state.running, c.running);
        EXPECT_EQ(state.plexumJobs, c.plexumJobs);
        EXPECT_EQ(state.plexumUsed, 0);
        EXPECT_EQ(state.plexum, c.plexum);
        EXPECT_EQ(state.runnerSignedIn, c.runnerSignedIn);
        EXPECT_EQ(state.isSignedIn(), c.isSignedIn);
    }
}

TEST(AccountState, WrongTypesAndMissingKeysFailNamingTheKey)
{
    // The expected path is the key as spelt in the JSON, not the member's name: "signedIn" and
    // "reserveLiftedUntil" rather than runnerSignedIn and reserveLifted. A null in the required
    // name fails like a missing key. Nothing is converted: "3" is no number, and 1.5 is no count.
    const struct
    {
        const char *text;
        const char *path;
    } cases[] = {
        {R"({"agent":"claude","name":"n"})", "id"},
        {R"({"id":"a","name":"n"})", "agent"},
        {R"({"id":"a","agent":"claude","name":null})", "name"},
        {R"({"id":"a","agent":"claude","name":"n","payer":7})", "payer"},
        {R"({"id":"a","agent":"claude","name":"n","running":"3"})", "running"},
        {R"({"id":"a","agent":"claude","name":"n","running":1.5})", "running"},
        {R"({"id":"a","agent":"claude","name":"n","fiveHour":"42%"})", "fiveHour"},
        {R"({"id":"a","agent":"claude","name":"n","signedIn":"yes"})", "signedIn"},
        {R"({"id":"a","agent":"claude","name":"n","reserveLiftedUntil":"tomorrow"})", "reserveLiftedUntil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            fromJson<AccountState>(json(c.text));
            // Reached only when decoding doesn't throw. Without it, a wrongly accepted text would
            // pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath(), QLatin1StringView(c.path));
        }
    }
}

TEST(AccountState, OneBadStateFailsTheWholeList)
{
    // The first element is valid and the second lacks its agent. Indexes in a key path count from
    // zero, hence [1].
    const auto list = json(R"([{"id":"a","agent":"claude","name":"n"},{"id":"b","name":"m"}])");
    try {
        fromJson<QList<AccountState>>(list);
        ADD_FAILURE() << "decoded";
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.keyPath(), QStringLiteral("[1].agent"));
    }
}

TEST(Account, ReadsItsHomeAndLeavesAnAbsentOneOut)
{
    const auto withHome = json(R"({"id":"a","agent":"cursor","name":"n","payer":"me","home":"/home/ada/a"})");
    const auto account = fromJson<Account>(withHome);
    EXPECT_EQ(account.home, QStringLiteral("/home/ada/a"));
    // Comparing with the whole input shows that encoding neither drops nor adds a key.
    EXPECT_EQ(encodeJson(account), withHome);

    // A null home decodes as absent, and encoding then leaves the key out rather than writing null
    // back.
    const auto withoutHome = json(R"({"id":"a","agent":"cursor","name":"n","payer":"me","home":null})");
    EXPECT_EQ(encodeJson(fromJson<Account>(withoutHome)),
              json(R"({"id":"a","agent":"cursor","name":"n","payer":"me"})"));
    EXPECT_THROW(fromJson<Account>(json(R"({"id":"a","agent":"cursor","name":"n"})")), DecodeError)
        << "outside an account state the payer is required";
}

} // namespace
} // namespace talvo
