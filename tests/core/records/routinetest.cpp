#include "core/records/api/routine.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

QJsonValue routines()
{
    return fixture("api-routines.json").value(QLatin1StringView("routines"));
}

TEST(Routines, RoundTripAndStrictness)
{
    EXPECT_EQ(reencode<QList<RunnerRoutine>>(routines()), routines());
    const QJsonValue mark = fixture("api-routines.json").value(QLatin1StringView("mark"));
    EXPECT_EQ(reencode<RoutineMark>(mark), mark);

    const auto read = fromJson<QList<RunnerRoutine>>(routines());
    EXPECT_EQ(read[0].failuresInARow, 0);
    EXPECT_EQ(read[1].failuresInARow, std::nullopt);
    EXPECT_EQ(read[1].lastRun->ended, std::nullopt);
    EXPECT_EQ(fromJson<QList<RunnerRoutine>>(edited(routines(), "1.lastRun", QJsonValue()))[1].lastRun, std::nullopt);

    const struct
    {
        const char *path;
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
    const QList<RunnerRoutine> listed = {
        routine("ten", true, utc(2026, 3, 3, 10)),  routine("paused", false, utc(2026, 3, 3, 8)),
        routine("B", true, utc(2026, 3, 3, 9)),      routine("undated", true, std::nullopt),
        routine("C", true, utc(2026, 3, 3, 9)),      routine("early", true, utc(2026, 3, 2, 23)),
    };
    QStringList order;
    for (const RunnerRoutine &r : upcomingRoutines(listed))
        order << r.id;
    EXPECT_EQ(order, (QStringList{QStringLiteral("early"), QStringLiteral("B"), QStringLiteral("C"),
                                  QStringLiteral("ten")}));
}

} // namespace
} // namespace talvo
