/*
 * Checks RunnerRoutine records: a strict decode and round trip of the fixture, which routines
 * count as upcoming and in what order, and the status line with its repository name. The decoding
 * cases change one path of the fixture and compare the key path of the failure. The other tests
 * build routines in code and set just the fields they need.
 */
#include "core/records/api/routine.h"
#include "core/records/api/runnerphrases.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

// Reads the file again on each call, so an edited copy can't affect a later case. If the file is
// missing, fixture() records the failure and this returns an undefined value.
QJsonValue routines() { return fixture("api-routines.json").value(QLatin1StringView("routines")); }

TEST(Routines, RoundTripAndStrictness)
{
    EXPECT_EQ(reencode<QList<RunnerRoutine>>(routines()), routines());
    const QJsonValue mark = fixture("api-routines.json").value(QLatin1StringView("mark"));
    EXPECT_EQ(reencode<RoutineMark>(mark), mark);

    const auto read = fromJson<QList<RunnerRoutine>>(routines());
    // A count of 0 and no count at all are different values, and the decoder must keep them apart.
    EXPECT_EQ(read[0].failuresInARow, 0);
    EXPECT_EQ(read[1].failuresInARow, std::nullopt);
    EXPECT_EQ(read[1].lastRun->ended, std::nullopt);
    // Null reads as absent for lastRun, while the required enabled fails on null in the table
    // below.
    EXPECT_EQ(fromJson<QList<RunnerRoutine>>(edited(routines(), "1.lastRun", QJsonValue()))[1].lastRun, std::nullopt);

    const struct
    {
        // Here a list index is a plain step, as in 0.enabled, while the decoder reports it in
        // brackets, as in [0].enabled.
        const char *path;
        // QJsonValue() is a JSON null and so a value, unlike std::nullopt. The nextRun rows show
        // that a date with a fraction of a second, one without a zone and a plain number are each
        // refused.
        std::optional<QJsonValue> value;
        const char *failure;
    } cases[] = {
        {"0.enabled", std::nullopt, "[0].enabled"},
        {"0.enabled", QJsonValue(), "[0].enabled"},
        {"0.nextRun", QJsonValue(QStringLiteral("2026-03-03T08:00:00.5Z")), "[0].nextRun"},
        {"0.nextRun", QJsonValue(QStringLiteral("2026-03-03T08:00:00")), "[0].nextRun"},
        {"0.nextRun", QJsonValue(1772524800), "[0].nextRun"},
        {"0.lastRun.outcome", std::nullopt, "[0].lastRun.outcome"},
        {"1.lastRun.catchUp", QJsonValue(QStringLiteral("no")), "[1].lastRun.catchUp"},
        {"1.zone", QJsonValue(1), "[1].zone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(decodeFailure<QList<RunnerRoutine>>(edited(routines(), c.path, c.value)), c.failure);
    }
}

TEST(Routines, UpcomingAreEnabledAndDatedEarliestFirst)
{
    auto routine = [](const char *id, bool enabled, std::optional<QDateTime> next) {
        RunnerRoutine r;
        r.id = QString::fromLatin1(id);
        r.enabled = enabled;
        r.nextRun = next;
        return r;
    };
    // "paused" is disabled and "undated" has no next run, so both drop out. "early" is listed last
    // and has the latest hour, 23, but its date is a day before the others, so it comes first. B
    // and C tie at 9:00 and must stay in that order.
    const QList<RunnerRoutine> listed = {
        routine("ten", true, utc(2026, 3, 3, 10)), routine("paused", false, utc(2026, 3, 3, 8)),
        routine("B", true, utc(2026, 3, 3, 9)),    routine("undated", true, std::nullopt),
        routine("C", true, utc(2026, 3, 3, 9)),    routine("early", true, utc(2026, 3, 2, 23)),
    };
    QStringList order;
    for (const RunnerRoutine &r : upcomingRoutines(listed))
        order << r.id;
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("early"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("ten")}));
}

TEST(Routines, StatusLineAndRepositoryName)
{
    const QDateTime now = utc(2026, 3, 2, 12);
    const QDateTime next = utc(2026, 3, 3, 9);
    // Takes the day's wording from dayPhrase, so this test covers how the parts are joined and not
    // how a day is phrased.
    const QString nextPart = QStringLiteral("Next ") + dayPhrase(next, now);
    auto routine = [&](bool enabled, std::optional<QDateTime> nextRun, const char *outcome, const char *ended) {
        RunnerRoutine r;
        r.when = QStringLiteral("Weekdays 9:00");
        // The trailing slash must not leave the name empty: the line shows web.
        r.repo = QStringLiteral("acme/web/");
        r.enabled = enabled;
        r.nextRun = nextRun;
        if (outcome) {
            r.lastRun = RunnerRoutine::Run{next, next, QString::fromUtf8(outcome)};
            // Without an end a started run reads "Running now", so ended is set only for rows that
            // name one.
            if (ended)
                r.lastRun->ended = QString::fromUtf8(ended);
        }
        return r;
    };
    const QString head = QStringLiteral("Weekdays 9:00 \u00b7 web \u00b7 ");
    const struct
    {
        const char *name;
        // "Paused" appears both for a disabled routine with a next run and for an enabled one
        // without. The outcome is matched by case, so "Started" is unknown and reads "couldn't
        // start". For "missed" the end is ignored, even though that row gives one.
        RunnerRoutine routine;
        // An unfamiliar end is quoted as it stands. Its %1 must come through intact, which would
        // fail if the text were passed through a further QString::arg call.
        QString expected;
    } cases[] = {
        {"no last run", routine(true, next, nullptr, nullptr), head + nextPart},
        {"enabled without a next run", routine(true, std::nullopt, nullptr, nullptr), head + QStringLiteral("Paused")},
        {"disabled with a next run", routine(false, next, "skipped", nullptr),
         head + QStringLiteral("Paused \u00b7 Last run skipped")},
        {"running", routine(true, next, "started", nullptr), head + nextPart + QStringLiteral(" \u00b7 Running now")},
        {"done", routine(true, next, "started", "done"), head + nextPart + QStringLiteral(" \u00b7 Last run done")},
        {"failed", routine(true, next, "started", "failed"),
         head + nextPart + QStringLiteral(" \u00b7 Last run failed")},
        {"ended otherwise", routine(true, next, "started", "cut short %1"),
         head + nextPart + QStringLiteral(" \u00b7 Last run cut short %1")},
        {"missed", routine(true, next, "missed", "done"), head + nextPart + QStringLiteral(" \u00b7 Missed a run")},
        {"capital Started", routine(true, next, "Started", nullptr),
         head + nextPart + QStringLiteral(" \u00b7 Last run couldn't start")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.routine.lastRunText(now), c.expected);
    }

    const struct
    {
        // The name is the last part between slashes that isn't empty. If there is none, as with
        // "//" or an empty text, the whole value comes back unchanged.
        const char *repo;
        const char *name;
    } repos[] = {{"acme/web", "web"}, {"acme/web/", "web"}, {"web", "web"}, {"//", "//"}, {"", ""}};
    for (const auto &r : repos) {
        RunnerRoutine routine;
        routine.repo = QString::fromUtf8(r.repo);
        EXPECT_EQ(routine.repoName(), QString::fromUtf8(r.name)) << r.repo;
    }
}

} // namespace
} // namespace talvo
