// What the endpoints make of the runner's answers: nothing on 404 and on null where a read
// allows it, decoding errors never turned into nothing, the field each small answer gives,
// and the fixed sentences.
#include "core/records/account.h"
#include "core/records/api/approval.h"
#include "core/records/api/connections.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/memory.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/research.h"
#include "core/records/api/routine.h"
#include "core/records/api/runnerturn.h"
#include "core/records/api/signin.h"
#include "core/records/api/status.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/runner/runner.h"
#include "core/runner/runnererror.h"
#include "endpointtesting.h"
#include "fakerelay.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using test::recordBytes;

// Short descriptions of what an endpoint gave, so that a table can say what it expects.
std::string describe(const QByteArray &bytes) { return "bytes " + bytes.toStdString(); }
// Being plain functions, these overloads win over the template for T on an exact match, so text,
// addresses and checks show their contents instead of the bare word "value".
std::string describe(const QString &text) { return "text " + text.toStdString(); }
std::string describe(const QUrl &url) { return "url " + url.toString().toStdString(); }
std::string describe(const MacCheck &check) { return "check " + check.id.toStdString(); }
// A missing status prints as 0, so an answer of 404 with the body "missing" reads "answer 404
// missing".
std::string describe(const RunnerAnswer &answer)
{
    return "answer " + std::to_string(answer.response.status.value_or(0)) + " " + answer.body.toStdString();
}
// Keeps three cases apart: no extras at all gives "no extras", extras without a mode give "-", and
// otherwise the mode itself is shown, as in "job j-min mode plan".
std::string describe(const std::pair<Job, std::optional<RunnerJobExtras>> &job)
{
    return "job " + job.first.id.toStdString() + " mode "
        + (job.second ? job.second->mode.value_or(u"-"_s) : u"no extras"_s).toStdString();
}
// Catches the types that have no description of their own. A row that expects "value" therefore
// proves only that the answer was decoded, not what its fields hold.
template<class T>
std::string describe(const T &)
{
    return "value";
}
// Gives the size alone. An empty list reads "list of 0", which a table can tell from "nothing".
template<class T>
std::string describe(const QList<T> &list)
{
    return "list of " + std::to_string(list.size());
}
// Unwraps one level and describes what is inside, so an optional that holds empty bytes gives
// "bytes " and not "nothing". The overloads for Qt types must stay declared above this template:
// those types live outside this namespace, so a later overload would not be found when the
// template is instantiated.
template<class T>
std::string describe(const std::optional<T> &value)
{
    return value ? describe(*value) : "nothing";
}

// Turns the end of a call, whether a result or one of three kinds of exception, into one string
// that a table can compare. The task is taken by value, so this coroutine owns it while waiting.
// An exception of another kind is not caught here and comes out of the returned task.
template<class T>
QCoro::Task<std::string> outcome(QCoro::Task<T> task)
{
    try {
        // A void task has no result to pass to describe, so the choice is made at compile time and
        // the other branch is never instantiated for it.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return "done";
        } else {
            co_return describe(co_await std::move(task));
        }
    } catch (const RunnerError &error) {
        // A dash stands for an error without a status, which keeps the runner's refusals apart
        // from answers that the client itself found unusable, such as "error -: The runner's
        // answer couldn't be read."
        co_return "error " + (error.status() ? std::to_string(*error.status()) : std::string("-")) + ": "
            + error.message().toStdString();
    } catch (const DecodeError &) {
        // The details of the decoding error are dropped, so the tables fix the kind of failure and
        // not its wording.
        co_return "decode error";
    } catch (const RunnerTransportError &error) {
        // Transport failures carry no status. Their own prefix keeps them from being mistaken for
        // something the runner answered.
        co_return "transport: " + error.sentence().toStdString();
    }
}

using Call = std::function<QCoro::Task<std::string>(Runner)>;

// One row: the call to make, the answer waiting for it, and the string outcome() must give. The
// same shape serves both table tests.
struct Answered
{
    const char *name;
    // Takes the runner as an argument, so the table can be built before a fake runner exists.
    Call call;
    // Also compared with the target of the recorded request, so it must hold the exact path and
    // query, with the parameters in the order the endpoint writes them.
    const char *target; // the route of the answer, for GET unless `method` says otherwise
    FakeAnswer answer;
    std::string expected;
    // Stands last because it has a default: rows for GET can leave it out, and rows for POST or
    // DELETE add it after the expected string.
    const char *method = "GET";
};

FakeAnswer json(int status, const char *body) { return FakeAnswer::json(status, body); }

// Separates three groups of reads: those that give nothing on a 404, those that give an empty
// list, and those that let the 404 through as an error. A body that can't be decoded is an error
// in each group, so a changed answer format doesn't pass for missing data.
TEST(EndpointAnswers, NothingOn404AndNullVersusDecodingErrors)
{
    // Calls used by several rows get a name here; the others are written inside their row.
    const Call gitHubLogin = [](Runner r) { return outcome(r.gitHubLogin()); };
    const Call memory = [](Runner r) { return outcome(r.memory()); };
    const Call artifact = [](Runner r) { return outcome(r.artifact(u"a1"_s)); };
    const Call plugins = [](Runner r) { return outcome(r.plugins()); };
    const Call sharingMacs = [](Runner r) { return outcome(r.sharingMacs()); };
    // Without a turn to start before, a 404 counts as a conversation that has no turns yet, and
    // the call gives an empty list.
    const Call newestTurns = [](Runner r) { return outcome(r.conversationTurns(50, u"c1"_s, std::nullopt)); };
    // The same endpoint with "t9" as its last argument adds before=t9 to the query. Here a 404
    // stays an error, so paging back in a conversation that isn't there is not reported as
    // reaching its beginning.
    const Call olderTurns = [](Runner r) { return outcome(r.conversationTurns(50, u"c1"_s, u"t9"_s)); };
    // The inbox comes back as undecoded bytes. That is why a 200 with an empty body gives "bytes "
    // here, while the same answer is a decoding error for artifact.
    const Call inbox = [](Runner r) { return outcome(r.inbox(u"open"_s)); };

    // White space around null is allowed, as the memory row with " null " shows. Null is accepted
    // only by some reads: grants gives nothing for it, while sharingMacs, which turns a 404 into
    // an empty list, reports a decoding error. One bad entry fails a whole list instead of being
    // left out.
    const Answered cases[] = {
        {"gitHubLogin 404 with the runner's words", gitHubLogin, "/v1/github", json(404, R"({"error":"No GitHub."})"),
         "nothing"},
        {"gitHubLogin 404 without a body", gitHubLogin, "/v1/github", FakeAnswer(404), "nothing"},
        {"gitHubLogin null", gitHubLogin, "/v1/github", json(200, "null"), "nothing"},
        {"gitHubLogin missing key", gitHubLogin, "/v1/github", json(200, R"({"gh":true})"), "decode error"},
        {"gitHubLogin 500", gitHubLogin, "/v1/github", FakeAnswer(500, "<html>oops</html>"),
         "error 500: The runner answered 500."},
        {"memory 404", memory, "/v1/memory", json(404, R"({"error":"Not here."})"), "nothing"},
        {"memory null", memory, "/v1/memory", json(200, " null "), "nothing"},
        {"memory without suggestions", memory, "/v1/memory", json(200, R"({"memories":[]})"), "decode error"},
        {"memory 500", memory, "/v1/memory", json(500, R"({"error":"Disk full."})"), "error 500: Disk full."},
        {"artifact 404", artifact, "/v1/artifacts/a1", json(404, R"({"error":"Gone."})"), "nothing"},
        {"artifact null", artifact, "/v1/artifacts/a1", json(200, "null"), "nothing"},
        {"artifact empty body", artifact, "/v1/artifacts/a1", FakeAnswer(200), "decode error"},
        {"artifact 500", artifact, "/v1/artifacts/a1", FakeAnswer(500), "error 500: The runner answered 500."},
        {"plugins 404", plugins, "/v1/talvid/plugins", FakeAnswer(404), "nothing"},
        {"plugins empty", plugins, "/v1/talvid/plugins", json(200, "[]"), "list of 0"},
        {"plugins one bad", plugins, "/v1/talvid/plugins",
         json(200, R"([{"id":"p","name":"P","kinds":[],"state":"ready"}])"), "decode error"},
        {"plugins 401", plugins, "/v1/talvid/plugins", FakeAnswer(401),
         "error 401: The runner didn't let this device in."},
        {"connections, one without secret", [](Runner r) { return outcome(r.connections()); }, "/v1/connections",
         json(200, "[" + recordBytes("api-runner-things.json", "connection") + R"(,{"name":"x","secretSaved":true}])"),
         "decode error"},
        {"sharingMac 404", [](Runner r) { return outcome(r.sharingMac()); }, "/v1/talvid/sharing/mac", FakeAnswer(404),
         "nothing"},
        {"shares 404", [](Runner r) { return outcome(r.shares()); }, "/v1/talvid/sharing/shared", FakeAnswer(404),
         "nothing"},
        {"grants null", [](Runner r) { return outcome(r.grants()); }, "/v1/talvid/sharing/grants", json(200, "null"),
         "nothing"},
        {"grants 500", [](Runner r) { return outcome(r.grants()); }, "/v1/talvid/sharing/grants", FakeAnswer(500),
         "error 500: The runner answered 500."},
        {"routines null", [](Runner r) { return outcome(r.routines()); }, "/v1/routines", json(200, "null"), "nothing"},
        {"routines empty", [](Runner r) { return outcome(r.routines()); }, "/v1/routines", json(200, "[]"),
         "list of 0"},
        {"gitHubWork 404", [](Runner r) { return outcome(r.gitHubWork()); }, "/v1/github/work", FakeAnswer(404),
         "nothing"},
        {"inbox 404", inbox, "/v1/inbox", FakeAnswer(404), "nothing"},
        {"inbox empty body", inbox, "/v1/inbox", FakeAnswer(200), "bytes "},
        {"inbox 500", inbox, "/v1/inbox", FakeAnswer(500, "<html/>"), "error 500: The runner answered 500."},
        {"conversations 404", [](Runner r) { return outcome(r.conversations(200, std::nullopt)); },
         "/v1/conversations?limit=200", FakeAnswer(404), "nothing"},
        {"sharingMacs 404", sharingMacs, "/v1/talvid/sharing/macs", FakeAnswer(404), "list of 0"},
        {"sharingMacs null", sharingMacs, "/v1/talvid/sharing/macs", json(200, "null"), "decode error"},
        {"newest turns 404", newestTurns, "/v1/conversation?limit=50&id=c1", json(404, R"({"error":"No such."})"),
         "list of 0"},
        {"newest turns, one bad", newestTurns, "/v1/conversation?limit=50&id=c1", json(200, R"([{"id":"t1"}])"),
         "decode error"},
        {"older turns 404", olderTurns, "/v1/conversation?limit=50&id=c1&before=t9",
         json(404, R"({"error":"No such."})"), "error 404: No such."},

        // No nothing-on-404 rule: the 404 reaches the caller.
        {"job 404", [](Runner r) { return outcome(r.job(u"j1"_s)); }, "/v1/jobs/j1", FakeAnswer(404),
         "error 404: The runner answered 404."},
        {"jobSettings 404", [](Runner r) { return outcome(r.jobSettings()); }, "/v1/settings/jobs", FakeAnswer(404),
         "error 404: The runner answered 404."},
        {"report 404", [](Runner r) { return outcome(r.report(u"j1"_s)); }, "/v1/jobs/j1/report",
         json(404, R"({"error":"No report yet."})"), "error 404: No report yet."},
        {"rememberSuggestion 404", [](Runner r) { return outcome(r.rememberSuggestion(u"s1"_s)); },
         "/v1/memory/suggestions/s1/remember", FakeAnswer(404), "error 404: The runner answered 404.", "POST"},
        {"stopAll empty body", [](Runner r) { return outcome(r.stopAll()); }, "/v1/stop-all", FakeAnswer(200),
         "decode error", "POST"},
        {"status 401", [](Runner r) { return outcome(r.status()); }, "/v1/status", json(401, R"({"error":"Who?"})"),
         "error 401: Who?"},
    };
    // One fake runner serves all the rows. Several rows share a route, so each relies on its own
    // on() call taking the place of the answer set by an earlier row.
    FakeRunner fake;
    for (const Answered &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to be in place before the call is made in the next statement.
        fake.on(c.method, c.target, c.answer);
        // Expectations that don't stop the test let the remaining rows run after a mismatch, and
        // the trace above names the row.
        EXPECT_EQ(awaitTask(c.call(fake.runner())), c.expected);
        // Checks what was really asked for. For older turns this is
        // "/v1/conversation?limit=50&id=c1&before=t9", so a lost or reordered parameter fails even
        // if the result is right. The newest request is the one this row made.
        EXPECT_EQ(fake.requests().constLast().target, QByteArray(c.target));
    }
}

// Covers how strict each endpoint is about a successful answer: which key it needs, whether it
// reads the body at all, and what it makes of an answer without the expected part.
TEST(EndpointAnswers, WhatEachAnswerGives)
{
    // Cut out of the full job record, so the check rows use the same shape that a job carries. The
    // rows wrap it as {"check": ...} and expect its id, k3m9x2q7.
    const QByteArray macCheck = serializeJson(parseJson(recordBytes("job-full.json")).toObject().value(u"macCheck"_s));
    QByteArray jobWithMode = recordBytes("job-required.json");
    // This works on the text of the record and depends on its exact spacing. If the record is
    // reformatted, nothing is replaced, the job has no mode, and the first row fails because it
    // expects "mode plan".
    jobWithMode.replace("\"id\": \"j-min\",", "\"id\": \"j-min\", \"mode\": \"plan\",");
    // The two flags choose the kinds asked for: with true and false the query holds kinds=merge
    // and no second kind.
    const Call nextCheck = [](Runner r) { return outcome(r.nextMacCheck(u"Studio"_s, true, false)); };
    const char *nextCheckTarget = "/v1/checks/next?mac=Studio&kinds=merge";

    // For removeDevice the key "revoked" must be there but its value is not compared, so
    // "anything" passes and {} does not. removeWatch needs a body and fails on a 204, while
    // deleteMemory accepts one. A next check that is null or absent means there is none, but
    // posting a result must return a check. The bundle row gives explicit lengths because its
    // bytes contain a zero: 6 bytes of bundle, and 12 with the prefix "bytes ".
    const Answered cases[] = {
        {"job with its extras", [](Runner r) { return outcome(r.job(u"j-min"_s)); }, "/v1/jobs/j-min",
         json(200, jobWithMode), "job j-min mode plan"},
        {"publishState", [](Runner r) { return outcome(r.publishState(u"j1"_s)); }, "/v1/jobs/j1/publish",
         json(200, R"({"action":"Publish j1 to brindle/talvo."})"), "text Publish j1 to brindle/talvo."},
        {"publishState without action", [](Runner r) { return outcome(r.publishState(u"j1"_s)); },
         "/v1/jobs/j1/publish", json(200, "{}"), "decode error"},
        {"publishJob", [](Runner r) { return outcome(r.publishJob(u"j1"_s, Approval())); }, "/v1/jobs/j1/publish",
         json(200, R"({"url":"https://github.com/brindle/talvo/pull/9"})"),
         "url https://github.com/brindle/talvo/pull/9", "POST"},
        {"repos", [](Runner r) { return outcome(r.repos()); }, "/v1/repos",
         json(200, recordBytes("api-runner-things.json", "repos")), "list of 1"},
        {"repos, none", [](Runner r) { return outcome(r.repos()); }, "/v1/repos", json(200, R"({"repos":[]})"),
         "list of 0"},
        {"repos without the key", [](Runner r) { return outcome(r.repos()); }, "/v1/repos", json(200, "{}"),
         "decode error"},
        {"registerDevice", [](Runner r) { return outcome(r.registerDevice(u"Studio"_s, u"k"_s)); }, "/v1/devices",
         json(200, R"({"id":"d-9","extra":1})"), "text d-9", "POST"},
        {"registerDevice without id", [](Runner r) { return outcome(r.registerDevice(u"Studio"_s, u"k"_s)); },
         "/v1/devices", json(200, "{}"), "decode error", "POST"},
        {"removeDevice", [](Runner r) { return outcome(r.removeDevice(u"d0"_s, Approval())); }, "/v1/devices/d0",
         json(200, R"({"revoked":"anything"})"), "done", "DELETE"},
        {"removeDevice, empty object", [](Runner r) { return outcome(r.removeDevice(u"d0"_s, Approval())); },
         "/v1/devices/d0", json(200, "{}"), "decode error", "DELETE"},
        {"removeWatch", [](Runner r) { return outcome(r.removeWatch(u"w-1"_s)); }, "/v1/watches/w-1",
         json(200, R"({"removed":"w-1"})"), "done", "DELETE"},
        {"removeWatch 204", [](Runner r) { return outcome(r.removeWatch(u"w-1"_s)); }, "/v1/watches/w-1",
         FakeAnswer(204), "decode error", "DELETE"},
        {"deleteMemory 204", [](Runner r) { return outcome(r.deleteMemory(u"m1"_s)); }, "/v1/memory/m1",
         FakeAnswer(204), "done", "DELETE"},
        {"cancelAccountSignIn, any body", [](Runner r) { return outcome(r.cancelAccountSignIn(u"a1"_s)); },
         "/v1/accounts/a1/sign-in", FakeAnswer(200, "not json"), "done", "DELETE"},
        {"next check", nextCheck, nextCheckTarget, json(200, "{\"check\":" + macCheck + "}"), "check k3m9x2q7"},
        {"next check null", nextCheck, nextCheckTarget, json(200, R"({"check":null})"), "nothing"},
        {"next check missing", nextCheck, nextCheckTarget, json(200, "{}"), "nothing"},
        {"next check not an object", nextCheck, nextCheckTarget, json(200, "[]"), "decode error"},
        {"check result", [](Runner r) { return outcome(r.postMacCheckResult(u"k3"_s, {})); }, "/v1/checks/k3/result",
         json(200, "{\"check\":" + macCheck + "}"), "check k3m9x2q7", "POST"},
        {"check result without check", [](Runner r) { return outcome(r.postMacCheckResult(u"k3"_s, {})); },
         "/v1/checks/k3/result", json(200, "{}"), "decode error", "POST"},
        {"bundle bytes as they came", [](Runner r) { return outcome(r.macCheckBundle(u"k3"_s)); },
         "/v1/checks/k3/bundle", FakeAnswer(200, QByteArray("PACK\0\xff", 6)), std::string("bytes PACK\0\xff", 12)},
        {"bundle refused", [](Runner r) { return outcome(r.macCheckBundle(u"k3"_s)); }, "/v1/checks/k3/bundle",
         json(410, R"({"error":"The bundle expired."})"), "error 410: The bundle expired."},
        {"answerInbox", [](Runner r) { return outcome(r.answerInbox(u"i1"_s, u"Confirm"_s, Approval())); },
         "/v1/inbox/i1/answer", json(200, recordBytes("inbox-items.json", "full")), "value", "POST"},
        {"answerInbox, no item", [](Runner r) { return outcome(r.answerInbox(u"i1"_s, u"Confirm"_s, Approval())); },
         "/v1/inbox/i1/answer", json(200, R"({"ok":true})"), "error -: The runner's answer couldn't be read.", "POST"},
        {"artifactFile 404 is an answer", [](Runner r) { return outcome(r.artifactFile(u"a1"_s, 2, u"x.css"_s)); },
         "/v1/artifacts/a1/2/x.css", FakeAnswer(404, "missing"), "answer 404 missing"},
        {"stopTurn 500", [](Runner r) { return outcome(r.stopTurn(u"c1"_s)); }, "/v1/conversation/stop",
         FakeAnswer(500), "error 500: The runner answered 500.", "POST"},
        {"cancelPlan 500", [](Runner r) { return outcome(r.cancelPlan(u"c1"_s)); }, "/v1/plans/cancel", FakeAnswer(500),
         "done", "POST"},
    };
    FakeRunner fake;
    for (const Answered &c : cases) {
        SCOPED_TRACE(c.name);
        // The method belongs to the route: "/v1/jobs/j1/publish" is read with GET by publishState
        // and posted to by publishJob, with different answers.
        fake.on(c.method, c.target, c.answer);
        EXPECT_EQ(awaitTask(c.call(fake.runner())), c.expected);
        EXPECT_EQ(fake.requests().constLast().target, QByteArray(c.target));
    }
}

// Compares two calls under the same failure. The 500 rows of the table above show the same
// difference for an answer that does arrive.
TEST(EndpointAnswers, CancellingAPlanNeverFailsWhereStoppingATurnDoes)
{
    // Declared outside the block so that it outlives the fake runner whose address it holds.
    Runner gone;
    {
        // Destroyed at the end of the block, which leaves an address where the fake runner no
        // longer answers.
        FakeRunner fake;
        gone = fake.runner();
    }
    // The transport failure is swallowed inside cancelPlan, since outcome() would have reported
    // it.
    EXPECT_EQ(awaitTask(outcome(gone.cancelPlan(u"c1"_s))), "done");
    // Shows that the runner really can't be reached; without this, the "done" above could come
    // from a call that succeeded.
    EXPECT_EQ(awaitTask(outcome(gone.stopTurn(u"c1"_s))), "transport: Talvo can't reach the runner.");
    // An address without a host can't be reached at all, so this covers a call that fails before
    // any answer is possible, this time without a conversation id.
    gone.base = QUrl(u"http://"_s);
    EXPECT_EQ(awaitTask(outcome(gone.cancelPlan(std::nullopt))), "done");
}

// artifactFile passes error statuses on as answers, so the one thing it must insist on is that
// there is a status.
TEST(EndpointAnswers, AnArtifactFileMustComeAsHttp)
{
    // The test keeps its own pointer to the relay, so it can change the answer after the runner
    // has been built around it.
    auto relay = std::make_shared<test::FakeRelay>();
    // The body is there but the status is not, so the refusal below can only come from the missing
    // status.
    relay->answer = {RunnerResponse{std::nullopt, {}}, "<html>"};
    const Runner runner{Runner::relayPlaceholderBase(), std::nullopt, std::nullopt, relay};
    EXPECT_EQ(awaitTask(outcome(runner.artifactFile(u"a1"_s, 1, u"index.html"_s))),
              "error -: The runner's answer wasn't HTTP.");
    // Only the status changes. Even a 500 is then handed over whole, with its body, and not thrown
    // as an error.
    relay->answer.response.status = 500;
    EXPECT_EQ(awaitTask(outcome(runner.artifactFile(u"a1"_s, 1, u"index.html"_s))), "answer 500 <html>");
}

} // namespace
} // namespace talvo
