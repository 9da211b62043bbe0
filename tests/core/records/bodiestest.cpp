/*
 * Fixes the JSON that request bodies encode to and the rules by which answers decode. Bodies are
 * compared as whole JSON values, so an extra key fails a test just as a missing one does. Absent
 * optional fields are generally left out, and the tests single out the bodies where absence has to
 * be sent or carries a meaning of its own. For answers, the checks name the path of the key that
 * stopped decoding.
 */
#include "core/records/api/bodies.h"
#include "core/records/api/answers.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

TEST(Bodies, RunsOnAlwaysSendsExactlyOneKey)
{
    // A share takes precedence over a plain runsOn when both are set. With neither, the key is
    // still sent as an explicit null, and an empty string stays a string instead of turning into
    // null.
    const JobRunsOnBody::Share share{QStringLiteral("t-ada"), QStringLiteral("g1")};
    const struct
    {
        std::optional<QString> runsOn;
        std::optional<JobRunsOnBody::Share> share;
        const char *expected;
    } cases[] = {
        {std::nullopt, std::nullopt, R"({"runsOn":null})"},
        {QStringLiteral("mac"), std::nullopt, R"({"runsOn":"mac"})"},
        {QStringLiteral(""), std::nullopt, R"({"runsOn":""})"},
        {std::nullopt, share, R"({"runsOn":{"talvi":"t-ada","grant":"g1"}})"},
        {QStringLiteral("mac"), share, R"({"runsOn":{"talvi":"t-ada","grant":"g1"}})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(encodeJson(JobRunsOnBody{c.runsOn, c.share}), json(c.expected));
    }
}

TEST(Bodies, PlanBodyLeavesOutWhatIsAbsentButAlwaysSendsAttachments)
{
    PlanBody body;
    body.said = QStringLiteral("Fix the upload test");
    EXPECT_EQ(encodeJson(body), json(R"({"said":"Fix the upload test","attachments":[]})"));
    // Clearing these fields must encode just like never setting them, unlike attachments, which
    // goes out even as an empty list.
    body.jobs = {};
    body.runsOn = std::nullopt;
    EXPECT_EQ(encodeJson(body), json(R"({"said":"Fix the upload test","attachments":[]})"));

    body.answer = PlanBody::Answer{QStringLiteral("Which repo?"), QStringLiteral("talvo")};
    body.attachments = {QStringLiteral("/tmp/shot.png")};
    body.id = QStringLiteral("turn-1");
    body.runsOn = QStringLiteral("t-ada");
    body.jobs = {QStringLiteral("j1")};
    EXPECT_EQ(encodeJson(body),
              json(R"({"said":"Fix the upload test","answer":{"question":"Which repo?","option":"talvo"},
        "attachments":["/tmp/shot.png"],"id":"turn-1","runsOn":"t-ada","jobs":["j1"]})"));

    // The two optional layers mean different things. An empty outer one asks for a new
    // conversation, an outer one holding an empty inner one sends neither key, and an inner value
    // names the conversation. The second row needs the typed empty optional, since a bare nullopt
    // would empty the outer layer.
    const struct
    {
        std::optional<std::optional<QString>> target;
        const char *expected;
    } targets[] = {
        {std::nullopt, R"({"said":"x","attachments":[],"new":true})"},
        {std::optional<QString>(), R"({"said":"x","attachments":[]})"},
        {std::optional<QString>(QStringLiteral("c1")), R"({"said":"x","attachments":[],"conversation":"c1"})"},
    };
    for (const auto &t : targets) {
        SCOPED_TRACE(t.expected);
        PlanBody target;
        target.said = QStringLiteral("x");
        target.isNew = false; // replaced by the target
        // Left in place, this old value would show up in the first two rows, so setting a target
        // has to clear it as well.
        target.conversation = QStringLiteral("old");
        target.setConversationTarget(t.target);
        EXPECT_EQ(encodeJson(target), json(t.expected));
    }
}

TEST(Bodies, SmallBodiesTable)
{
    InboxAnswerBody done;
    done.done = true;
    InboxAnswerBody later;
    later.later = utc(2026, 3, 2, 9);
    JobMessageBody message{QStringLiteral("Also check Linux"), std::nullopt, std::nullopt};
    JobMessageBody flagged{QStringLiteral("x"), true, QList<QString>{QStringLiteral("a.png")}};
    ConversationPatchBody pin;
    pin.pinned = true;
    // The config value is passed on exactly as written; encoding does not resolve the vault
    // reference.
    PluginBody plugin{true, QMap<QString, QString>{{QStringLiteral("token"), QStringLiteral("vault:pd")}}};
    PlexumSignInBody preset{QStringLiteral("cloud"), std::nullopt};
    PlexumSignInBody custom{std::nullopt, QUrl(QStringLiteral("https://plexum.example/mcp"))};
    const Approval approval{QStringLiteral("d1"), QStringLiteral("remove linear"),
                            QStringLiteral("2026-03-02T09:00:00Z"), QStringLiteral("c2ln")};

    // Bodies with nothing set encode to an empty object, not to nulls. The budget of 6000000000 is
    // larger than 32 bits can hold, so it catches a narrowing of that field. An Approval that was
    // never filled in still sends its four keys as empty strings, because they are not optional.
    const struct
    {
        QJsonValue encoded;
        const char *expected;
    } cases[] = {
        {encodeJson(InboxAnswerBody{}), "{}"},
        {encodeJson(done), R"({"done":true})"},
        {encodeJson(later), R"({"later":"2026-03-02T09:00:00Z"})"},
        {encodeJson(GuestStopBody{}), "{}"},
        {encodeJson(GuestStopBody{QStringLiteral("g1")}), R"({"job":"g1"})"},
        {encodeJson(WatchNoticeAnswerBody{}), "{}"},
        {encodeJson(message), R"({"text":"Also check Linux"})"},
        {encodeJson(flagged), R"({"text":"x","conversation":true,"attachments":["a.png"]})"},
        {encodeJson(pin), R"({"pinned":true})"},
        {encodeJson(GrantBody{QStringLiteral("acc-api"), QStringLiteral("everyone"), 50, 6000000000, 1}),
         R"({"account":"acc-api","who":"everyone","share":50,"budgetCents":6000000000,"resetsDay":1})"},
        {encodeJson(PermissionAnswerBody{QStringLiteral("p1"), PermissionDecision::always, std::nullopt}),
         R"({"id":"p1","decision":"always"})"},
        {encodeJson(PermissionAnswerBody{QStringLiteral("p1"), PermissionDecision::deny, QStringLiteral("Not there")}),
         R"({"id":"p1","decision":"deny","message":"Not there"})"},
        {encodeJson(ModeBody{RunnerMode::acceptEdits}), R"({"mode":"acceptEdits"})"},
        {encodeJson(ModeBody{RunnerMode::sandbox}), R"({"mode":"sandbox"})"},
        {encodeJson(DefaultAccountBody{QStringLiteral("codex"), true}), R"({"agent":"codex","default":true})"},
        {encodeJson(NewAccountBody{QStringLiteral("codex"), QStringLiteral("Work"), std::nullopt}),
         R"({"agent":"codex","name":"Work"})"},
        {encodeJson(plugin), R"({"enabled":true,"config":{"token":"vault:pd"}})"},
        {encodeJson(PluginBody{false, std::nullopt}), R"({"enabled":false})"},
        {encodeJson(preset), R"({"preset":"cloud"})"},
        {encodeJson(custom), R"({"url":"https://plexum.example/mcp"})"},
        {encodeJson(SignedInboxAnswerBody{QStringLiteral("Start"), approval}),
         R"({"answer":"Start","approval":{"device":"d1","action":"remove linear","signedAt":"2026-03-02T09:00:00Z","signature":"c2ln"}})"},
        {encodeJson(ApprovalBody{Approval{}}),
         R"({"approval":{"device":"","action":"","signedAt":"","signature":""}})"},
        {encodeJson(TurnTarget{QStringLiteral("c1")}), R"({"conversation":"c1"})"},
        {encodeJson(AccountFailoverBody{false}), R"({"accountFailover":false})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.encoded, json(c.expected));
    }
}

TEST(Answers, RequiredAndOptionalKeys)
{
    // The same key follows two rules: the next-check answer takes null or a missing key as no
    // check, while the check-result answer fails on null.
    EXPECT_EQ(fromJson<NextCheckAnswer>(json(R"({"check":null})")).check, std::nullopt);
    EXPECT_EQ(fromJson<NextCheckAnswer>(json("{}")).check, std::nullopt);
    EXPECT_EQ(decodeFailure<CheckResultAnswer>(json(R"({"check":null})")), "check");
    const char *check = R"({"check":{"id":"k1","job":"j1","repo":"o/r","pr":4,"branch":"b","base":"dev","head":"abc",
        "round":1,"state":"queued","created":"2026-03-02T09:00:00Z"}})";
    EXPECT_EQ(fromJson<NextCheckAnswer>(json(check)).check->head, QStringLiteral("abc"));
    EXPECT_EQ(fromJson<CheckResultAnswer>(json(check)).check.id, QStringLiteral("k1"));

    EXPECT_EQ(fromJson<PublishedAnswer>(json(R"({"url":"https://github.com/o/r/pull/4"})")).url,
              QUrl(QStringLiteral("https://github.com/o/r/pull/4")));
    // Being a string is not enough here; text that doesn't parse as a URL fails under its key.
    EXPECT_EQ(decodeFailure<PublishedAnswer>(json(R"({"url":"not a url"})")), "url");
    // The path counts list elements from zero, so the second repo, which lacks defaultBranch, is
    // reported as repos[1]. One bad element fails the whole answer.
    EXPECT_EQ(decodeFailure<ReposAnswer>(json(R"({"repos":[{"repo":"o/r","defaultBranch":"dev","listed":true},
        {"repo":"o/s","listed":true}]})")),
              "repos[1].defaultBranch");
    EXPECT_EQ(decodeFailure<RemovedAnswer>(json(R"({"removed":null})")), "removed");
    // With an array where an object belongs, the root itself is at fault, so the path is empty.
    EXPECT_EQ(decodeFailure<DeviceAnswer>(json("[]")), "");
}

TEST(Answers, TheConnectionRemovalExchange)
{
    // An action comes back only from a 403 whose body is JSON with a string action; an error text
    // beside it does no harm. The same body under 200 or 401 gives nothing, and neither does a
    // body that isn't JSON or is empty, so callers must handle a 403 without an action.
    const struct
    {
        int status;
        const char *body;
        std::optional<QString> action;
    } cases[] = {
        {403, R"({"action":"remove connection linear"})", QStringLiteral("remove connection linear")},
        {403, R"({"action":"remove","error":"approve first"})", QStringLiteral("remove")},
        {403, R"({"error":"This device may not do that."})", std::nullopt},
        {403, R"({"action":5})", std::nullopt},
        {403, "Forbidden", std::nullopt},
        {403, "", std::nullopt},
        {200, R"({"action":"remove connection linear"})", std::nullopt},
        {401, R"({"action":"remove connection linear"})", std::nullopt},
    };
    for (const auto &c : cases) {
        // Several rows share a status or a body, so the trace needs both to identify the failing
        // one.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        EXPECT_EQ(connectionRemovalAction(c.status, QByteArray(c.body)), c.action);
    }
    EXPECT_EQ(nothingToApproveSentence(), QStringLiteral("The runner didn't say what to approve."));
}

} // namespace
} // namespace talvo
