/*
 * Checks how conversation turns and desk steps cross between C++ values and JSON. Turns are read
 * with fromJson and written with encodeJson, and a bad key must surface as a DecodeError that
 * carries its path. Desk steps are only written here, and compared with the complete expected
 * object.
 */
#include "core/records/turn.h"
#include "core/records/deskstep.h"

#include "enginefixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;

TEST(Turn, FixtureRoundTripsUnchanged)
{
    const QJsonValue fixture = test::readRecordFixture("conversation-turns.json");
    const auto turns = fromJson<QList<Turn>>(fixture);
    // ASSERT ends the test on a wrong size, so the indexing below cannot run past the list.
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[0].who, Turn::Who::user);
    EXPECT_EQ(turns[0].voice, true);
    EXPECT_FALSE(turns[0].jobs.has_value());
    EXPECT_EQ(turns[1].who, Turn::Who::talvo);
    EXPECT_EQ(turns[1].date, QDateTime(QDate(2026, 3, 1), QTime(9, 30, 4), Qt::UTC));
    // The third turn has a job list that is present but empty, unlike the first, which has none.
    // Re-encoding must keep that difference to equal the fixture.
    EXPECT_EQ(turns[2].jobs, QList<QString>());
    EXPECT_EQ(encodeJson(turns), fixture);
}

TEST(Turn, AbsentAndEmptyJobListsStayApart)
{
    Turn withoutJobs;
    withoutJobs.text = QStringLiteral("hi");
    // Copying carries over the generated id and date, so the job list is the only thing that can
    // make the two turns unequal.
    Turn withNoJobs = withoutJobs;
    withNoJobs.jobs = QList<QString>();
    EXPECT_NE(withoutJobs, withNoJobs);
    EXPECT_FALSE(encodeJson(withoutJobs).toObject().contains(QStringLiteral("jobs")));
    EXPECT_EQ(encodeJson(withNoJobs).toObject().value(QStringLiteral("jobs")), QJsonArray());
}

TEST(Turn, AFreshTurnHasItsOwnLowerCaseId)
{
    const Turn first;
    const Turn second;
    // The pattern rejects upper-case digits and the braces that QUuid::toString adds by default.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(form.match(first.id).hasMatch()) << first.id.toStdString();
    EXPECT_NE(first.id, second.id);
    // The date is taken from the clock at construction, so a few seconds of slack are allowed.
    EXPECT_LE(qAbs(first.date.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

TEST(Turn, StrictKeysFailTheTurn)
{
    // Each row breaks one key, and the path must name it, down to the index in "jobs[0]". Names
    // compare exactly, so "User" fails, and so does a date with fractional seconds.
    const struct
    {
        const char *text;
        const char *path;
    } cases[] = {
        {R"({"date":"2026-03-01T09:30:00Z","who":"user","text":"t"})", "id"},
        {R"({"id":"i","who":"user","text":"t"})", "date"},
        {R"({"id":"i","date":"2026-03-01T09:30:00Z","text":"t"})", "who"},
        {R"({"id":"i","date":"2026-03-01T09:30:00Z","who":"user"})", "text"},
        {R"({"id":"i","date":"2026-03-01T09:30:00Z","who":"assistant","text":"t"})", "who"},
        {R"({"id":"i","date":"2026-03-01T09:30:00Z","who":"User","text":"t"})", "who"},
        {R"({"id":"i","date":"2026-03-01T09:30:00.250Z","who":"user","text":"t"})", "date"},
        {R"({"id":"i","date":"2026-03-01T09:30:00Z","who":"user","text":"t","jobs":[7]})", "jobs[0]"},
        {R"({"id":"i","date":"2026-03-01T09:30:00Z","who":"user","text":"t","voice":"yes"})", "voice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            fromJson<Turn>(json(c.text));
            // Reached only if decoding did not throw; without it a wrongly accepted turn would
            // pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath(), QLatin1StringView(c.path));
        }
    }
}

TEST(DeskStep, WritesAllSixKeysWithRawValues)
{
    // The enum names differ from the written words: askUser becomes "ask_user". Comparing whole
    // objects also catches an extra or missing key.
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30, 2), Qt::UTC);
    const struct
    {
        Plan::Action action;
        DeskStep::State state;
        const char *expected;
    } cases[] = {
        {Plan::Action::askUser, DeskStep::State::running,
         R"({"turn":"t1","index":2,"action":"ask_user","text":"Asking which repo","state":"running",
             "at":"2026-03-01T09:30:02Z"})"},
        {Plan::Action::answerPermission, DeskStep::State::done,
         R"({"turn":"t1","index":2,"action":"answer_permission","text":"Asking which repo","state":"done",
             "at":"2026-03-01T09:30:02Z"})"},
        {Plan::Action::dispatch, DeskStep::State::failed,
         R"({"turn":"t1","index":2,"action":"dispatch","text":"Asking which repo","state":"failed",
             "at":"2026-03-01T09:30:02Z"})"},
    };
    for (const auto &c : cases) {
        const DeskStep step{QStringLiteral("t1"), 2, c.action, QStringLiteral("Asking which repo"), c.state, at};
        EXPECT_EQ(encodeJson(step), json(c.expected));
    }
}

} // namespace
} // namespace talvo
