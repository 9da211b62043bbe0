/*
 * Checks how Plan and Plan::Dispatch decode from JSON, which unknown values they tolerate and
 * which they refuse, and that encoding gives the input back. The two builders start from a minimal
 * object that decodes and change one key, so a case differs from it in one place. Tolerated values
 * are compared field by field, while refused ones go through reencode and failurePath, which turns
 * the DecodeError into a key path. The last tests cover how absent values of a question are
 * written and the order in which enum cases are listed.
 */
#include "core/records/plan.h"

#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

// Has no mode and no startWhen, so a test can add them, while required keys such as rounds and
// inputs are there to be taken out.
const char *dispatch =
    R"({"agent":"claude","account":"acc","repo":"brindle/talvo","kind":"fix","task":"Fix it","inputs":[],
        "rounds":2,"complexity":"routine"})";

// The value is JSON text, so a string needs its own quotes inside the literal, and "null" inserts
// a JSON null. A null pointer removes the key instead, which keeps the absent and null cases
// apart.
QJsonObject planWith(const char *key, const char *value)
{
    QJsonObject plan = json(R"({"action":"dispatch","reply":"On it.","dispatches":[]})").toObject();
    if (value)
        plan.insert(QLatin1StringView(key), json(value));
    else
        plan.remove(QLatin1StringView(key));
    return plan;
}

// Parses the dispatch text afresh on each call, so no case sees another's change.
QJsonObject dispatchWith(const char *key, const char *value)
{
    QJsonObject object = json(dispatch).toObject();
    if (value)
        object.insert(QLatin1StringView(key), json(value));
    else
        object.remove(QLatin1StringView(key));
    return object;
}

TEST(Plan, FullPlanSurvivesARoundTrip)
{
    // Fills the optional keys too, since a field lost on the way is noticed only if the text has
    // it. Values such as "recommended":0 and "all":false would catch an encoder that leaves out
    // zero or false.
    const char *text = R"({"action":"dispatch","reply":"Starting two jobs.",
        "dispatches":[{"agent":"claude","account":"acc","repo":"brindle/talvo","baseBranch":"dev","pr":4,"issue":7,
            "epic":2,"kind":"research","title":"T","task":"Do it","inputs":["a.png"],"rounds":3,"check":"make test",
            "complexity":"complex","startWhen":[{"job":"j-1","is":"ended"}],"mode":"plan","reads":["README.md"]}],
        "question":{"text":"Which?","options":["a","b"],"details":["first","second"],"recommended":0,"plan":"p"},
        "jobs":["j-1"],"all":false,"move":{"agent":"codex","account":"acc2","model":"gpt"},"decision":"always",
        "message":"m","mode":"bypass","setting":{"agent":"codex","maxRunning":3,"lift":true},"item":"i-1","option":2,
        "answer":"yes","lookups":[{"tool":"view_pr","repo":"brindle/talvo","number":4},
            {"tool":"read_file","path":"a.swift","startLine":1,"endLine":9,"ref":"dev"}],"details":"d"})";
    const Plan plan = fromJson<Plan>(json(text));
    EXPECT_EQ(plan.action, Plan::Action::dispatch);
    EXPECT_EQ(plan.dispatches.at(0).mode, PermissionMode::plan);
    // The JSON name view_pr differs from the enumerator, and the round trip alone would not show a
    // wrong mapping that is undone on the way back.
    EXPECT_EQ(plan.lookups->at(0).tool, Plan::LookupTool::viewPR);
    // Compares JSON values rather than text, so key order and white space don't matter.
    EXPECT_EQ(encodeJson(plan), json(text));
}

TEST(Plan, LenientAndStrictValues)
{
    // An unknown string falls back, to investigate for a kind and to ask for a mode. A value of
    // another type gets no fallback: the numbers 5 and 1 fail in the table below.
    EXPECT_EQ(fromJson<Plan::Dispatch>(dispatchWith("kind", R"("deploy")")).kind, Plan::Kind::investigate);
    EXPECT_EQ(fromJson<Plan::Dispatch>(dispatchWith("mode", R"("auto")")).mode, PermissionMode::ask);
    // Null means that no mode was given, so it must not turn into the ask fallback.
    EXPECT_EQ(fromJson<Plan::Dispatch>(dispatchWith("mode", "null")).mode, std::nullopt);
    EXPECT_EQ(fromJson<Plan>(planWith("mode", R"("auto")")).mode, PermissionMode::ask);
    EXPECT_EQ(fromJson<Plan>(planWith("mode", R"("acceptEdits")")).mode, PermissionMode::acceptEdits);
    EXPECT_EQ(fromJson<Plan>(planWith("mode", nullptr)).mode, std::nullopt);
    EXPECT_EQ(fromJson<Plan>(planWith("action", R"("ask_review_again")")).action, Plan::Action::askReviewAgain);
    EXPECT_TRUE(fromJson<Plan>(planWith("dispatches", "[]")).dispatches.isEmpty());
    // No key of a Setting is required, so an empty object equals a default one.
    EXPECT_EQ(fromJson<Plan::Setting>(json("{}")), Plan::Setting{});

    const struct
    {
        QJsonObject input;
        bool isPlan;
        // The path counts from the decoded type, with list positions in brackets, so a dispatch
        // without an account inside a plan fails at dispatches[0].account. Unknown strings for
        // complexity, action, decision and a lookup's tool fail, unlike those for kind and mode.
        const char *path;
    } failures[] = {
        {dispatchWith("kind", "5"), false, "kind"},
        {dispatchWith("complexity", R"("simple")"), false, "complexity"},
        {dispatchWith("mode", "1"), false, "mode"},
        {dispatchWith("rounds", nullptr), false, "rounds"},
        {dispatchWith("inputs", nullptr), false, "inputs"},
        {dispatchWith("startWhen", R"([{"account":"a"}])"), false, "startWhen[0].account"},
        {planWith("action", R"("dispatch_job")"), true, "action"},
        {planWith("action", R"("askUser")"), true, "action"},
        {planWith("dispatches", nullptr), true, "dispatches"},
        {planWith("dispatches", R"([{"agent":"a"}])"), true, "dispatches[0].account"},
        {planWith("mode", "true"), true, "mode"},
        {planWith("decision", R"("maybe")"), true, "decision"},
        {planWith("lookups", R"([{"tool":"grep"}])"), true, "lookups[0].tool"},
        {planWith("move", R"({"agent":"a","account":"b"})"), true, "move.model"},
        {planWith("question", R"({"options":["a"]})"), true, "question.text"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(text(c.input));
        // Both instantiations of reencode share one pointer type, so the row can pick either. An
        // input that decodes after all yields "decoded", which matches no row and fails the test.
        EXPECT_EQ(failurePath(c.isPlan ? &reencode<Plan> : &reencode<Plan::Dispatch>, c.input), c.path);
    }
}

TEST(Plan, OnlyThePlanQuestionWritesItsNulls)
{
    Question question;
    question.text = QStringLiteral("Which?");
    question.options = {QStringLiteral("a"), QStringLiteral("b")};
    // The same content is now held under two types, because the type given to encodeJson decides
    // whether absent values are written as null or left out.
    const Plan::Question &planQuestion = question;

    EXPECT_EQ(encodeJson(planQuestion),
              json(R"({"text":"Which?","options":["a","b"],"details":null,"recommended":null,"plan":null})"));
    EXPECT_EQ(encodeJson(question), json(R"({"text":"Which?","options":["a","b"]})"));
    EXPECT_EQ(fromJson<Plan::Question>(encodeJson(planQuestion)), planQuestion);

    // The order of the options is part of equality, as recommended is a number that points into
    // them.
    Plan::Question reordered = planQuestion;
    reordered.options = {QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_NE(reordered, planQuestion);
    // An empty list of details is not the same as no details.
    Plan::Question emptyDetails = planQuestion;
    emptyDetails.details = QList<QString>{};
    EXPECT_NE(emptyDetails, planQuestion);
}

TEST(Plan, ListsOfAllCasesKeepTheirOrder)
{
    using M = PermissionMode;
    // Comparing with the whole array fixes the number of cases as well as their order, so adding
    // or moving one means changing this test.
    EXPECT_EQ(allCases<M>(), (std::array{M::ask, M::acceptEdits, M::plan, M::bypass}));
    using D = PermissionDecision;
    EXPECT_EQ(allCases<D>(), (std::array{D::allow, D::always, D::deny}));
}

} // namespace
} // namespace talvo
