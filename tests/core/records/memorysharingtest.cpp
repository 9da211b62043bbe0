/*
 * Checks that memory and sharing records survive reading and writing, and that bad input fails at
 * an exact place. One fixture holds a section of valid JSON for each record type. The round trip
 * compares sections with what is written back; the failure tests change one value in a section and
 * expect the key path of that value. Function pointers to template instances let one table cover
 * several record types.
 */
#include "core/records/api/memory.h"
#include "core/records/api/sharing.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

// The sections are valid as they stand, so a test can break one value and put the failure down to
// that change.
QJsonValue data(const char *key) { return fixture("api-memory-sharing.json").value(QLatin1StringView(key)); }

TEST(MemoryAndSharing, EveryRecordRoundTrips)
{
    const struct
    {
        const char *key;
        QJsonValue (*reencode)(const QJsonValue &);
    } cases[] = {
        {"memory", &reencode<RunnerMemoryList>},     {"found", &reencode<RunnerMemoryFound>},
        {"sharingMac", &reencode<RunnerSharingMac>}, {"macs", &reencode<QList<RunnerMac>>},
        {"grants", &reencode<RunnerGrants>},         {"shares", &reencode<RunnerShares>},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Both sides are compared as compact text, so a key that is lost or added while reading
        // and writing shows up.
        EXPECT_EQ(compact(c.reencode(data(c.key))), compact(data(c.key)));
    }

    const auto memory = fromJson<RunnerMemoryList>(data("memory"));
    EXPECT_EQ(memory.memories[0].repo, std::nullopt); // a memory about the user
    EXPECT_EQ(memory.suggestions[0].sources[1].link, std::nullopt);
    const auto sharing = fromJson<RunnerSharingMac>(data("sharingMac"));
    EXPECT_EQ(sharing.settings.when, (QList<QString>{QStringLiteral("schedule"), QStringLiteral("away")}));
    // This is 2^53 + 1, which a double can't hold: read through one it would end in 992 instead of
    // 993.
    EXPECT_EQ(sharing.image->total, 9007199254740993LL);
    EXPECT_EQ(sharing.waiting, std::nullopt);
    const auto macs = fromJson<QList<RunnerMac>>(data("macs"));
    // A missing value and false are kept apart: the first Mac has no value here, the second has
    // false.
    EXPECT_EQ(macs[0].verified, std::nullopt);
    EXPECT_EQ(macs[1].verified, false);
    const auto grants = fromJson<RunnerGrants>(data("grants"));
    EXPECT_EQ(grants.grants[0].vaultKeyName(), QStringLiteral("team-key"));
    EXPECT_EQ(grants.grants[1].vaultKeyName(), QStringLiteral("anthropic-api-key"));
    EXPECT_TRUE(grants.grants[1].usedCents.isEmpty());
}

// Amounts must be whole numbers that fit qint64. Fractions fail rather than being rounded, text
// with digits isn't converted, and 1e19 fails because it is above the largest qint64, about
// 9.22e18.
TEST(MemoryAndSharing, MoneyIsExactAndWhole)
{
    const struct
    {
        const char *key;
        // Steps are joined by dots, with numbers for list positions; failures are reported with
        // brackets. So "grants.0.limitCents" comes back as "grants[0].limitCents".
        const char *path;
        QJsonValue value;
        std::string (*decode)(const QJsonValue &);
        const char *failure; // "decoded" when the value reads exactly
    } cases[] = {
        {"grants", "grants.0.budgetCents", QJsonValue(qint64(4294967296)), &decodeFailure<RunnerGrants>, "decoded"},
        {"grants", "grants.0.budgetCents", QJsonValue(qint64(9007199254740993)), &decodeFailure<RunnerGrants>,
         "decoded"},
        {"grants", "grants.0.budgetCents", QJsonValue(12.5), &decodeFailure<RunnerGrants>, "grants[0].budgetCents"},
        {"grants", "grants.0.limitCents", QJsonValue(4294967296.5), &decodeFailure<RunnerGrants>,
         "grants[0].limitCents"},
        {"grants", "grants.0.usedCents.ada", QJsonValue(0.5), &decodeFailure<RunnerGrants>, "grants[0].usedCents.ada"},
        {"grants", "grants.0.usedCents.ada", QJsonValue(QStringLiteral("5")), &decodeFailure<RunnerGrants>,
         "grants[0].usedCents.ada"},
        {"grants", "grants.0.share", QJsonValue(QStringLiteral("50")), &decodeFailure<RunnerGrants>, "grants[0].share"},
        {"grants", "grants.0.usedCents", QJsonValue(QJsonArray()), &decodeFailure<RunnerGrants>, "grants[0].usedCents"},
        {"shares", "shares.0.usedCents", QJsonValue(1.25), &decodeFailure<RunnerShares>, "shares[0].usedCents"},
        {"shares", "shares.0.limitCents", QJsonValue(1e19), &decodeFailure<RunnerShares>, "shares[0].limitCents"},
        {"sharingMac", "week.costCents", QJsonValue(0.1), &decodeFailure<RunnerSharingMac>, "week.costCents"},
        {"sharingMac", "image.done", QJsonValue(6442450944.5), &decodeFailure<RunnerSharingMac>, "image.done"},
    };
    for (const auto &c : cases) {
        // Several cases share a path, so the value is needed to tell them apart.
        SCOPED_TRACE(std::string(c.path) + " " + compact(c.value));
        EXPECT_EQ(c.decode(edited(data(c.key), c.path, c.value)), c.failure);
    }

    const auto grant = fromJson<RunnerGrants>(data("grants")).grants[0];
    EXPECT_EQ(grant.budgetCents, 6000000000LL);
    // This is 2^32 + 1: cut to 32 bits it would read as 1.
    EXPECT_EQ(grant.usedCents.value(QStringLiteral("ada")), 4294967297LL);
    // This amount may be negative, so the reader must not refuse values below zero.
    EXPECT_EQ(grant.extra, -5);
    const auto share = fromJson<RunnerShares>(data("shares")).shares[0];
    EXPECT_EQ(share.limitCents, 9007199254740993LL);
    EXPECT_EQ(share.usedCents, 4294967296LL);
}

TEST(MemoryAndSharing, MissingPartsFailTheAnswer)
{
    const struct
    {
        const char *key;
        const char *path;
        // No value removes the key, while an empty QJsonValue writes null in its place. Both fail
        // for a required part, as "accounts.1.plan" shows for null.
        std::optional<QJsonValue> value;
        std::string (*decode)(const QJsonValue &);
        const char *failure;
    } cases[] = {
        {"memory", "suggestions.0.sources", std::nullopt, &decodeFailure<RunnerMemoryList>, "suggestions[0].sources"},
        {"memory", "suggestions.0.sources.0.link", QJsonValue(QStringLiteral("not a link")),
         &decodeFailure<RunnerMemoryList>, "suggestions[0].sources[0].link"},
        {"memory", "memories.1.created", std::nullopt, &decodeFailure<RunnerMemoryList>, "memories[1].created"},
        {"found", "read", std::nullopt, &decodeFailure<RunnerMemoryFound>, "read"},
        {"sharingMac", "jobs", std::nullopt, &decodeFailure<RunnerSharingMac>, "jobs"},
        {"sharingMac", "settings.maxMinutes", std::nullopt, &decodeFailure<RunnerSharingMac>, "settings.maxMinutes"},
        {"macs", "1.free", std::nullopt, &decodeFailure<QList<RunnerMac>>, "[1].free"},
        {"grants", "accounts.1.plan", QJsonValue(), &decodeFailure<RunnerGrants>, "accounts[1].plan"},
        {"shares", "takesShares", std::nullopt, &decodeFailure<RunnerShares>, "takesShares"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // In a record that is itself a list the path starts with the position, as in "[1].free".
        EXPECT_EQ(c.decode(edited(data(c.key), c.path, c.value)), c.failure);
    }
    // Optional parts may be missing or null alike.
    EXPECT_EQ(decodeFailure<RunnerMemoryList>(edited(data("memory"), "memories.1.repo", QJsonValue())), "decoded");
    // Here the whole image is removed and the answer still decodes.
    EXPECT_EQ(decodeFailure<RunnerSharingMac>(edited(data("sharingMac"), "image", std::nullopt)), "decoded");
}

} // namespace
} // namespace talvo
