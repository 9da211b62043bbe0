// Ids and file paths that could lead a request elsewhere: each id stays one segment of its
// own endpoint, and ids or paths that name a folder are refused before anything is sent.
#include "core/records/account.h"
#include "core/records/api/approval.h"
#include "core/records/api/bodies.h"
#include "core/records/api/memory.h"
#include "core/records/api/routine.h"
#include "core/records/api/signin.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/runner/runner.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerpath.h"
#include "endpointtesting.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::awaitTask;
using test::dropped;
using test::FakeRunner;

// One endpoint method that takes an id, with the target text expected on either side of that id.
// The test joins before, the escaped id and after, so stopJob with "a/b" must arrive as
// "/v1/jobs/a%2Fb/stop".
struct Place
{
    const char *name;
    // One signature for all rows: methods that return a value are wrapped in dropped() to give a
    // void task, and those that already return one are passed on as they are.
    std::function<QCoro::Task<void>(Runner, QString)> call;
    const char *before; // the target around the id
    const char *after;
};

// Crosses every place with every id through one FakeRunner. An id with a segment must add exactly
// one request with exactly that target; an id without one must add none.
TEST(EndpointPaths, TraversalIdsNeverReachAnotherPath)
{
    const Place places[] = {
        {"stopJob", [](Runner r, QString id) { return dropped(r.stopJob(id)); }, "/v1/jobs/", "/stop"},
        {"deleteJob", [](Runner r, QString id) { return r.deleteJob(id); }, "/v1/jobs/", ""},
        {"messageJob",
         [](Runner r, QString id) {
             return dropped(r.messageJob(id, {u"hi"_s, {}, {}}));
         },
         "/v1/jobs/", "/messages"},
        {"reserveAccount", [](Runner r, QString id) { return dropped(r.reserveAccount(id, true)); }, "/v1/accounts/",
         "/reserve"},
        {"accountSignIn", [](Runner r, QString id) { return dropped(r.accountSignIn(id)); }, "/v1/accounts/",
         "/sign-in"},
        {"removeAccount", [](Runner r, QString id) { return r.removeAccount(id); }, "/v1/accounts/", ""},
        {"startGitHubWork", [](Runner r, QString id) { return dropped(r.startGitHubWork(id)); }, "/v1/github/work/",
         "/start"},
        {"answerInbox", [](Runner r, QString id) { return dropped(r.answerInbox(id, u"Confirm"_s, Approval())); },
         "/v1/inbox/", "/answer"},
        {"removeConnection", [](Runner r, QString id) { return r.removeConnection(id, Approval()); },
         "/v1/connections/", ""},
        {"macCheckBundle", [](Runner r, QString id) { return dropped(r.macCheckBundle(id)); }, "/v1/checks/",
         "/bundle"},
        {"rememberSuggestion", [](Runner r, QString id) { return dropped(r.rememberSuggestion(id)); },
         "/v1/memory/suggestions/", "/remember"},
        {"setRoutineEnabled", [](Runner r, QString id) { return dropped(r.setRoutineEnabled(id, true)); },
         "/v1/routines/", ""},
        {"artifact", [](Runner r, QString id) { return dropped(r.artifact(id)); }, "/v1/artifacts/", ""},
        {"artifactFile", [](Runner r, QString id) { return dropped(r.artifactFile(id, 1, u"index.html"_s)); },
         "/v1/artifacts/", "/1/index.html"},
    };
    // "%2E%2E" is escaped once more, to "%252E%252E", so decoding it once gives back the literal
    // text and not "..". A lone ".." or "." would be resolved as a folder step, and an empty id
    // would leave the target naming the collection, so these have no escaped form and are refused.
    const struct
    {
        QString id;
        const char *segment; // nullptr: refused
    } ids[] = {
        {u"a/b"_s, "a%2Fb"}, {u"x?y"_s, "x%3Fy"}, {u"#"_s, "%23"},      {u"%2E%2E"_s, "%252E%252E"},
        {u".."_s, nullptr},  {u"."_s, nullptr},   {QString(), nullptr},
    };

    FakeRunner fake; // answers 404 to everything: only what was sent matters here
    for (const Place &place : places) {
        for (const auto &c : ids) {
            SCOPED_TRACE(testing::Message() << place.name << " " << c.id.toStdString());
            // The fake is shared by the whole table, so each case is judged by how much the count
            // grows, not by the total.
            const qsizetype before = fake.requests().size();
            try {
                awaitTask(place.call(fake.runner(), c.id));
            } catch (const RunnerError &error) {
                // A refusal comes before any answer exists, so its error must carry no HTTP
                // status. For an id that was sent, an error is just the result of the fake's 404
                // and is let through.
                if (!c.segment) {
                    EXPECT_FALSE(error.status().has_value()) << error.what();
                }
            }
            // The unchanged count is what shows that nothing was sent. The checks below must be
            // skipped, since the last recorded request would belong to an earlier case.
            if (!c.segment) {
                EXPECT_EQ(fake.requests().size(), before);
                continue;
            }
            // An assertion that ends the test, because constLast() needs an entry and would
            // otherwise show an older request.
            ASSERT_EQ(fake.requests().size(), before + 1);
            EXPECT_EQ(fake.requests().constLast().target,
                      QByteArray(place.before) + c.segment + QByteArray(place.after));
        }
    }
}

// A file path keeps its slashes as separators. Empty and "." pieces vanish, each remaining piece
// is escaped by itself, and a ".." piece refuses the whole path, even after a real folder.
TEST(EndpointPaths, ArtifactFilePathsStayInsideTheirVersion)
{
    // "//css//site.css/" shrinks to "css/site.css", and "/" leaves no pieces, so that target ends
    // at the version with no trailing slash. "..." is an ordinary name and is kept.
    const struct
    {
        QString path;
        const char *target; // nullptr: refused
    } cases[] = {
        {u"docs/./guide 1.html"_s, "/v1/artifacts/a1/3/docs/guide%201.html"},
        {u"//css//site.css/"_s, "/v1/artifacts/a1/3/css/site.css"},
        {u"50%"_s, "/v1/artifacts/a1/3/50%25"},
        {u"q?x#y"_s, "/v1/artifacts/a1/3/q%3Fx%23y"},
        {u"..."_s, "/v1/artifacts/a1/3/..."},
        {u"/"_s, "/v1/artifacts/a1/3"},
        {u"../4/secret"_s, nullptr},
        {u"docs/../../../v1/stop-all"_s, nullptr},
        {u".."_s, nullptr},
    };
    FakeRunner fake;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const qsizetype before = fake.requests().size();
        // Called on the spot so that the answer can be const; a refused path yields an empty
        // answer, which is not looked at.
        const RunnerAnswer answer = [&] {
            try {
                return awaitTask(fake.runner().artifactFile(u"a1"_s, 3, c.path));
            } catch (const RunnerError &error) {
                // Only the refused rows may throw. artifactFile hands the fake's 404 back as an
                // answer, so an error for a path that should be sent is a failure.
                EXPECT_EQ(c.target, nullptr) << error.what();
                return RunnerAnswer();
            }
        }();
        if (!c.target) {
            EXPECT_EQ(fake.requests().size(), before);
            continue;
        }
        EXPECT_EQ(answer.response.status, 404);
        EXPECT_EQ(fake.requests().constLast().target, QByteArray(c.target));
    }
}

// These characters are invisible or look like dots. If a layer dropped U+FEFF, or folded U+2024 or
// U+FF0E to ".", the text would turn into ".." or nothing after the check for those had passed.
// Each must therefore arrive as its escaped UTF-8 bytes.
TEST(EndpointPaths, CharactersTheUrlLayerMightDropOrFoldStayInTheirSegment)
{
    const struct
    {
        QString text;
        const char *segment; // as an id and as a piece of a file path
        const char *alphanumeric; // as an alphanumeric id
    } cases[] = {
        {u"..\uFEFF"_s, "..%EF%BB%BF", "%2E%2E%EF%BB%BF"},
        {u"\uFEFF.."_s, "%EF%BB%BF..", "%EF%BB%BF%2E%2E"},
        {u".\uFEFF."_s, ".%EF%BB%BF.", "%2E%EF%BB%BF%2E"},
        {u"\uFEFF"_s, "%EF%BB%BF", "%EF%BB%BF"},
        {u"..\u200B"_s, "..%E2%80%8B", "%2E%2E%E2%80%8B"},
        {u".\u00AD."_s, ".%C2%AD.", "%2E%C2%AD%2E"},
        {u"\u2024\u2024"_s, "%E2%80%A4%E2%80%A4", "%E2%80%A4%E2%80%A4"},
        {u"\uFF0E\uFF0E"_s, "%EF%BC%8E%EF%BC%8E", "%EF%BC%8E%EF%BC%8E"},
        {u"%2e%2e"_s, "%252e%252e", "%252e%252e"},
        {u"\U0001F600"_s, "%F0%9F%98%80", "%F0%9F%98%80"},
    };
    FakeRunner fake;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.segment);
        // The expected text is filled in with a single arg() call. A second one chained to it
        // would read escapes such as "%25" in the segment as place markers.
        EXPECT_EQ(RunnerPath("v1/jobs").id(c.text).words("stop").encodedPath(),
                  QStringLiteral("v1/jobs/%1/stop").arg(QLatin1StringView(c.segment)));
        EXPECT_EQ(RunnerPath("v1/jobs").alphanumericId(c.text).encodedPath(),
                  QStringLiteral("v1/jobs/%1").arg(QLatin1StringView(c.alphanumeric)));
        // The added "/x" shows that the text stays a piece of its own and that the separator after
        // it survives.
        EXPECT_EQ(RunnerPath("v1/artifacts").filePath(c.text + u"/x"_s).encodedPath(),
                  QStringLiteral("v1/artifacts/%1/x").arg(QLatin1StringView(c.segment)));

        // And so it reaches the runner: one segment of its own endpoint.
        const qsizetype before = fake.requests().size();
        // The checks above cover only the path builder; this sends the same text through the URL
        // and HTTP layers too.
        try {
            awaitTask(dropped(fake.runner().stopJob(c.text)));
        } catch (const RunnerError &) {
            // the fake answers 404
        }
        ASSERT_EQ(fake.requests().size(), before + 1);
        EXPECT_EQ(fake.requests().constLast().target, "/v1/jobs/" + QByteArray(c.segment) + "/stop");
    }
}

} // namespace
} // namespace talvo
