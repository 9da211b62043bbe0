// Every endpoint against the loopback runner: the method, the raw target and the body it
// sends, and the request's timeout.
#include "core/records/account.h"
#include "core/records/api/approval.h"
#include "core/records/api/bodies.h"
#include "core/records/api/connections.h"
#include "core/records/api/conversation.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/memory.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/research.h"
#include "core/records/api/routine.h"
#include "core/records/api/runnermode.h"
#include "core/records/api/runnerturn.h"
#include "core/records/api/signin.h"
#include "core/records/api/status.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/transcript/transcript.h"
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/runner/runner.h"
#include "endpointtesting.h"
#include "fakerelay.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::awaitTask;
using test::dropped;
using test::FakeAnswer;
using test::FakeRunner;
using test::recordBytes;

using VoidCall = std::function<QCoro::Task<void>(Runner)>;

// Passed unchanged by each row that needs an approval. The values are positional, so they follow
// the order of the fields in Approval: device, action, signedAt, signature.
const Approval approval{u"d1"_s, u"Remove linear."_s, u"2026-03-01T10:00:00Z"_s, u"c2ln"_s};
// The JSON form of the approval above; the two must be changed together. publishJob sends it bare
// as the whole body, while answerInbox, removeDevice and removeConnection nest the same object
// under "approval", which is why those rows spell it out again.
const char *approvalJson =
    R"({"device":"d1","action":"Remove linear.","signedAt":"2026-03-01T10:00:00Z","signature":"c2ln"})";

// Builds the three plan bodies the table needs. The nested optional has three states: no outer
// value asks for a new conversation and sends "new":true, an outer value with nothing inside
// leaves the choice to the runner and sends neither key, and an id sends "conversation" with that
// id.
PlanBody planBody(std::optional<std::optional<QString>> target)
{
    PlanBody body;
    body.said = u"fix the upload"_s;
    body.setConversationTarget(target);
    // Both levels are tested, the outer one first, because reading the inner one without it would
    // be undefined. Only the body with an id gets the optional fields, so the other two rows also
    // check what is left out when they are unset: answer, jobs and runsOn disappear, while
    // attachments is still sent as an empty list.
    if (target && *target) {
        body.answer = PlanBody::Answer{u"Which branch?"_s, u"dev"_s};
        body.attachments = {u"/tmp/a.png"_s};
        body.jobs = {u"j1"_s};
        body.runsOn = u"t-ada"_s;
    }
    return body;
}

// One row of the table: the call to make, the request it must produce and the answer the fake
// gives. To add an endpoint, add a row; the loop in the test needs no change.
struct Endpoint
{
    const char *name;
    // The arguments are fixed inside the lambda, so a method with several forms has several rows.
    // Unset and empty often differ: conversations with no search text leaves "q" out but with an
    // empty one sends "q=", and setPlugin without a config omits the key but with an empty map
    // sends "config":{}. addAccount is different: an empty payer is left out, while a blank one, "
    // ", is sent.
    VoidCall call;
    // Used twice: with the target it picks the request the fake will answer, and afterwards it is
    // compared with what was recorded.
    const char *method;
    // Compared byte for byte, so the order of query items and the exact escapes count. The id
    // "ada@x:1" goes out as it is in reserveAccount but as "ada%40x%3A1" in accountSignIn, and
    // both forms are expected. For the inbox, "done" adds "?state=done&limit=1000", while "Done"
    // and "open" add nothing.
    const char *target;
    // Compared as parsed JSON, so key order and spacing are free, but a key too many or too few
    // fails, and null is not the same as absent: setRunsOn with only a grant must send
    // "runsOn":null. Some rows point into byte arrays declared at the top of the test, which must
    // therefore outlive the table.
    const char *body; // the JSON expected; nullptr: no body and no Content-Type
    // Must decode into what the call returns, or the row fails. The rows thereby also pin down
    // accepted shapes: transcript takes a bare "[]" as well as {"entries":[]}, and nextMacCheck
    // takes "{}" as well as {"check":null}. Calls without a result are given an empty body or one
    // they can ignore.
    QByteArray answer;
};

// Runs each row against one FakeRunner: register the answer, make the call, then check the single
// request that was recorded. The records used as answers come from shared fixtures, so a change to
// those files or to how they are decoded can fail rows here too.
TEST(Endpoints, MethodTargetAndBodyOfEveryCall)
{
    // The answer for the calls that return a job, from showing one to starting GitHub work.
    const QByteArray job = recordBytes("job-required.json");
    // Id, agent and name are enough for an account to decode; the rows that add, reserve or sign
    // in to one all use it.
    const QByteArray account = R"({"id":"acc-1","agent":"codex","name":"Personal"})";
    // Cut out of a complete job and written back as JSON, because the answer to postMacCheckResult
    // wraps a check of its own under "check".
    const QByteArray macCheck = serializeJson(parseJson(recordBytes("job-full.json")).toObject().value(u"macCheck"_s));
    // Plays three parts in saveModels: it is decoded into the argument, expected as the request
    // body and given as the answer. A field that is lost or renamed between reading and writing
    // ModelSettings makes the body differ.
    const QByteArray models = recordBytes("api-status.json", "models");
    const QByteArray sharingMac = recordBytes("api-memory-sharing.json", "sharingMac");
    // The settings are lifted out of the sharing fixture, decoded below and then expected back as
    // the PUT body. As with the models, this checks the round trip; the answer is the whole
    // sharing record, not just its settings.
    const QByteArray settingsJson = serializeJson(parseJson(sharingMac).toObject().value(u"settings"_s));
    // The fixture holds a list, but setRoutineEnabled is answered with one routine, so the first
    // is taken out.
    const QByteArray routine = serializeJson(parseJson(recordBytes("api-routines.json", "routines")).toArray().at(0));
    // The same for rememberSuggestion, whose answer is one memory; here the list sits one level
    // deeper, under "memories".
    const QByteArray memory = serializeJson(
        parseJson(recordBytes("api-memory-sharing.json", "memory")).toObject().value(u"memories"_s).toArray().at(0));
    // Both setPlugin rows are answered with this one plug-in from the list.
    const QByteArray plugin =
        serializeJson(parseJson(recordBytes("api-runner-things.json", "plugins")).toArray().at(0));
    const auto settings = fromJson<RunnerSharingMac::Settings>(parseJson(settingsJson));
    // Only the failures are filled in. The expected body still has "passed":false and "steps":[],
    // so a report sends its defaults instead of leaving them out.
    MacCheck::Report report;
    report.failures = {u"UploadTests.testRetry"_s};

    // Ids and query values that are escaped down to their letters and digits still arrive
    // with "-", ".", "_" and "~" as they are: URLs treat those escapes as the characters
    // themselves, and the URL layer writes them plainly.
    const Endpoint endpoints[] = {
        // Jobs
        {"jobs", [](Runner r) { return dropped(r.jobs()); }, "GET", "/v1/jobs?limit=50", nullptr, "[]"},
        {"job", [](Runner r) { return dropped(r.job(u"j1"_s)); }, "GET", "/v1/jobs/j1", nullptr, job},
        {"stopJob", [](Runner r) { return dropped(r.stopJob(u"j1"_s)); }, "POST", "/v1/jobs/j1/stop", nullptr, job},
        {"dismissJob", [](Runner r) { return dropped(r.dismissJob(u"j1"_s)); }, "POST", "/v1/jobs/j1/dismiss", nullptr,
         job},
        {"startJob", [](Runner r) { return dropped(r.startJob(u"j1"_s)); }, "POST", "/v1/jobs/j1/start", nullptr, job},
        {"deleteJob", [](Runner r) { return r.deleteJob(u"j1"_s); }, "DELETE", "/v1/jobs/j1", nullptr, ""},
        {"answerPermission",
         [](Runner r) {
             // The unset last field must not show up in the body, not even as null: only "id" and
             // "decision" are expected.
             return dropped(r.answerPermission(u"j1"_s, {u"p1"_s, PermissionDecision::allow, std::nullopt}));
         },
         "POST", "/v1/jobs/j1/permission", R"({"id":"p1","decision":"allow"})", job},
        {"archiveJob", [](Runner r) { return dropped(r.archiveJob(u"j1"_s, true)); }, "POST", "/v1/jobs/j1/archive",
         R"({"archived":true})", job},
        {"messageJob",
         [](Runner r) {
             // The two empty members after the text are left out of the body, unlike the
             // attachments of a plan, which are sent even when empty.
             return dropped(r.messageJob(u"j1"_s, {u"Go on"_s, {}, {}}));
         },
         "POST", "/v1/jobs/j1/messages", R"({"text":"Go on"})", job},
        {"renameJob", [](Runner r) { return dropped(r.renameJob(u"j1"_s, u"New"_s)); }, "PATCH", "/v1/jobs/j1",
         R"({"title":"New"})", job},
        {"setRunsOn with a grant", [](Runner r) { return dropped(r.setRunsOn(u"j1"_s, u"t-ada"_s, u"g1"_s)); }, "PATCH",
         "/v1/jobs/j1", R"({"runsOn":{"talvi":"t-ada","grant":"g1"}})", job},
        {"setRunsOn without a grant", [](Runner r) { return dropped(r.setRunsOn(u"j1"_s, u"here"_s, std::nullopt)); },
         "PATCH", "/v1/jobs/j1", R"({"runsOn":"here"})", job},
        {"setRunsOn, grant alone", [](Runner r) { return dropped(r.setRunsOn(u"j1"_s, std::nullopt, u"g1"_s)); },
         "PATCH", "/v1/jobs/j1", R"({"runsOn":null})", job},
        {"setMode", [](Runner r) { return dropped(r.setMode(u"j1"_s, RunnerMode::plan)); }, "POST", "/v1/jobs/j1/mode",
         R"({"mode":"plan"})", job},
        {"publishState", [](Runner r) { return dropped(r.publishState(u"j1"_s)); }, "GET", "/v1/jobs/j1/publish",
         nullptr, R"({"action":"Publish j1."})"},
        {"publishJob", [](Runner r) { return dropped(r.publishJob(u"j1"_s, approval)); }, "POST", "/v1/jobs/j1/publish",
         approvalJson, R"({"url":"https://github.com/brindle/talvo/pull/9"})"},
        {"transcript", [](Runner r) { return dropped(r.transcript(u"j1"_s, std::nullopt)); }, "GET",
         "/v1/jobs/j1/transcript", nullptr, "[]"},
        {"transcript after 0", [](Runner r) { return dropped(r.transcript(u"j1"_s, 0)); }, "GET",
         "/v1/jobs/j1/transcript?after=0", nullptr, R"({"entries":[]})"},
        {"transcriptDetail", [](Runner r) { return dropped(r.transcriptDetail(u"j1"_s, 12)); }, "GET",
         "/v1/jobs/j1/transcript/12", nullptr, "{}"},
        {"report", [](Runner r) { return dropped(r.report(u"j1"_s)); }, "GET", "/v1/jobs/j1/report", nullptr,
         recordBytes("api-runner-things.json", "report")},

        // Plans and conversations
        {"startPlan, new conversation", [](Runner r) { return dropped(r.startPlan(planBody(std::nullopt))); }, "POST",
         "/v1/plans", R"({"said":"fix the upload","attachments":[],"new":true})",
         R"({"kind":"reply","text":"On it."})"},
        {"startPlan, runner's choice",
         [](Runner r) { return dropped(r.startPlan(planBody(std::optional<QString>()))); }, "POST", "/v1/plans",
         R"({"said":"fix the upload","attachments":[]})", R"({"kind":"none"})"},
        {"startPlan, existing conversation", [](Runner r) { return dropped(r.startPlan(planBody(u"c1"_s))); }, "POST",
         "/v1/plans",
         R"({"said":"fix the upload","answer":{"question":"Which branch?","option":"dev"},"attachments":["/tmp/a.png"],
             "conversation":"c1","runsOn":"t-ada","jobs":["j1"]})",
         R"({"kind":"reply","text":"On it.","conversation":"c1"})"},
        {"conversationTurns, newest",
         [](Runner r) { return dropped(r.conversationTurns(50, std::nullopt, std::nullopt)); }, "GET",
         "/v1/conversation?limit=50", nullptr, "[]"},
        {"conversationTurns, older",
         [](Runner r) { return dropped(r.conversationTurns(20, u"c-1"_s, u"t&before=x+1"_s)); }, "GET",
         "/v1/conversation?limit=20&id=c-1&before=t%26before%3Dx%2B1", nullptr, "[]"},
        {"conversations", [](Runner r) { return dropped(r.conversations(200, std::nullopt)); }, "GET",
         "/v1/conversations?limit=200", nullptr, "[]"},
        {"conversations, search", [](Runner r) { return dropped(r.conversations(200, u"a&b=c caf\u00e9"_s)); }, "GET",
         "/v1/conversations?limit=200&q=a%26b%3Dc%20caf%C3%A9", nullptr, "[]"},
        {"conversations, empty search", [](Runner r) { return dropped(r.conversations(-1, QString())); }, "GET",
         "/v1/conversations?limit=-1&q=", nullptr, "[]"},
        {"patchConversation",
         [](Runner r) {
             // A patch carries just what changes. The second field is unset and must be missing
             // from the body, so that a rename touches nothing but the title.
             return dropped(r.patchConversation(u"c1"_s, {u"New"_s, std::nullopt}));
         },
         "PATCH", "/v1/conversations/c1", R"({"title":"New"})", R"({"id":"c1","title":"New"})"},
        {"deleteConversation", [](Runner r) { return r.deleteConversation(u"c1"_s); }, "DELETE", "/v1/conversations/c1",
         nullptr, ""},
        {"stopTurn", [](Runner r) { return r.stopTurn(u"c1"_s); }, "POST", "/v1/conversation/stop",
         R"({"conversation":"c1"})", ""},
        {"stopTurn, no conversation", [](Runner r) { return r.stopTurn(std::nullopt); }, "POST",
         "/v1/conversation/stop", nullptr, ""},
        {"cancelPlan", [](Runner r) { return r.cancelPlan(u"c1"_s); }, "POST", "/v1/plans/cancel",
         R"({"conversation":"c1"})", ""},
        {"cancelPlan, no conversation", [](Runner r) { return r.cancelPlan(std::nullopt); }, "POST", "/v1/plans/cancel",
         nullptr, ""},

        // Inbox
        {"inbox, open", [](Runner r) { return dropped(r.inbox(u"open"_s)); }, "GET", "/v1/inbox", nullptr, "[]"},
        {"inbox, Done", [](Runner r) { return dropped(r.inbox(u"Done"_s)); }, "GET", "/v1/inbox", nullptr, "[]"},
        {"inbox, done", [](Runner r) { return dropped(r.inbox(u"done"_s)); }, "GET", "/v1/inbox?state=done&limit=1000",
         nullptr, "[]"},
        {"answerInbox", [](Runner r) { return dropped(r.answerInbox(u"i-1+x"_s, u"Confirm"_s, approval)); }, "POST",
         "/v1/inbox/i-1%2Bx/answer",
         R"({"answer":"Confirm","approval":{"device":"d1","action":"Remove linear.","signedAt":"2026-03-01T10:00:00Z",
             "signature":"c2ln"}})",
         recordBytes("inbox-items.json", "full")},
        {"answerInbox (unsigned)",
         [](Runner r) {
             // This overload takes the body as a whole instead of an answer with an approval. With
             // only the middle field set, the request is {"done":true} and has no "approval" key,
             // though it goes to the same endpoint as the signed form.
             return dropped(r.answerInbox(u"i-1"_s, InboxAnswerBody{std::nullopt, true, std::nullopt}));
         },
         "POST", "/v1/inbox/i-1/answer", R"({"done":true})", recordBytes("inbox-items.json", "full")},

        // Accounts
        {"addAccount", [](Runner r) { return dropped(r.addAccount(u"claude"_s, u"Work"_s, QString())); }, "POST",
         "/v1/accounts", R"({"agent":"claude","name":"Work"})", account},
        {"addAccount with a blank payer",
         [](Runner r) { return dropped(r.addAccount(u"claude"_s, u"Work"_s, u" "_s)); }, "POST", "/v1/accounts",
         R"({"agent":"claude","name":"Work","payer":" "})", account},
        {"useOwnLogin", [](Runner r) { return dropped(r.useOwnLogin(u"codex"_s)); }, "POST", "/v1/accounts",
         R"({"agent":"codex","default":true})", account},
        {"removeAccount", [](Runner r) { return r.removeAccount(u"acc+1/x y"_s); }, "DELETE",
         "/v1/accounts/acc%2B1%2Fx%20y", nullptr, ""},
        {"reserveAccount", [](Runner r) { return dropped(r.reserveAccount(u"ada@x:1"_s, true)); }, "POST",
         "/v1/accounts/ada@x:1/reserve", R"({"lift":true})", account},
        {"accountSignIn", [](Runner r) { return dropped(r.accountSignIn(u"ada@x:1"_s)); }, "GET",
         "/v1/accounts/ada%40x%3A1/sign-in", nullptr, recordBytes("api-runner-things.json", "accountSignIn")},
        {"sendAccountSignInCode", [](Runner r) { return dropped(r.sendAccountSignInCode(u"ada@x:1"_s, u"ab#12"_s)); },
         "POST", "/v1/accounts/ada%40x%3A1/sign-in", R"({"code":"ab#12"})", account},
        {"cancelAccountSignIn", [](Runner r) { return r.cancelAccountSignIn(u"ada@x:1"_s); }, "DELETE",
         "/v1/accounts/ada%40x%3A1/sign-in", nullptr, ""},

        // GitHub
        {"gitHubLogin", [](Runner r) { return dropped(r.gitHubLogin()); }, "GET", "/v1/github", nullptr,
         recordBytes("api-runner-things.json", "gitHubLogin")},
        {"startGitHubSignIn", [](Runner r) { return dropped(r.startGitHubSignIn()); }, "POST", "/v1/github/sign-in",
         nullptr, R"({"url":"https://github.com/login/device","userCode":"WDJB-MJHT","expiresAt":"soon"})"},
        {"cancelGitHubSignIn", [](Runner r) { return r.cancelGitHubSignIn(); }, "DELETE", "/v1/github/sign-in", nullptr,
         ""},
        {"repos", [](Runner r) { return dropped(r.repos()); }, "GET", "/v1/repos", nullptr,
         recordBytes("api-runner-things.json", "repos")},
        {"gitHubWork", [](Runner r) { return dropped(r.gitHubWork()); }, "GET", "/v1/github/work", nullptr,
         recordBytes("github-work.json")},
        {"refreshGitHubWork", [](Runner r) { return dropped(r.refreshGitHubWork()); }, "POST",
         "/v1/github/work/refresh", nullptr, recordBytes("github-work.json")},
        {"startGitHubWork", [](Runner r) { return dropped(r.startGitHubWork(u"brindle/talvo#12+1"_s)); }, "POST",
         "/v1/github/work/brindle%2Ftalvo%2312%2B1/start", nullptr, job},

        // Settings
        {"jobSettings", [](Runner r) { return dropped(r.jobSettings()); }, "GET", "/v1/settings/jobs", nullptr,
         recordBytes("api-status.json", "jobSettings")},
        {"setAccountFailover", [](Runner r) { return dropped(r.setAccountFailover(false)); }, "PUT",
         "/v1/settings/jobs", R"({"accountFailover":false})", recordBytes("api-status.json", "jobSettings")},
        {"modelOptions", [](Runner r) { return dropped(r.modelOptions()); }, "GET", "/v1/settings/models/options",
         nullptr, recordBytes("api-status.json", "options")},
        {"saveModels", [models](Runner r) { return dropped(r.saveModels(fromJson<ModelSettings>(models))); }, "PUT",
         "/v1/settings/models", models.constData(), models},
        {"setDefaultMode", [](Runner r) { return r.setDefaultMode(RunnerMode::acceptEdits); }, "PUT",
         "/v1/settings/permissions", R"({"mode":"acceptEdits"})", ""},
        {"permissionRules", [](Runner r) { return dropped(r.permissionRules()); }, "GET", "/v1/permissions/rules",
         nullptr, R"([{"id":"r1","rule":"rm -rf","decision":"deny"}])"},
        {"deletePermissionRule", [](Runner r) { return r.deletePermissionRule(u"r1"_s); }, "DELETE",
         "/v1/permissions/rules/r1", nullptr, ""},

        // Sharing, plug-ins and connections
        {"sharingMac", [](Runner r) { return dropped(r.sharingMac()); }, "GET", "/v1/talvid/sharing/mac", nullptr,
         sharingMac},
        {"saveSharingSettings", [settings](Runner r) { return dropped(r.saveSharingSettings(settings)); }, "PUT",
         "/v1/talvid/sharing/mac", settingsJson.constData(), sharingMac},
        {"stopGuestJob", [](Runner r) { return r.stopGuestJob(u"g-1"_s); }, "POST", "/v1/talvid/sharing/mac/stop",
         R"({"job":"g-1"})", ""},
        {"stopGuestJob, no job", [](Runner r) { return r.stopGuestJob(std::nullopt); }, "POST",
         "/v1/talvid/sharing/mac/stop", "{}", ""},
        {"sharingMacs", [](Runner r) { return dropped(r.sharingMacs()); }, "GET", "/v1/talvid/sharing/macs", nullptr,
         recordBytes("api-memory-sharing.json", "macs")},
        {"shares", [](Runner r) { return dropped(r.shares()); }, "GET", "/v1/talvid/sharing/shared", nullptr,
         recordBytes("api-memory-sharing.json", "shares")},
        {"grants", [](Runner r) { return dropped(r.grants()); }, "GET", "/v1/talvid/sharing/grants", nullptr,
         recordBytes("api-memory-sharing.json", "grants")},
        {"plugins", [](Runner r) { return dropped(r.plugins()); }, "GET", "/v1/talvid/plugins", nullptr,
         recordBytes("api-runner-things.json", "plugins")},
        {"setPlugin", [](Runner r) { return dropped(r.setPlugin(u"pagerduty"_s, false, std::nullopt)); }, "PUT",
         "/v1/talvid/plugins/pagerduty", R"({"enabled":false})", plugin},
        {"setPlugin, empty config",
         [](Runner r) { return dropped(r.setPlugin(u"pagerduty"_s, true, QMap<QString, QString>())); }, "PUT",
         "/v1/talvid/plugins/pagerduty", R"({"enabled":true,"config":{}})", plugin},
        {"connections", [](Runner r) { return dropped(r.connections()); }, "GET", "/v1/connections", nullptr,
         "[" + recordBytes("api-runner-things.json", "connection") + "]"},

        // Devices and approvals
        {"registerDevice", [](Runner r) { return dropped(r.registerDevice(u"Studio"_s, u"BFx0"_s)); }, "POST",
         "/v1/devices", R"({"name":"Studio","publicKey":"BFx0"})", R"({"id":"d-9"})"},
        {"removeDevice", [](Runner r) { return r.removeDevice(u"d0"_s, approval); }, "DELETE", "/v1/devices/d0",
         R"({"approval":{"device":"d1","action":"Remove linear.","signedAt":"2026-03-01T10:00:00Z","signature":"c2ln"}})",
         R"({"revoked":"d0"})"},
        {"removeConnection", [](Runner r) { return r.removeConnection(u"linear"_s, approval); }, "DELETE",
         "/v1/connections/linear",
         R"({"approval":{"device":"d1","action":"Remove linear.","signedAt":"2026-03-01T10:00:00Z","signature":"c2ln"}})",
         R"({"removed":"linear"})"},

        // Mac checks
        {"nextMacCheck, both kinds", [](Runner r) { return dropped(r.nextMacCheck(u"Studio"_s, true, true)); }, "GET",
         "/v1/checks/next?mac=Studio&kinds=merge,apple", nullptr, R"({"check":null})"},
        {"nextMacCheck, apple", [](Runner r) { return dropped(r.nextMacCheck(u"Ada's Mac-1"_s, false, true)); }, "GET",
         "/v1/checks/next?mac=Ada%27s%20Mac-1&kinds=apple", nullptr, "{}"},
        {"nextMacCheck, no kinds", [](Runner r) { return dropped(r.nextMacCheck(u"Studio"_s, false, false)); }, "GET",
         "/v1/checks/next?mac=Studio&kinds=", nullptr, "{}"},
        {"macCheckBundle", [](Runner r) { return dropped(r.macCheckBundle(u"k3"_s)); }, "GET", "/v1/checks/k3/bundle",
         nullptr, "PACK"},
        {"postMacCheckResult", [report](Runner r) { return dropped(r.postMacCheckResult(u"k3"_s, report)); }, "POST",
         "/v1/checks/k3/result", R"({"passed":false,"steps":[],"failures":["UploadTests.testRetry"]})",
         "{\"check\":" + macCheck + "}"},

        // Memory
        {"memory", [](Runner r) { return dropped(r.memory()); }, "GET", "/v1/memory", nullptr,
         recordBytes("api-memory-sharing.json", "memory")},
        {"findMemories", [](Runner r) { return dropped(r.findMemories()); }, "POST", "/v1/memory/find", nullptr,
         recordBytes("api-memory-sharing.json", "found")},
        {"rememberSuggestion", [](Runner r) { return dropped(r.rememberSuggestion(u"s1"_s)); }, "POST",
         "/v1/memory/suggestions/s1/remember", nullptr, memory},
        {"dismissMemorySuggestion", [](Runner r) { return r.dismissMemorySuggestion(u"s1"_s); }, "POST",
         "/v1/memory/suggestions/s1/dismiss", nullptr, ""},
        {"deleteMemory", [](Runner r) { return r.deleteMemory(u"m1"_s); }, "DELETE", "/v1/memory/m1", nullptr, ""},

        // Status, stop-all, watches and routines
        {"status", [](Runner r) { return dropped(r.status()); }, "GET", "/v1/status", nullptr,
         recordBytes("api-status.json", "status")},
        {"stopAll", [](Runner r) { return dropped(r.stopAll()); }, "POST", "/v1/stop-all", nullptr,
         R"({"stopped":0,"jobs":[]})"},
        {"watches", [](Runner r) { return dropped(r.watches()); }, "GET", "/v1/watches", nullptr,
         recordBytes("api-runner-things.json", "watches")},
        {"removeWatch", [](Runner r) { return r.removeWatch(u"w-1"_s); }, "DELETE", "/v1/watches/w-1", nullptr,
         R"({"removed":"w-1"})"},
        {"routines", [](Runner r) { return dropped(r.routines()); }, "GET", "/v1/routines", nullptr,
         recordBytes("api-routines.json", "routines")},
        {"setRoutineEnabled", [](Runner r) { return dropped(r.setRoutineEnabled(u"rt1"_s, false)); }, "PATCH",
         "/v1/routines/rt1", R"({"enabled":false})", routine},
        {"runRoutine", [](Runner r) { return r.runRoutine(u"rt1"_s); }, "POST", "/v1/routines/rt1/run", nullptr, ""},
        {"deleteRoutine", [](Runner r) { return r.deleteRoutine(u"rt1"_s); }, "DELETE", "/v1/routines/rt1", nullptr,
         ""},
        {"plexumStatus", [](Runner r) { return dropped(r.plexumStatus()); }, "GET", "/v1/plexum", nullptr, "{}"},
        {"answerNotice",
         [](Runner r) {
             // The seconds stand for 2026-03-02 09:00:00 UTC, and "later" must be sent as
             // "2026-03-02T09:00:00Z", with the "Z" and without fractions. A notice is answered
             // through the inbox endpoint, yet its answer decodes as a watch notice.
             return dropped(r.answerNotice(u"w1"_s, u"Fixed"_s, QDateTime::fromSecsSinceEpoch(1772442000, Qt::UTC)));
         },
         "POST", "/v1/inbox/w1/answer", R"({"answer":"Fixed","later":"2026-03-02T09:00:00Z"})",
         R"({"kind":"watch","id":"w1","title":"Crash","text":"12 users","created":"2026-03-02T09:00:00Z"})"},

        // Artifacts
        {"artifact", [](Runner r) { return dropped(r.artifact(u"a-b_c.d=1"_s)); }, "GET", "/v1/artifacts/a-b_c.d%3D1",
         nullptr, R"({"id":"a-b_c.d"})"},
        {"artifactFile", [](Runner r) { return dropped(r.artifactFile(u"a/1"_s, -2, u"/css//./site 1.css"_s)); }, "GET",
         "/v1/artifacts/a%2F1/-2/css/site%201.css", nullptr, "body{}"},
        {"artifactFile, no path", [](Runner r) { return dropped(r.artifactFile(u"a1"_s, 2, QString())); }, "GET",
         "/v1/artifacts/a1/2", nullptr, "<html>"},
    };

    FakeRunner fake;
    // Set before any runner is taken from the fake, because each request is checked for this token
    // in its Authorization header.
    fake.setToken("t0k");
    for (const Endpoint &e : endpoints) {
        SCOPED_TRACE(e.name);
        // The answer is tied to the expected method and target. A call that goes elsewhere does
        // not get it, so a wrong target usually shows up first as an error from the call and then
        // in the comparisons below.
        fake.on(e.method, e.target, FakeAnswer(200, e.answer));
        const qsizetype before = fake.requests().size();
        try {
            awaitTask(e.call(fake.runner()));
        } catch (const std::exception &error) {
            // Records the failure without leaving the row, so the checks that follow can still
            // show which request was really sent. A decoding error ends up here as well, which is
            // how the table tests the answers.
            ADD_FAILURE() << "failed: " << error.what();
        }
        // Exactly one more: a call that sent nothing, repeated itself or asked for something else
        // first would fail. It ends the whole test, as reading the last request makes no sense
        // otherwise, so later rows do not run after it.
        ASSERT_EQ(fake.requests().size(), before + 1);
        const test::RecordedRequest &request = fake.requests().constLast();
        EXPECT_EQ(request.method, QByteArray(e.method));
        EXPECT_EQ(request.target, QByteArray(e.target));
        EXPECT_EQ(request.header("Authorization"), "Bearer t0k");
        EXPECT_FALSE(request.hasHeader("Accept"));
        // No body and an empty object are different things. stopGuestJob without a job must send
        // "{}" with its content type, while stopTurn and cancelPlan without a conversation must
        // send neither body nor type.
        if (e.body) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            // The raw body is added to the message because a difference between two parsed values
            // is hard to read.
            EXPECT_EQ(parseJson(request.body), parseJson(e.body)) << request.body.constData();
        } else {
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_TRUE(request.body.isEmpty()) << request.body.constData();
        }
    }
}

// Looks at the timeout the request carries instead of waiting for one to run out. A FakeRelay
// takes the place of the HTTP connection and keeps what it was asked to carry, so the test is
// quick even for 150 seconds.
TEST(Endpoints, TimeoutsAreReadFromTheRequest)
{
    const struct
    {
        const char *name;
        VoidCall call;
        // Held in milliseconds, so the values in seconds convert without loss: 45s becomes 45000.
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"stopJob", [](Runner r) { return dropped(r.stopJob(u"j1"_s)); }, 45s},
        {"accountSignIn", [](Runner r) { return dropped(r.accountSignIn(u"a"_s)); }, 45s},
        {"startPlan", [](Runner r) { return dropped(r.startPlan(PlanBody())); }, 120s},
        {"sendAccountSignInCode", [](Runner r) { return dropped(r.sendAccountSignInCode(u"a"_s, u"c"_s)); }, 75s},
        {"refreshGitHubWork", [](Runner r) { return dropped(r.refreshGitHubWork()); }, 150s},
        {"findMemories", [](Runner r) { return dropped(r.findMemories()); }, 150s},
        {"macCheckBundle", [](Runner r) { return dropped(r.macCheckBundle(u"k3"_s)); }, 120s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new relay for each case, so its list starts empty and the entry found below belongs to
        // this call.
        auto relay = std::make_shared<test::FakeRelay>();
        // One answer serves every case: status 200 with an empty object. It need not fit the type
        // the call returns, because the request has already been recorded when decoding starts.
        relay->answer = {RunnerResponse{200, {}}, "{}"};
        // With a relay given, the base is only a placeholder.
        Runner runner{Runner::relayPlaceholderBase(), u"t0k"_s, std::nullopt, relay};
        try {
            // Only a decoding error is tolerated. Any other exception leaves the loop and fails
            // the test, since it could mean that the call never got as far as the relay.
            awaitTask(c.call(runner));
        } catch (const DecodeError &) {
            // Only the request matters here.
        }
        // Must hold before at(0) is read, and also shows that the call made no second request with
        // a timeout of its own.
        ASSERT_EQ(relay->carried.size(), 1);
        EXPECT_EQ(relay->carried.at(0).timeout, c.timeout);
    }
}

} // namespace
} // namespace talvo
