/*
 * Failure records and their post-mortems are read from JSON, written back and compared, so that no
 * key is lost, renamed or added on the way. The fixture holds a list of two records: the first has
 * its post-mortem filled in, the second leaves its optional parts empty. The later tests edit
 * single keys in a fresh copy of the second, and take the post-mortem of the first when they need
 * a nested one. Both positions are fixed in the code, so a change to the fixture's order reaches
 * nearly all of these tests.
 */
#include "core/records/engine/failurerecord.h"

#include "enginefixture.h"

#include <functional>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;

// Index 1 is the record without optional parts. If the fixture is missing, the chain of
// conversions gives an empty object instead of crashing, and decoding it then fails on its
// required keys.
QJsonObject minimalRecord() { return test::readRecordFixture("failure-records.json").toArray().at(1).toObject(); }

TEST(FailureRecord, FixtureRoundTripsUnchanged)
{
    const QJsonValue fixture = test::readRecordFixture("failure-records.json");
    const auto records = fromJson<QList<FailureRecord>>(fixture);
    // ASSERT rather than EXPECT, because the lines below index both records and must not run on a
    // shorter list.
    ASSERT_EQ(records.size(), 2);

    const FailureRecord &studied = records[0];
    EXPECT_EQ(studied.trigger, FailureRecord::Trigger::reviewCap);
    EXPECT_EQ(studied.rounds, 4);
    ASSERT_TRUE(studied.postMortem.has_value());
    EXPECT_EQ(studied.postMortem->cause, PostMortem::Cause::feedbackNotConverging);
    EXPECT_EQ(studied.postMortem->date, QDateTime(QDate(2026, 3, 1), QTime(9, 5, 41), Qt::UTC));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(studied.postMortem->sameAs, (PostMortem::SameAs{PostMortem::SameAs::Kind::pullRequest, 1874}));
    EXPECT_EQ(studied.fixedAt, QDateTime(QDate(2026, 3, 2), QTime(16, 20), Qt::UTC));

    const FailureRecord &fresh = records[1];
    // Each operand asks whether the optional holds a value, not what the value is: rounds holding
    // 0 would still count as present and fail here.
    EXPECT_FALSE(fresh.job || fresh.repo || fresh.rounds || fresh.postMortem || fresh.issue || fresh.fixedAt);
    EXPECT_FALSE(fresh.evidence.check || fresh.evidence.worktree || fresh.evidence.source);

    // Comparing with the raw fixture catches a key that is dropped or added in writing. The next
    // check alone would miss a key that the decoder ignores, since both sides would lack it.
    EXPECT_EQ(encodeJson(records), fixture);
    EXPECT_EQ(fromJson<QList<FailureRecord>>(encodeJson(records)), records);
}

TEST(FailureRecord, EvidenceWritesItsAbsentKeysAsNull)
{
    // The text leaves out check, worktree and source altogether, and decoding takes that as absent
    // rather than as an error.
    const auto evidence =
        fromJson<FailureRecord::Evidence>(json(R"({"summary":"s","step":"work","reviews":["r"],"log":[]})"));
    EXPECT_FALSE(evidence.check.has_value());
    const QJsonValue written = encodeJson(evidence);
    // An empty log stays an empty list; only the three absent optionals turn into null.
    EXPECT_EQ(written, json(R"({"summary":"s","step":"work","check":null,"reviews":["r"],"log":[],
                                "worktree":null,"source":null})"));
    // The written form has nulls where the input had no keys, so this shows that both read as the
    // same value.
    EXPECT_EQ(fromJson<FailureRecord::Evidence>(written), evidence);

    // Only the evidence writes nulls: a post-mortem without a match leaves the key out.
    const auto postMortem = fromJson<PostMortem>(json(
        R"({"happened":"h","cause":"talvo-bug","talvoCouldHandle":false,"fix":{"files":[],"change":"c"},
            "signature":"sig","by":"lead","date":"2026-03-01T09:30:00Z","sameAs":null})"));
    EXPECT_EQ(postMortem.cause, PostMortem::Cause::talvoBug);
    EXPECT_FALSE(postMortem.sameAs.has_value());
    EXPECT_FALSE(encodeJson(postMortem).toObject().contains(QStringLiteral("sameAs")));
}

TEST(FailureRecord, EveryTriggerTravelsAsItsName)
{
    // The spellings used in the JSON, matched by case. A new trigger has to be added here and to
    // the count at the end by hand, since nothing in this loop notices one that is left out.
    const char *triggers[] = {"failed",     "interrupted", "limit",          "reviewCap",    "noVerdict",
                              "noReviewer", "checkError",  "unnamedFailure", "publishError", "mergeError",
                              "flakyTest",  "stuck",       "brainFallback",  "handMerge",    "outsideCommit"};
    QSet<FailureRecord::Trigger> seen;
    for (const char *trigger : triggers) {
        QJsonObject object = minimalRecord();
        object.insert(QStringLiteral("trigger"), QLatin1StringView(trigger));
        const auto record = fromJson<FailureRecord>(object);
        seen.insert(record.trigger);
        // The rest of the record is unchanged, so a difference here comes from the trigger's
        // spelling, which the trace names.
        EXPECT_EQ(encodeJson(record), QJsonValue(object)) << trigger;
    }
    // Fifteen names must give fifteen different values; two names that shared one would leave 14
    // in the set.
    EXPECT_EQ(seen.size(), 15);
}

TEST(FailureRecord, StrictKeysAndValuesFailTheRecord)
{
    using Change = std::function<void(QJsonObject &)>;
    // A complete post-mortem to start from, so that the one key a case changes is the only thing
    // that can fail.
    const QJsonObject studiedPostMortem = test::readRecordFixture("failure-records.json")
                                              .toArray()
                                              .at(0)
                                              .toObject()
                                              .value(QStringLiteral("postMortem"))
                                              .toObject();
    // The returned function runs after this call has ended, so it captures key, value and the
    // post-mortem by copy. Each run then edits its own copy and puts it into the record whole,
    // replacing the one that was there.
    const auto inPostMortem = [&](const char *key, QJsonValue value) -> Change {
        return [=](QJsonObject &record) {
            QJsonObject postMortem = studiedPostMortem;
            postMortem.insert(QLatin1StringView(key), value);
            record.insert(QStringLiteral("postMortem"), postMortem);
        };
    };
    const auto set = [](const char *key, QJsonValue value) -> Change {
        return [key, value](QJsonObject &record) { record.insert(QLatin1StringView(key), value); };
    };
    const auto remove = [](const char *key) -> Change {
        return [key](QJsonObject &record) { record.remove(QLatin1StringView(key)); };
    };
    // Each case breaks one thing: a missing key, a wrong type or an unlisted spelling. "talvoBug"
    // fails because it is the enumerator's name, while the JSON spells that cause "talvo-bug"; 2.5
    // fails because rounds are whole numbers.
    const struct
    {
        Change change;
        const char *path;
    } cases[] = {
        {remove("evidence"), "evidence"},
        {remove("what"), "what"},
        {set("title", QJsonValue::Null), "title"},
        {set("trigger", QStringLiteral("timeout")), "trigger"},
        {set("trigger", QStringLiteral("ReviewCap")), "trigger"},
        {set("rounds", 2.5), "rounds"},
        {set("fixedAt", QStringLiteral("2026-03-02")), "fixedAt"},
        {set("evidence", json(R"({"summary":"s","step":"x","log":[]})")), "evidence.reviews"},
        {set("evidence", json(R"({"summary":"s","step":"x","reviews":[],"log":[],"check":1})")), "evidence.check"},
        {inPostMortem("cause", QStringLiteral("talvoBug")), "postMortem.cause"},
        {inPostMortem("by", QJsonValue::Null), "postMortem.by"},
        {inPostMortem("sameAs", json(R"({"kind":"pullRequest","number":3})")), "postMortem.sameAs.kind"},
        {inPostMortem("sameAs", json(R"({"kind":"issue"})")), "postMortem.sameAs.number"},
        {inPostMortem("fix", json(R"({"files":["a"]})")), "postMortem.fix.change"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh record for each case, so that changes don't add up.
        QJsonObject object = minimalRecord();
        c.change(object);
        try {
            fromJson<FailureRecord>(object);
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            // The path must match in full. A missing "reviews" is reported as "evidence.reviews",
            // so each level has to put its own key in front while the error passes through it.
            EXPECT_EQ(error.keyPath(), QLatin1StringView(c.path));
        }
    }
}

} // namespace
} // namespace talvo
