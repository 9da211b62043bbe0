/*
 * Checks how Job records are read from JSON and written back. Most tests start from the fixture
 * that holds only the required keys, set one key, decode, and then look at the record, its
 * re-encoded form or the path named in the failure. A second, full fixture covers the round trip.
 * The tests share only the fixtures and the list of required keys, and each changes its own JSON,
 * so they can run in any order.
 */
#include "core/records/job.h"

#include "recordtesting.h"

#include <QTimeZone>

namespace talvo {
namespace {

using namespace test;

// Must match the keys of job-required.json exactly, so a newly required key goes into both. The
// order is free, because the comparison sorts a copy.
const QStringList requiredKeys = {
    QStringLiteral("id"),     QStringLiteral("request"), QStringLiteral("agent"),   QStringLiteral("account"),
    QStringLiteral("repo"),   QStringLiteral("branch"),  QStringLiteral("kind"),    QStringLiteral("task"),
    QStringLiteral("status"), QStringLiteral("step"),    QStringLiteral("summary"), QStringLiteral("created"),
};

TEST(Job, FullJobSurvivesARoundTrip)
{
    const QJsonObject full = fixture("job-full.json");
    // The exact count stops the test when a key is added to or dropped from the fixture, so this
    // number changes along with it.
    ASSERT_EQ(full.size(), 86);
    const Job job = fromJson<Job>(full);

    // Spot checks that the values landed in the right fields, beyond the round trip.
    EXPECT_EQ(job.status, Job::Status::done);
    EXPECT_EQ(job.kind, Plan::Kind::fix);
    // 2^53 + 1, the first whole number a double cannot hold. A detour through double would give
    // 9007199254740992 and fail here.
    EXPECT_EQ(job.firstSwiftBuildSeconds, 9007199254740993LL);
    EXPECT_EQ(job.created, QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc()));
    ASSERT_TRUE(job.outgoing.has_value());
    EXPECT_EQ(job.outgoing->at(2).action.rawValue, QStringLiteral("labelAdded"));
    ASSERT_TRUE(job.question.has_value());
    EXPECT_FALSE(job.question->details.has_value());
    EXPECT_EQ(job.question->recommended, 1);
    ASSERT_TRUE(job.startWhen.has_value());
    EXPECT_EQ(job.startWhen->size(), 6);
    EXPECT_EQ(job.moves->last().why, std::nullopt);

    EXPECT_EQ(text(encodeJson(job)), text(full));
    EXPECT_EQ(encodeJson(job), QJsonValue(full));
    EXPECT_EQ(fromJson<Job>(encodeJson(job)), job);
}

TEST(Job, RequiredKeysAloneReencodeToExactlyThoseKeys)
{
    const QJsonObject required = fixture("job-required.json");
    // QJsonObject::keys() returns sorted keys, hence the sorted copy. Equality catches both a
    // missing and a surplus key in the fixture.
    ASSERT_EQ(required.keys(), [] {
        QStringList keys = requiredKeys;
        keys.sort();
        return keys;
    }());
    const Job job = fromJson<Job>(required);
    EXPECT_FALSE(job.base.has_value());
    EXPECT_FALSE(job.question.has_value());
    EXPECT_FALSE(job.moves.has_value());
    EXPECT_EQ(encodeJson(job), QJsonValue(required));

    // A null optional, and a key the record does not name, both vanish.
    QJsonObject extra = required;
    extra.insert(QStringLiteral("title"), QJsonValue::Null);
    extra.insert(QStringLiteral("colour"), QStringLiteral("blue"));
    EXPECT_EQ(encodeJson(fromJson<Job>(extra)), QJsonValue(required));
}

TEST(Job, EveryRequiredKeyMissingOrNullFails)
{
    const QJsonObject required = fixture("job-required.json");
    for (const QString &key : requiredKeys) {
        SCOPED_TRACE(key.toStdString());
        // A fresh copy per key leaves one fault at a time, so the reported path can only come from
        // that key.
        QJsonObject missing = required;
        missing.remove(key);
        EXPECT_EQ(failurePath(&reencode<Job>, missing), key.toStdString());
        QJsonObject null = required;
        null.insert(key, QJsonValue::Null);
        EXPECT_EQ(failurePath(&reencode<Job>, null), key.toStdString());
    }
}

TEST(Job, BadValuesFailTheWholeJob)
{
    // Each row puts one bad value into an otherwise valid job. The value is JSON text, so a string
    // carries its own quotes: "412" in quotes is a string and fails for pr, just as the fraction
    // 1.5 does.
    const struct
    {
        const char *key;
        const char *value;
        // Where decoding must report the failure. Members are joined with dots and list positions
        // count from zero: in ["one", 2] the number is the bad element, giving summaries[1].
        const char *path;
    } cases[] = {
        {"id", "3", "id"},
        {"status", R"("Done")", "status"},
        {"status", R"("paused")", "status"},
        {"kind", "5", "kind"},
        {"created", R"("2026-03-01T09:30:00.250Z")", "created"},
        {"created", R"("2026-03-01T09:30:00")", "created"},
        {"created", "1772357400", "created"},
        {"pr", "1.5", "pr"},
        {"pr", R"("412")", "pr"},
        {"report", R"("yes")", "report"},
        {"mode", R"("auto")", "mode"},
        {"summaries", R"(["one", 2])", "summaries[1]"},
        {"readCommits", R"({"a.swift": 7})", "readCommits.a.swift"},
        {"rebases", R"(["2026-03-01T09:30:00Z", "yesterday"])", "rebases[1]"},
        {"moves", R"([{"from":"claude","to":"codex","date":"2026-03-01T09:40:00Z"},{"from":"codex","to":"claude"}])",
         "moves[1].date"},
        {"outgoing", R"([{"action":"push","repo":"r","id":"abc"}])", "outgoing[0].date"},
        {"connectionUses",
         R"([{"job":"j","connection":"c","tool":"t","access":"admin","allowed":true,"secret":"s","host":"h",
             "date":"2026-03-01T09:30:00Z"}])",
         "connectionUses[0].access"},
        {"startWhen", R"([{"job":"j-1"},{}])", "startWhen[1]"},
        {"question", R"({"text":"Which?"})", "question.options"},
        {"waiting", R"({"kind":"job"})", "waiting.text"},
        {"permission", R"({"id":"p","tool":"Bash","title":"Run"})", "permission.detail"},
        {"pullRequest", R"({"state":"OPEN","reviewDecision":"","base":"dev","checkedAt":"2026-03-01T09:30:00Z"})",
         "pullRequest.reviewDecision"},
        {"pullRequest", R"({"state":"open","base":"dev","checkedAt":"2026-03-01T09:30:00Z"})", "pullRequest.state"},
        {"review", R"({"verdict":"approved","job":"j","agent":"a","account":"c","date":"2026-03-01T09:30:00Z"})",
         "review.round"},
        {"xcodeCloud",
         R"({"head":"h","state":"failed","details":"","conflict":false,"checkedAt":"2026-03-01T09:30:00Z",
             "rounds":0,"handedOff":false})",
         "xcodeCloud.stops"},
        {"macCheck",
         R"({"id":"k3m9x2q7","job":"j","repo":"r","pr":1,"branch":"b","base":"dev","head":"h","round":1,
             "state":"cancelled","created":"2026-03-01T09:30:00Z"})",
         "macCheck.state"},
    };
    const QJsonObject required = fixture("job-required.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        QJsonObject job = required;
        // insert replaces a required key such as status and adds an optional one such as pr, so
        // both kinds share this loop.
        job.insert(QLatin1StringView(c.key), json(c.value));
        EXPECT_EQ(failurePath(&reencode<Job>, job), c.path);
    }
}

TEST(Job, MalformedPlexumUseIsAbsentAndKeepsTheJob)
{
    // The use itself reads strictly; the job reads it leniently, so one bad use never
    // drops its job from a list.
    for (const char *use : {R"({"connected":true})", R"({"calls":{},"stamps":{"commits":1,"stamped":1}})",
                            R"({"calls":{"search":"two"}})"}) {
        // The first use has no calls, the second has incomplete stamps beside valid empty calls,
        // and the third gives a count as a string.
        SCOPED_TRACE(use);
        EXPECT_THROW(fromJson<PlexumUse>(QByteArray(use)), std::exception);
        QJsonObject job = fixture("job-required.json");
        job.insert(QStringLiteral("plexum"), json(use));
        const Job decoded = fromJson<Job>(QJsonDocument(job).toJson());
        EXPECT_EQ(decoded.plexum, std::nullopt);
    }
    QJsonObject job = fixture("job-required.json");
    // The counterpart with a valid use: without it, a decoder that dropped every use would pass
    // the loop above.
    job.insert(QStringLiteral("plexum"), json(R"({"calls":{"search":2}})"));
    ASSERT_TRUE(fromJson<Job>(QJsonDocument(job).toJson()).plexum.has_value());
    EXPECT_EQ(fromJson<Job>(QJsonDocument(job).toJson()).plexum->calls.value(QStringLiteral("search")), 2);
}

TEST(Job, ValuesThatReadDifferentlyThanWritten)
{
    QJsonObject job = fixture("job-required.json");
    // 11:30 at two hours ahead of UTC is 09:30 UTC. The offset is not kept: encoding writes the
    // same instant with a Z.
    job.insert(QStringLiteral("created"), QStringLiteral("2026-03-01T11:30:00+02:00"));
    // An unknown kind falls back to investigate, while a kind that is not a string fails the job,
    // as the 5 in the bad values table does.
    job.insert(QStringLiteral("kind"), QStringLiteral("deploy"));
    job.insert(QStringLiteral("pr"), json("9007199254740993"));
    const Job decoded = fromJson<Job>(job);
    EXPECT_EQ(decoded.created.toSecsSinceEpoch(),
              QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc()).toSecsSinceEpoch());
    EXPECT_EQ(decoded.kind, Plan::Kind::investigate);
    EXPECT_EQ(decoded.pr, 9007199254740993LL);

    const QJsonObject encoded = encodeJson(decoded).toObject();
    EXPECT_EQ(encoded.value(QStringLiteral("created")), QJsonValue(QStringLiteral("2026-03-01T09:30:00Z")));
    EXPECT_EQ(text(encoded.value(QStringLiteral("pr"))), "9007199254740993");
}

TEST(Job, EqualityFollowsOrderOfListsButNotOfMapKeys)
{
    QJsonObject base = fixture("job-required.json");
    // Every call starts from the same base, so two results can differ only in the key passed in.
    auto with = [&](const char *key, const char *value) {
        QJsonObject job = base;
        job.insert(QLatin1StringView(key), json(value));
        return fromJson<Job>(job);
    };
    EXPECT_NE(with("notes", R"(["a","b"])"), with("notes", R"(["b","a"])"));
    EXPECT_EQ(with("readCommits", R"({"x":"1","y":"2"})"), with("readCommits", R"({"y":"2","x":"1"})"));
    EXPECT_NE(with("step", R"("Building")"), with("step", R"("Testing")"));
    // This also shows that a use was decoded: were both dropped as malformed, the two jobs would
    // be equal.
    EXPECT_NE(with("plexum", R"({"calls":{},"author":"a"})"), with("plexum", R"({"calls":{},"author":"b"})"));
}

} // namespace
} // namespace talvo
