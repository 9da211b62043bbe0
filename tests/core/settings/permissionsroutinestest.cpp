/*
 * Tests the permission rules, the routines and the saving of a grant against fake runners. Models
 * load their list once shown, and actions on an entry go to the runner the list came from. The
 * recurring concern is order: answers are held with delayUntil until a flag is set, so that a
 * switch, a removal or a lost token falls before or after them as the test needs. Where nothing
 * should be sent, a later request is passed through first, and then the recorded calls are
 * compared.
 */
#include "core/records/api/bodies.h"
#include "core/settings/permissionsmodel.h"
#include "core/settings/routinesmodel.h"
#include "settingsfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The raw string needs its own delimiter, because the rule's text contains a closing parenthesis
// followed by a quote, which would end a plain one.
const QByteArray rulesA = R"json([{"id":"r1","rule":"Bash(git push:*)","decision":"allow"}])json";

class PermissionsFixture : public SettingsFixture
{
protected:
    std::unique_ptr<PermissionsModel> make()
    {
        return std::make_unique<PermissionsModel>(source, store, [](RunnerMode) -> QCoro::Task<> { co_return; });
    }
};

TEST_F(PermissionsFixture, ASwitchDropsTheOldRunnersRulesAndItsLateAnswer)
{
    bool removed = false;
    a.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rulesA));
    // B's list is held back until the removal has been tried, so remove() runs while the page has
    // no rules.
    b.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, "[]").delayUntil([&] { return removed; }));
    auto model = make();
    model->loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return model->rules().has_value(); }));
    ASSERT_EQ(model->rules()->size(), 1);

    switchTo(b);
    // Checked without a wait: the switch itself must clear the list, before B has answered.
    EXPECT_FALSE(model->rules()) << "A's rules left on B's page";
    // The id belongs to A's list. With no list loaded the call must send nothing, or B would be
    // asked to delete a rule it never listed.
    model->remove(u"r1"_s);
    removed = true;
    ASSERT_TRUE(waitUntil([&] { return model->rules().has_value(); }));
    EXPECT_TRUE(model->rules()->isEmpty());
    // Gives a stray DELETE the time to arrive before the calls are compared.
    ASSERT_TRUE(passLater());
    EXPECT_EQ(calls(b), QList<QByteArray>{"GET /v1/permissions/rules"}) << "A's rule id reached B";
    EXPECT_EQ(calls(a), QList<QByteArray>{"GET /v1/permissions/rules"});
}

TEST_F(PermissionsFixture, AnAnswerOfTheRunnerLeftBehindNeverShows)
{
    // The reverse of the test above: here A's answer is the late one, released only when B's empty
    // list is already shown.
    bool bShown = false;
    a.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rulesA).delayUntil([&] { return bShown; }));
    b.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, "[]"));
    auto model = make();
    model->loader().setShown(true);
    // Makes sure A's request is under way before the switch; otherwise there would be no late
    // answer to ignore.
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 1; }));
    switchTo(b);
    ASSERT_TRUE(waitUntil([&] { return model->rules().has_value(); }));
    bShown = true; // A's answer arrives now
    ASSERT_TRUE(answered(a));
    EXPECT_TRUE(model->rules()->isEmpty());
}

TEST_F(PermissionsFixture, LoadAndRemoveOutcomes)
{
    struct Case
    {
        const char *name;
        FakeAnswer rules;
        // Whether rules() holds a list at all, which is not the same as an empty one: after a 404
        // or a 500 it holds nothing.
        bool listed;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"404 means no rules and no sentence", FakeAnswer::json(404, R"({"error":"not here"})"), false, std::nullopt},
        {"a failure keeps its sentence", FakeAnswer::json(500, R"({"error":"Rules are locked."})"), false,
         u"Rules are locked."_s},
        {"a list", FakeAnswer::json(200, rulesA), true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runner for each case keeps the request count at one and the answers apart.
        FakeRunner runner;
        runner.on("GET", "/v1/permissions/rules", c.rules);
        switchTo(runner);
        auto model = make();
        model->loader().setShown(true);
        ASSERT_TRUE(waitUntil([&] { return runner.requests().size() == 1; }));
        ASSERT_TRUE(answered(runner));
        EXPECT_EQ(model->rules().has_value(), c.listed);
        EXPECT_EQ(model->problem(), c.problem);
    }

    // A failed removal keeps the rule; a confirmed one takes it away.
    a.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rulesA));
    a.on("DELETE", "/v1/permissions/rules/r1", FakeAnswer::json(500, R"({"error":"Busy."})"));
    switchTo(a);
    auto model = make();
    model->loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return model->rules().has_value(); }));
    model->remove(u"r1"_s);
    ASSERT_TRUE(waitUntil([&] { return model->problem().has_value(); }));
    EXPECT_EQ(*model->problem(), u"Busy."_s);
    // The rule stays listed until the runner confirms the removal, unlike a routine's switch,
    // which moves before the answer.
    EXPECT_EQ(model->rules()->size(), 1);
    // Takes the place of the 500 for the same path, so the second attempt is confirmed, with no
    // body to read.
    a.on("DELETE", "/v1/permissions/rules/r1", FakeAnswer(204));
    model->remove(u"r1"_s);
    ASSERT_TRUE(waitUntil([&] { return model->rules()->isEmpty(); }));
    // The successful removal also clears the "Busy." left by the failed one.
    EXPECT_FALSE(model->problem());
}

// The runner on this computer refuses its token: the follow drops it and looks for another,
// the runner left without one meanwhile. The page keeps saying the refusal, whether the
// token went before the refusal came back or after.
TEST_F(PermissionsFixture, ARefusalStaysWhileTheRunnerOnThisComputerIsBetweenTokens)
{
    for (const bool droppedFirst : {false, true}) {
        SCOPED_TRACE(droppedFirst ? "the token dropped before the refusal came" : "after it");
        FakeRunner runner;
        bool dropped = false;
        runner.on("GET", "/v1/permissions/rules",
                  FakeAnswer::json(401, R"({"error":"The token is wrong."})").delayUntil([&] {
                      // With droppedFirst false this holds from the start and the refusal goes out
                      // at once. With true it waits until dropped is set, after the token has
                      // gone.
                      return dropped || !droppedFirst;
                  }));
        switchTo(runner);
        source.setToken(u"refused"_s);
        store.edit(FeedArea::runner, [](FeedState &held) { held.runner.local = true; });
        auto model = make();
        model->loader().setShown(true);
        ASSERT_TRUE(waitUntil([&] { return runner.requests().size() == 1; }));
        // In this order the refusal must be on the page before the token goes, or both rounds
        // could run the same way.
        if (!droppedFirst) {
            ASSERT_TRUE(waitUntil([&] { return model->problem().has_value(); }));
        }
        source.setToken(std::nullopt);
        store.edit(FeedArea::runner, [](FeedState &held) {
            held.runner.connection = RunnerConnection::offline(u"The runner didn't let this device in."_s);
        });
        // Set only after the token and the connection are gone, so a held refusal reaches a page
        // whose runner has no token.
        dropped = true;
        ASSERT_TRUE(answered(runner));
        ASSERT_TRUE(waitUntil([&] { return model->problem().has_value(); })) << "the refusal shows";
        EXPECT_EQ(*model->problem(), u"The token is wrong."_s);
        // The next token found is the same runner's: nothing is asked again for it.
        source.setToken(u"refused"_s);
        // The edit leaves the state as it was; it gives whatever follows the runner area a chance
        // to act on the new token.
        store.edit(FeedArea::runner, [](FeedState &) {});
        ASSERT_TRUE(runner.passLaterRequest());
        // Still the first request alone, so neither losing the token nor finding it again led to a
        // reload.
        EXPECT_EQ(runner.count("GET", "/v1/permissions/rules"), 1);
        EXPECT_EQ(model->problem(), u"The token is wrong."_s);
    }
}

TEST_F(PermissionsFixture, APageGoneWhileItsAnswerIsHeldWritesNothing)
{
    bool gone = false;
    a.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rulesA).delayUntil([&] { return gone; }));
    auto model = make();
    model->loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 1; }));
    // Destroys the model while its load is waiting. The answer then arrives with nothing left to
    // write to, and the request must still come to its end.
    model.reset();
    gone = true;
    EXPECT_TRUE(answered(a));
}

TEST(RuleSummary, Table)
{
    struct Case
    {
        QString decision;
        std::optional<QString> repo;
        QString summary;
    };
    // The decision is compared with its case: "deny" reads Denied, while "Deny" falls to Allowed.
    // A repo, when there is one, follows after a middle dot.
    const Case cases[] = {
        {u"deny"_s, std::nullopt, u"Denied"_s},
        {u"Deny"_s, std::nullopt, u"Allowed"_s},
        {u"deny"_s, u"acme/web"_s, u"Denied · acme/web"_s},
        {u"allow"_s, u"acme/web"_s, u"Allowed · acme/web"_s},
    };
    for (const Case &c : cases) {
        RunnerRule rule;
        rule.decision = c.decision;
        rule.repo = c.repo;
        EXPECT_EQ(PermissionsModel::summary(rule), c.summary) << c.decision.toStdString();
    }
}

// One enabled routine, without failuresInARow, so a later answer that carries that field can be
// told from this one.
const QByteArray routinesA =
    R"([{"id":"t1","name":"Review","repo":"acme/web","kind":"k","task":"t","when":"Weekdays 9:00","zone":"UTC","enabled":true}])";

TEST_F(SettingsFixture, AnActionsSentenceOutlastsItsOwnReloadUntilTheRunnerSaysRoutinesChanged)
{
    a.on("GET", "/v1/routines", FakeAnswer::json(200, routinesA));
    a.on("POST", "/v1/routines/t1/run", FakeAnswer::json(500, R"({"error":"The routine's repository is gone."})"));
    RoutinesModel model(source, store);
    model.loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return model.routines().has_value(); }));

    model.runNow(u"t1"_s);
    // The failed run makes the model read the list again by itself: the first GET is the load, the
    // second this reload.
    ASSERT_TRUE(waitUntil([&] { return calls(a).count("GET /v1/routines") == 2; }));
    ASSERT_TRUE(answered(a)); // the reload has landed
    EXPECT_EQ(model.problem(), u"The routine's repository is gone."_s);

    // The feed hears that routines changed, which clears it, and reads them: the section takes
    // that read instead of asking again.
    store.edit(FeedArea::settings, [](FeedState &state) { ++state.settings.routineChanges; });
    EXPECT_FALSE(model.problem());
    EXPECT_TRUE(model.routines().has_value()) << "a routine event is no other runner";
    // A renamed copy is put in the store, so a match below can only come from the store and not
    // from the list A still serves.
    RunnerRoutine read = model.routines()->first();
    read.name = u"Review, renamed"_s;
    store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.routines = {read}; });
    EXPECT_EQ(model.routines(), QList<RunnerRoutine>{read});
    ASSERT_TRUE(passLater());
    // The count stays at two: neither the change notice nor the list from the store caused another
    // read.
    EXPECT_EQ(calls(a).count("GET /v1/routines"), 2);
}

// A switch the runner takes answers with the routine: it stands as answered, with no read.
TEST_F(SettingsFixture, AnAnsweredSwitchReadsNothingMore)
{
    a.on("GET", "/v1/routines", FakeAnswer::json(200, routinesA));
    a.on("PATCH", "/v1/routines/t1",
         FakeAnswer::json(200,
                          R"({"id":"t1","name":"Review","repo":"acme/web","kind":"k","task":"t",)"
                          R"("when":"Weekdays 9:00","zone":"UTC","enabled":false,"failuresInARow":2})"));
    RoutinesModel model(source, store);
    model.loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return model.routines().has_value(); }));
    model.setEnabled(u"t1"_s, false);
    // Waits on the failure count because enabled is already false before the answer comes; 2
    // appears only in the PATCH answer.
    ASSERT_TRUE(waitUntil([&] { return model.routines()->first().failuresInARow == 2; }));
    ASSERT_TRUE(passLater());
    EXPECT_FALSE(model.routines()->first().enabled);
    EXPECT_FALSE(model.problem());
    // The whole list of calls is compared, so a reload after the accepted change would show as a
    // third entry.
    EXPECT_EQ(calls(a), (QList<QByteArray>{"GET /v1/routines", "PATCH /v1/routines/t1"}));
}

TEST_F(SettingsFixture, TheSwitchMovesAtOnceAndFollowsTheRunnerAfter)
{
    a.on("GET", "/v1/routines", FakeAnswer::json(200, routinesA));
    a.on("PATCH", "/v1/routines/t1", FakeAnswer::json(500, R"({"error":"No."})"));
    RoutinesModel model(source, store);
    model.loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return model.routines().has_value(); }));
    model.setEnabled(u"t1"_s, false);
    // No event loop has run since the call, so this is the model's own early value, not the
    // runner's.
    EXPECT_FALSE(model.routines()->first().enabled);
    ASSERT_TRUE(waitUntil([&] { return calls(a).count("GET /v1/routines") == 2; }));
    ASSERT_TRUE(answered(a)); // the reload has landed
    EXPECT_TRUE(model.routines()->first().enabled) << "the reload shows the runner's value";
    EXPECT_EQ(model.problem(), u"No."_s);
    // Request 0 is the load, 1 the PATCH and 2 the reload. The body carries only the field that
    // changes.
    EXPECT_EQ(a.requests().at(1).body, R"({"enabled":false})");
}

TEST_F(SettingsFixture, RoutinesOfALeftRunnerTakeNoAction)
{
    bool acted = false;
    a.on("GET", "/v1/routines", FakeAnswer::json(200, routinesA));
    // Held until the three actions have been tried, so they all run while B's list is still
    // unknown.
    b.on("GET", "/v1/routines", FakeAnswer::json(200, "[]").delayUntil([&] { return acted; }));
    RoutinesModel model(source, store);
    model.loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return model.routines().has_value(); }));
    switchTo(b);
    EXPECT_FALSE(model.routines());
    model.runNow(u"t1"_s);
    model.remove(u"t1"_s);
    model.setEnabled(u"t1"_s, false);
    acted = true;
    ASSERT_TRUE(passLater());
    // One GET for each runner and nothing else: the id from A's list went to neither.
    EXPECT_EQ(calls(b), QList<QByteArray>{"GET /v1/routines"});
    EXPECT_EQ(calls(a), QList<QByteArray>{"GET /v1/routines"});

    unsetRunner();
    EXPECT_FALSE(model.hasRunner());
    EXPECT_FALSE(model.routines());
}

TEST_F(SettingsFixture, LoadsOnlyWhileShownAndNotForAToken)
{
    a.on("GET", "/v1/routines", FakeAnswer::json(200, "[]"));
    RoutinesModel model(source, store);
    // The model exists but isn't shown yet; a load sent on construction would have arrived by the
    // time this request has passed.
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_TRUE(calls(a).isEmpty());
    model.loader().setShown(true);
    ASSERT_TRUE(waitUntil([&] { return calls(a).size() == 1; }));
    source.setToken(u"other"_s); // not the runner on this computer: no token goes, and no reload
    store.edit(FeedArea::runner, [](FeedState &) {});
    model.loader().setShown(false);
    // The switch comes after the page is hidden, so B must not be asked, although a shown page
    // would load from it.
    switchTo(b);
    ASSERT_TRUE(passLater());
    EXPECT_EQ(calls(a).size(), 1);
    EXPECT_TRUE(calls(b).isEmpty()) << "a hidden page loads nothing";
}

TEST_F(SettingsFixture, SaveGrantPutsTheBody)
{
    a.on("PUT", "/v1/talvid/sharing/grants",
         FakeAnswer::json(200,
                          R"({"id":"g","label":"","who":"everyone","share":20,"extra":0,"budgetCents":12345,)"
                          R"("resetsDay":1,"resets":"2026-01-01T00:00:00Z","limitCents":0,"usedCents":{}})"));
    const RunnerGrants::Grant grant = awaitTask(a.runner().saveGrant(GrantBody{u"acc"_s, u"everyone"_s, 20, 12345, 1}));
    EXPECT_EQ(grant.budgetCents, 12345);
    // Asserted, not expected, because at(0) below needs the request to be there.
    ASSERT_EQ(a.requests().size(), 1);
    EXPECT_EQ(a.requests().at(0).header("Content-Type"), "application/json");
    // Compared as objects, so the order of keys doesn't matter, yet a missing or extra key fails.
    // Numbers must go out as JSON numbers, not as text.
    const QJsonObject body = QJsonDocument::fromJson(a.requests().at(0).body).object();
    EXPECT_EQ(body,
              (QJsonObject{{u"account"_s, u"acc"_s},
                           {u"who"_s, u"everyone"_s},
                           {u"share"_s, 20},
                           {u"budgetCents"_s, 12345},
                           {u"resetsDay"_s, 1}}));
}

} // namespace
} // namespace talvo::test
