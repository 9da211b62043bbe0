/*
 * Checks the records of the runner's status answer, its stopped jobs and its model settings. Most
 * tests take a part of one valid fixture, change a single place with edited(), and decode the
 * copy, so a failure can come only from that change. decodeFailure() turns the outcome into the
 * key path of the error, or "decoded" when nothing failed. Records that are also written go
 * through reencode() and must come back equal. Two rules run through the tests: an absent value
 * stays distinct from an empty one, and one bad nested value fails the whole record.
 */
#include "core/records/api/status.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

TEST(RunnerStatus, ReadsTheStatusAnswer)
{
    // The fixture holds several answers side by side; this test decodes only the object under
    // "status".
    const auto status = fromJson<RunnerStatus>(fixture("api-status.json").value(QLatin1StringView("status")));
    EXPECT_EQ(status.runner.host, QStringLiteral("studio.local"));
    ASSERT_EQ(status.accounts.size(), 2);
    EXPECT_EQ(status.accounts[0].account.payer, QStringLiteral("team"));
    EXPECT_EQ(status.accounts[0].plexum, false);
    // Null and missing read alike: no payer text, no running jobs, the flag unset.
    EXPECT_EQ(status.accounts[1].account.payer, QString());
    EXPECT_EQ(status.accounts[1].running, 0);
    EXPECT_EQ(status.accounts[1].plexum, std::nullopt);
    EXPECT_EQ(status.models.codex.complexEffort, std::nullopt);
    // A mode word outside the known modes is kept as text.
    EXPECT_EQ(status.permissions->mode, QStringLiteral("yolo"));
    ASSERT_TRUE(status.cleanup.has_value());
    // Five billion doesn't fit in 32 bits, so this also pins the width of the field.
    EXPECT_EQ(status.cleanup->bytes, 5000000000LL);
    EXPECT_EQ(status.cleanup->lastRun, utc(2026, 3, 1, 4));
    EXPECT_EQ(status.checks, QStringLiteral("missing permission"));
    ASSERT_TRUE(status.availableLogins.has_value());
    EXPECT_EQ(status.availableLogins->at(1).id, QStringLiteral("pro"));
}

TEST(RunnerStatus, AbsentLoginsDifferFromAnEmptyList)
{
    // A missing key and a null both leave the logins unset, while [] gives a list that is present
    // and empty. A caller has to test has_value() before isEmpty(), or the two cases merge.
    const QJsonValue status = fixture("api-status.json").value(QLatin1StringView("status"));
    EXPECT_FALSE(fromJson<RunnerStatus>(edited(status, "availableLogins", std::nullopt)).availableLogins.has_value());
    EXPECT_FALSE(fromJson<RunnerStatus>(edited(status, "availableLogins", QJsonValue())).availableLogins.has_value());
    const auto empty = fromJson<RunnerStatus>(edited(status, "availableLogins", QJsonArray()));
    ASSERT_TRUE(empty.availableLogins.has_value());
    EXPECT_TRUE(empty.availableLogins->isEmpty());
}

TEST(RunnerStatus, OneBadPartFailsTheWholeAnswer)
{
    const QJsonValue status = fixture("api-status.json").value(QLatin1StringView("status"));
    // The two paths are spelt differently: edited() takes dots throughout, and the error puts
    // indexes in brackets, so "accounts.1.agent" is reported as "accounts[1].agent". An absent
    // value removes the key. Among the values, a time with a fraction of a second is refused, and
    // so are a byte count of 1.5, which isn't whole, and one of 1e30, which is beyond 64 bits.
    const struct
    {
        const char *path;
        std::optional<QJsonValue> value;
        const char *failure;
    } cases[] = {
        {"runner", std::nullopt, "runner"},
        {"runner.host", QJsonValue(3), "runner.host"},
        {"accounts.1.agent", std::nullopt, "accounts[1].agent"},
        {"accounts.0.running", QJsonValue(QStringLiteral("2")), "accounts[0].running"},
        {"accounts.0.fiveHourResets", QJsonValue(QStringLiteral("2026-03-02T14:00:00.5Z")),
         "accounts[0].fiveHourResets"},
        {"accounts", QJsonValue(QJsonObject()), "accounts"},
        {"models.codex", std::nullopt, "models.codex"},
        {"models.claude.effort", std::nullopt, "models.claude.effort"},
        {"clearedAt", QJsonValue(1772442000), "clearedAt"},
        {"permissions.mode", QJsonValue(2), "permissions.mode"},
        {"cleanup.bytes", QJsonValue(1.5), "cleanup.bytes"},
        {"cleanup.bytes", QJsonValue(1e30), "cleanup.bytes"},
        {"availableLogins.0.id", std::nullopt, "availableLogins[0].id"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Each row edits a fresh copy, because edited() leaves the fixture's value as it was. Rows
        // can't affect each other.
        EXPECT_EQ(decodeFailure<RunnerStatus>(edited(status, c.path, c.value)), c.failure);
    }
}

TEST(RunnerStatus, PartsThatAreWrittenRoundTrip)
{
    // Each row carries a pointer to the reencode() of its own type, so one loop can cover
    // different records. The byte count 9007199254740993 is 2^53 + 1, which a double can't hold:
    // passing it through one would give back ...992 and fail the row.
    const struct
    {
        const char *text;
        QJsonValue (*reencode)(const QJsonValue &);
    } cases[] = {
        {R"({"path":"/var/lib/talvid","bytes":9007199254740993,"lastRun":"2026-03-01T04:00:00Z"})",
         &reencode<RunnerStatus::Cleanup>},
        {R"({"path":"/var/lib/talvid","bytes":4294967296})", &reencode<RunnerStatus::Cleanup>},
        {R"({"clearedAt":"2026-03-02T09:00:00Z"})", &reencode<ClearedAt>},
        {R"({"version":"1.4.0","host":"h"})", &reencode<RunnerStatus::Runner>},
        {R"({"agent":"claude","id":"max"})", &reencode<RunnerStatus::AvailableLogin>},
        {R"({})", &reencode<RunnerStatus::Permissions>},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Both sides are parsed values, so spacing and the order of keys don't matter.
        EXPECT_EQ(c.reencode(json(c.text)), json(c.text));
    }
    // Unlike the empty Permissions above, ClearedAt has a required key.
    EXPECT_EQ(decodeFailure<ClearedAt>(json("{}")), "clearedAt");
}

TEST(StoppedJobs, ReadsTheJobsStrictly)
{
    const auto none = fromJson<StoppedJobs>(json(R"({"stopped":0,"jobs":[]})"));
    EXPECT_EQ(none.stopped, 0);
    EXPECT_TRUE(none.jobs.isEmpty());

    const QJsonObject job = fixture("job-required.json");
    QJsonObject answer{{QStringLiteral("stopped"), 1}, {QStringLiteral("jobs"), QJsonArray{job}}};
    EXPECT_EQ(fromJson<StoppedJobs>(answer).jobs.at(0).id, QStringLiteral("j-min"));
    // Replaces the list under the same key. The first job is the one that has just decoded, so the
    // error has to come from the second, whose status word isn't known. The count still says 1 for
    // two jobs, yet the status is what gets reported.
    answer.insert(QStringLiteral("jobs"), QJsonArray{job, edited(job, "status", QJsonValue(QStringLiteral("Done")))});
    EXPECT_EQ(decodeFailure<StoppedJobs>(answer), "jobs[1].status");
    EXPECT_EQ(decodeFailure<StoppedJobs>(json(R"({"jobs":[]})")), "stopped");
}

TEST(ModelSettings, RecordsRoundTripAndKeepAbsentApartFromEmpty)
{
    const QJsonObject data = fixture("api-status.json");
    const QJsonValue models = data.value(QLatin1StringView("models"));
    // Encoding has to give back the fixture's part exactly, so a key that the record didn't read
    // would show up as a difference.
    EXPECT_EQ(reencode<ModelSettings>(models), models);
    const QJsonValue options = data.value(QLatin1StringView("options"));
    EXPECT_EQ(reencode<ModelOptions>(options), options);
    const auto read = fromJson<ModelOptions>(options);
    // An empty list of efforts and a missing one are kept apart, as with the logins. Merging them
    // would also break the round trip above.
    EXPECT_EQ(read.claude.models[1].efforts, QList<QString>());
    EXPECT_EQ(read.codex.models[0].efforts, std::nullopt);
    EXPECT_FALSE(read.cursor.has_value());
    const QJsonValue jobSettings = data.value(QLatin1StringView("jobSettings"));
    EXPECT_EQ(reencode<JobSettings>(jobSettings), jobSettings);

    // A null Cursor choice is absent and is not written back.
    const QJsonValue withNull = edited(models, "cursor", QJsonValue());
    EXPECT_EQ(reencode<ModelSettings>(withNull), edited(models, "cursor", std::nullopt));
    // A key that the record doesn't know is dropped without an error, and nothing is written for
    // settings that are unset.
    EXPECT_EQ(reencode<JobSettings>(json(R"({"colour":"blue"})")), json("{}"));
}

TEST(ModelSettings, StrictFieldsFailTheRecord)
{
    const QJsonObject data = fixture("api-status.json");
    const QJsonValue models = data.value(QLatin1StringView("models"));
    const QJsonValue options = data.value(QLatin1StringView("options"));
    EXPECT_EQ(decodeFailure<ModelSettings>(edited(models, "codex", std::nullopt)), "codex");
    // The whole cursor choice may be missing or null, but once it is there its model is required,
    // and null doesn't count as one.
    EXPECT_EQ(decodeFailure<ModelSettings>(edited(models, "cursor.model", QJsonValue())), "cursor.model");
    EXPECT_EQ(decodeFailure<ModelSettings>(edited(models, "claude.complexEffort", QJsonValue(1))),
              "claude.complexEffort");
    EXPECT_EQ(decodeFailure<ModelOptions>(edited(options, "claude.models.1.name", std::nullopt)),
              "claude.models[1].name");
    EXPECT_EQ(decodeFailure<ModelOptions>(edited(options, "claude.efforts.0", QJsonValue(1))), "claude.efforts[0]");
    // Optional settings are still strict about type when present: the text "true" is no flag, and
    // 2.5 is no whole number.
    EXPECT_EQ(decodeFailure<JobSettings>(json(R"({"accountFailover":"true"})")), "accountFailover");
    EXPECT_EQ(decodeFailure<JobSettings>(json(R"({"maxRunning":2.5})")), "maxRunning");
}

} // namespace
} // namespace talvo
