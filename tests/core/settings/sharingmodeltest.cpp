/*
 * Drives the sharing page's model against fake runners and checks both what it shows and which
 * requests reach the runner. make() builds a model on workspace callbacks that log their calls,
 * open() shows it and waits for its first load, and the tests then act on it. Answers are held or
 * delayed to place an action, a switch of runner or the model's end between a request and its
 * answer. The answers are canned: a PUT changes no later GET, so a test calls on() again when the
 * runner should answer differently.
 */
#include "core/settings/sharingmodel.h"
#include "core/runner/runnererror.h"
#include "settingsfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// people and jobs are pasted in as raw JSON, so they must be complete arrays, brackets included.
// The key "added" stands for one the runner put in on its own; the save test looks for it in the
// PUT bodies.
QByteArray macJson(bool on, const QByteArray &people = R"(["mia"])", const QByteArray &jobs = "[]")
{
    return R"({"settings":{"on":)" + QByteArray(on ? "true" : "false") + R"(,"when":["away"],"who":"people","people":)"
        + people
        + R"(,"allowed":[],"jobsAtOnce":1,"size":"small","work":"any","maxMinutes":60,"added":"keep me"},)"
          R"("ready":true,"jobs":)"
        + jobs + "}";
}

const QByteArray guestG1 = R"([{"correlationId":"g1","fromOwner":"mia","title":"Fix login","repo":"acme/web",)"
                           R"("agent":"claude","started":"2026-03-02T09:00:00Z","state":"running"}])";

// who decides whether the account counts as shared: "nobody" means it isn't, while "al" means it
// is. Values such as share 30 and budgetCents 12345 are what a save has to send back when the page
// doesn't change them.
QByteArray grantsJson(const QByteArray &who, qint64 budgetCents = 12345)
{
    return R"({"grants":[{"id":"g1","label":"API","account":"acc","who":")" + who
        + R"(","share":30,"extra":0,"budgetCents":)" + QByteArray::number(budgetCents)
        + R"(,"resetsDay":4,"resets":"2026-04-01T00:00:00Z","limitCents":0,"usedCents":{}}],)"
          R"("accounts":[{"id":"acc","agent":"claude","name":"API","plan":"api"}],"key":true})";
}

// The runner's answer to a PUT of a grant: the same values as in grantsJson("al"), but without the
// list around them.
const QByteArray oneGrant = R"({"id":"g1","label":"API","account":"acc","who":"al","share":30,"extra":0,)"
                            R"("budgetCents":12345,"resetsDay":4,"resets":"2026-04-01T00:00:00Z","limitCents":0,)"
                            R"("usedCents":{}})";

// A body that isn't a JSON object reads as an empty one, so a comparison fails instead of the test
// crashing.
QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// Adds a workspace made of plain fields to the runner fixture. The callbacks read name, owner and
// publishFails at each call, so a test can change them while a model exists; refreshes, published
// and publishedAfter log what the model asked for.
class SharingFixture : public SettingsFixture
{
protected:
    std::unique_ptr<SharingModel> make()
    {
        // The callbacks capture the fixture, so a model must end before it does. The tests keep
        // theirs in a local variable, which sees to that.
        SharingModel::Workspace workspace;
        workspace.name = [this] { return name; };
        workspace.ownOwner = [this] { return owner; };
        workspace.members = [] { return QList<SphereMember>(); };
        workspace.refresh = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        workspace.publishCard = [this](bool accepts) -> QCoro::Task<> {
            // Logged before the throw below, so a publish that fails still counts as tried. The
            // request count lets a test tell whether the card went out before a PUT.
            published.append(accepts);
            publishedAfter.append(a.requests().size());
            if (publishFails)
                throw RunnerError(u"The workspace is out of reach."_s);
            co_return;
        };
        return std::make_unique<SharingModel>(source, store, std::move(workspace));
    }

    // Shows the model and waits for its first whole load.
    void open(SharingModel &model, FakeRunner &runner)
    {
        model.setShown(true);
        // A load asks for the grants after the mac record, so this GET means the record was
        // answered. The grants' own answer may still be on its way, hence the second wait.
        ASSERT_TRUE(waitUntil([&] { return calls(runner).contains("GET /v1/talvid/sharing/grants"); }));
        ASSERT_TRUE(runner.passLaterRequest()); // the load has ended
        ASSERT_TRUE(model.mac().has_value());
    }

    QList<RecordedRequest> puts(const FakeRunner &runner, const QByteArray &target) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : runner.requests())
            if (request.method == "PUT" && request.target == target)
                found.append(request);
        return found;
    }

    // No value means a workspace whose name isn't known, which makes the model call refresh and
    // show a general text as the name.
    std::optional<QString> name = u"Acme"_s;
    // No value means the user is outside a workspace.
    std::optional<QString> owner = u"me"_s;
    int refreshes = 0;
    QList<bool> published;
    QList<qsizetype> publishedAfter; // how many requests runner A had seen
    bool publishFails = false;
};

TEST_F(SharingFixture, AfterASwitchNothingOfTheOldRunnerShowsOrIsSent)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true, R"(["mia"])", guestG1)));
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson("al")));
    bool acted = false;
    // Held until the actions below are made, so that they meet a page with neither A's record nor
    // B's.
    b.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(false)).delayUntil([&] { return acted; }));
    b.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson("nobody")));
    auto model = make();
    open(*model, a);
    ASSERT_EQ(model->mac()->jobs.size(), 1);

    switchTo(b);
    EXPECT_FALSE(model->mac()) << "A's guests left on B's page";
    EXPECT_FALSE(model->grants());
    // After the switch there is no record and no grant to act on, so these four calls must do
    // nothing: no request, no card, not even a busy page.
    model->stop(u"g1"_s);
    model->setWhen(u"both"_s);
    model->setSharing(false);
    model->shareAccount(u"acc"_s, u"everyone"_s, std::nullopt, std::nullopt);
    EXPECT_FALSE(model->isBusy());
    acted = true;
    ASSERT_TRUE(waitUntil([&] { return model->mac().has_value(); }));
    // Both runners are flushed before their calls are read, as a stray PUT or POST could still be
    // on its way to either.
    ASSERT_TRUE(passLater());
    for (const QByteArray &call : calls(a) + calls(b))
        EXPECT_TRUE(call.startsWith("GET ")) << call.toStdString() << ": A's action was sent";
    EXPECT_FALSE(model->mac()->settings.on) << "B's own answer shows";
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(SharingFixture, AnAnswerOfTheRunnerLeftBehindNeverShows)
{
    bool bAnswered = false;
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)).delayUntil([&] { return bAnswered; }));
    // B refuses, so nothing of its own can fill mac(); a record there could only have come from A.
    b.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(404, R"({"error":"no"})"));
    auto model = make();
    model->setShown(true);
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 1; }));
    switchTo(b);
    ASSERT_TRUE(waitUntil([&] { return !b.requests().isEmpty(); }));
    ASSERT_TRUE(answered(b));
    bAnswered = true; // A's answer arrives now
    ASSERT_TRUE(answered(a));
    ASSERT_TRUE(passLater());
    EXPECT_FALSE(model->mac());
    // The grants would be the next step of A's load, so a second call here would show that the
    // load outlived the switch.
    EXPECT_EQ(calls(a), QList<QByteArray>{"GET /v1/talvid/sharing/mac"}) << "A's load went on after the switch";
}

TEST_F(SharingFixture, ChangesMadeWhileASaveIsHeldAllReachTheRunnerInOrder)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)));
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(404, "{}"));
    // The runner's answer to each save is its record before either change.
    a.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)).delay(200ms));
    auto model = make();
    open(*model, a);

    // The second change falls in the 200 ms in which the first PUT waits for its answer. That
    // answer lists only mia, so the second body can hold mia, zed and al only if the waiting edit
    // was built on the list shown and outlives the answer.
    model->setPerson(u"zed"_s, true);
    model->setPerson(u"al"_s, true);
    EXPECT_EQ(model->mac()->settings.people, (QList<QString>{u"mia"_s, u"zed"_s, u"al"_s})) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return puts(a, "/v1/talvid/sharing/mac").size() == 2; }));
    const QList<RecordedRequest> sent = puts(a, "/v1/talvid/sharing/mac");
    EXPECT_EQ(bodyOf(sent.at(0)).value(u"people").toArray(), (QJsonArray{u"mia"_s, u"zed"_s}));
    EXPECT_EQ(bodyOf(sent.at(1)).value(u"people").toArray(), (QJsonArray{u"mia"_s, u"zed"_s, u"al"_s}));
    for (const RecordedRequest &request : sent)
        EXPECT_EQ(bodyOf(request).value(u"added").toString(), u"keep me"_s) << "a key the runner added was dropped";
    EXPECT_EQ(bodyOf(sent.at(1)).value(u"maxMinutes").toInt(), 60);

    // Off removes every occurrence; the selects map to the runner's values.
    model->setPerson(u"mia"_s, false);
    // The page's words differ from the runner's: nights is sent as schedule, inside a list, and
    // chosen is sent as people.
    model->setWhen(u"nights"_s);
    model->setWho(u"chosen"_s);
    // The three edits may share a PUT or go out in several, so the wait sets only a lower bound
    // and the values are read from the last body.
    ASSERT_TRUE(waitUntil([&] { return puts(a, "/v1/talvid/sharing/mac").size() >= 3; }));
    // The edit took mia out and the canned answer puts it back, so a list of just mia means the
    // runner's answer has replaced the edits.
    ASSERT_TRUE(waitUntil([&] { return !model->mac() || model->mac()->settings.people == QList<QString>{u"mia"_s}; }));
    const QJsonObject last = bodyOf(puts(a, "/v1/talvid/sharing/mac").constLast());
    EXPECT_EQ(last.value(u"when").toArray(), QJsonArray{u"schedule"_s});
    EXPECT_EQ(last.value(u"who").toString(), u"people"_s);
}

TEST_F(SharingFixture, AFailedSaveShowsItsSentenceAndTheRunnersRecordAgain)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)));
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson("al")));
    a.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(500, R"({"error":"Sharing is locked."})"));
    auto model = make();
    open(*model, a);
    // The 500 must undo this edit: when goes back to away, the value in the record loaded by
    // open().
    model->setWhen(u"both"_s);
    ASSERT_TRUE(waitUntil([&] { return model->problem().has_value(); }));
    EXPECT_EQ(*model->problem(), u"Sharing is locked."_s);
    EXPECT_EQ(model->mac()->settings.when, QList<QString>{u"away"_s});

    // A poll does not clear it; a save that goes through does.
    model->loader().reload();
    // Two, because open() made the first GET of the grants and this poll makes the second.
    ASSERT_TRUE(waitUntil([&] { return calls(a).count("GET /v1/talvid/sharing/grants") == 2; }));
    ASSERT_TRUE(a.passLaterRequest()); // the poll has ended
    EXPECT_TRUE(model->problem());
    a.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)));
    model->setWhen(u"both"_s);
    ASSERT_TRUE(waitUntil([&] { return !model->problem(); }));
}

// Turning sharing on publishes the member card first and saves the switch only once that
// worked: a card that can't go out (no workspace) leaves sharing off, with the reason.
TEST_F(SharingFixture, TurningOnPublishesTheCardFirstAndSavesOnlyOnceItWent)
{
    // putStatus and publishFails choose how the runner and the workspace answer; the last three
    // fields are what must follow. Where the card fails, putStatus plays no part, as no PUT goes
    // out.
    struct Case
    {
        const char *name;
        int putStatus;
        bool publishFails;
        qsizetype puts;
        bool on;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"published, then stored", 200, false, 1, true, std::nullopt},
        {"published, the runner refuses", 500, false, 1, false, u"No room."_s},
        {"the card fails: nothing saved", 200, true, 0, false, u"The workspace is out of reach."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runner for each case, so that only this case's requests are counted. It is
        // declared before the model and so ends after it.
        FakeRunner runner;
        runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(false)));
        runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(404, "{}"));
        // takesShares is true here and false in the next test, where loading the page publishes
        // the card by itself. Here the log must hold only the card that setSharing sends.
        runner.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, R"({"shares":[],"takesShares":true})"));
        runner.on("PUT", "/v1/talvid/sharing/mac",
                  c.putStatus == 200 ? FakeAnswer::json(200, macJson(true)).delay(100ms)
                                     : FakeAnswer::json(c.putStatus, R"({"error":"No room."})"));
        switchTo(runner);
        published.clear();
        publishFails = c.publishFails;
        auto model = make();
        open(*model, runner);
        model->setSharing(true);
        // Relies on setSharing marking the model busy before it returns; otherwise the wait would
        // pass at once, ahead of the PUT.
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        // The same in all three cases: the card goes first, so it is out even when the runner then
        // refuses, and a failed attempt is logged too.
        EXPECT_EQ(published, QList<bool>{true});
        EXPECT_EQ(model->problem(), c.problem);
        EXPECT_EQ(puts(runner, "/v1/talvid/sharing/mac").size(), c.puts);
        EXPECT_EQ(model->mac()->settings.on, c.on);
    }
}

TEST_F(SharingFixture, TheCardIsRenewedOncePerPageAcceptingOnlyWhileSomethingIsShared)
{
    struct Case
    {
        const char *name;
        bool on;
        QByteArray grantWho;
        QList<bool> published;
    };
    // Either sharing or a shared account is enough for the card to accept, so only the first case,
    // with neither, publishes false.
    const Case cases[] = {
        {"sharing off, no account shared", false, "nobody", {false}},
        {"sharing on", true, "nobody", {true}},
        {"an account shared", false, "al", {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner;
        runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(c.on)));
        runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson(c.grantWho)));
        runner.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, R"({"shares":[],"takesShares":false})"));
        switchTo(runner);
        published.clear();
        auto model = make();
        open(*model, runner);
        ASSERT_TRUE(waitUntil([&] { return !published.isEmpty(); }));
        for (int poll = 0; poll < 2; ++poll) {
            // Counted before the reload, so that an earlier GET can't satisfy the wait.
            const qsizetype asked = calls(runner).count("GET /v1/talvid/sharing/grants");
            model->loader().reload();
            ASSERT_TRUE(waitUntil([&] { return calls(runner).count("GET /v1/talvid/sharing/grants") > asked; }));
            ASSERT_TRUE(runner.passLaterRequest()); // the poll has ended
        }
        // One load and two polls have asked for the grants at least three times by now, yet the
        // card must have gone out just once.
        EXPECT_EQ(published, c.published);
    }

    // Outside a workspace nothing is asked of the shares, and a nameless one is refreshed.
    owner.reset();
    name.reset();
    FakeRunner runner;
    runner.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(false)));
    runner.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(404, "{}"));
    switchTo(runner);
    published.clear();
    auto model = make();
    model->setShown(true);
    ASSERT_TRUE(waitUntil([&] { return refreshes == 1; }));
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(calls(runner).count("GET /v1/talvid/sharing/shared"), 0);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(model->workspaceName(), u"your Talvosphere"_s);

    // The poll asks the runner again, not the workspace; showing the page again does.
    for (int poll = 0; poll < 2; ++poll) {
        const qsizetype asked = calls(runner).count("GET /v1/talvid/sharing/mac");
        model->loader().reload();
        ASSERT_TRUE(waitUntil([&] { return calls(runner).count("GET /v1/talvid/sharing/mac") > asked; }));
        ASSERT_TRUE(runner.passLaterRequest()); // the poll has ended
    }
    EXPECT_EQ(refreshes, 1);
    // Hiding and showing the page starts its once-per-page work again, so the count goes from 1 to
    // 2, though two polls left it at 1.
    model->setShown(false);
    model->setShown(true);
    ASSERT_TRUE(waitUntil([&] { return refreshes == 2; }));
}

TEST_F(SharingFixture, SharingAnAccount)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)));
    a.on("GET", "/v1/talvid/sharing/shared", FakeAnswer::json(200, R"({"shares":[],"takesShares":true})"));
    a.on("PUT", "/v1/talvid/sharing/grants", FakeAnswer::json(200, oneGrant));

    // A failing card sends nothing and lets the page go.
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson("nobody")));
    // The grant exists but names nobody, so the account isn't shared yet and sharing it needs the
    // card first.
    auto model = make();
    open(*model, a);
    publishFails = true;
    model->shareAccount(u"acc"_s, u"everyone"_s, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(puts(a, "/v1/talvid/sharing/grants").isEmpty());
    EXPECT_EQ(model->problem(), u"The workspace is out of reach."_s);

    // Sharing it publishes first, then sends the grant's own values with the new who.
    publishFails = false;
    published.clear();
    model->shareAccount(u"acc"_s, u"al"_s, std::nullopt, std::nullopt);
    EXPECT_TRUE(model->isBusy());
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    ASSERT_EQ(published, QList<bool>{true});
    QList<RecordedRequest> sent = puts(a, "/v1/talvid/sharing/grants");
    ASSERT_EQ(sent.size(), 1);
    // Finds the index of the first PUT; the check above guarantees there is one, or the loop would
    // run off the list. publishedAfter holds how many requests came before the card, so if that
    // was 3, at indexes 0 to 2, the PUT must be at 3 or later.
    qsizetype putAt = 0;
    while (a.requests().at(putAt).method != "PUT")
        ++putAt;
    EXPECT_LE(publishedAfter.constLast(), putAt) << "the grant went out before the card";
    // A share or budget left out is filled from the loaded grant, hence 30 and 12345. The whole
    // object is compared, so an extra key such as id or label would fail too.
    EXPECT_EQ(bodyOf(sent.at(0)),
              (QJsonObject{{u"account"_s, u"acc"_s},
                           {u"who"_s, u"al"_s},
                           {u"share"_s, 30},
                           {u"budgetCents"_s, 12345},
                           {u"resetsDay"_s, 4}}));
    EXPECT_FALSE(model->problem()) << "a save whose reload succeeds clears the sentence";
    // The reload is part of the save: isBusy() turned false only after this GET had reached the
    // runner.
    EXPECT_EQ(calls(a).constLast(), "GET /v1/talvid/sharing/grants");

    // A shared account: a share picked keeps its cents; nothing is published.
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson("al")));
    // The PUT above changed nothing in the canned grants, so the new answer has to be loaded
    // before the model sees the account as shared with al.
    model->loader().reload();
    ASSERT_TRUE(waitUntil([&] { return model->grants() && model->grants()->grants.at(0).who == u"al"_s; }));
    published.clear();
    model->shareAccount(u"acc"_s, u"al"_s, 50, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return puts(a, "/v1/talvid/sharing/grants").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    sent = puts(a, "/v1/talvid/sharing/grants");
    EXPECT_EQ(bodyOf(sent.at(1)).value(u"share").toInt(), 50);
    EXPECT_EQ(bodyOf(sent.at(1)).value(u"budgetCents").toInteger(), 12345);
    // Taking the account back needs no card either; the check on published below covers this save
    // and the one before it.
    model->shareAccount(u"acc"_s, u"nobody"_s, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return puts(a, "/v1/talvid/sharing/grants").size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_TRUE(published.isEmpty());

    // A refused share leaves the grants as they were.
    a.on("PUT", "/v1/talvid/sharing/grants", FakeAnswer::json(409, R"({"error":"Over the limit."})"));
    // A copy, so that it can't change along with the model.
    const std::optional<RunnerGrants> before = model->grants();
    model->shareAccount(u"acc"_s, u"al"_s, std::nullopt, 500);
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->problem(), u"Over the limit."_s);
    EXPECT_EQ(model->grants(), before);
}

TEST_F(SharingFixture, StoppingReloadsOnSuccessAndKeepsTheSentenceOnFailure)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true, R"([])", guestG1)));
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(404, "{}"));
    a.on("POST", "/v1/talvid/sharing/mac/stop", FakeAnswer(204));
    auto model = make();
    open(*model, a);
    // The second stop is made without waiting for the first one's answer, and both must still be
    // sent in this order. Without a job id the body is an empty object.
    model->stop(u"g1"_s);
    model->stop(std::nullopt);
    // One GET came from open(), the rest from the stops. The bound is loose because the number of
    // reloads after two stops in a row isn't what is tested.
    ASSERT_TRUE(waitUntil([&] { return calls(a).count("GET /v1/talvid/sharing/mac") >= 2; }));
    QList<QByteArray> bodies;
    for (const RecordedRequest &request : a.requests())
        if (request.method == "POST")
            bodies.append(request.body);
    EXPECT_EQ(bodies, (QList<QByteArray>{R"({"job":"g1"})", "{}"}));

    a.on("POST", "/v1/talvid/sharing/mac/stop", FakeAnswer::json(500, R"({"error":"It already ended."})"));
    ASSERT_TRUE(a.passLaterRequest()); // the reloads have ended
    // Counted only once the earlier reloads have ended, or one of them would look like a reload of
    // the failed stop.
    const qsizetype loads = calls(a).count("GET /v1/talvid/sharing/mac");
    model->stop(u"g1"_s);
    ASSERT_TRUE(waitUntil([&] { return model->problem().has_value(); }));
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(*model->problem(), u"It already ended."_s);
    EXPECT_EQ(calls(a).count("GET /v1/talvid/sharing/mac"), loads) << "a failed stop reloads";
}

TEST_F(SharingFixture, PollsWhileShownOnlyAndNeverWithoutARunner)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(false)));
    // Every load fails at the grants, which tests two things at once: polling goes on after a
    // failure, and the failure doesn't take away the record loaded just before.
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(500, R"({"error":"Grants are broken."})"));
    auto model = make();
    model->setPollInterval(100ms);
    model->setShown(true);
    // At least the first load and two polls.
    ASSERT_TRUE(waitUntil([&] { return calls(a).count("GET /v1/talvid/sharing/mac") >= 3; }));
    EXPECT_EQ(model->problem(), u"Grants are broken."_s);
    EXPECT_TRUE(model->mac()) << "the record loaded before the failure stays";
    model->setShown(false);
    ASSERT_TRUE(a.passLaterRequest()); // the load on its way has ended
    // A load under way when the page is hidden may still send its next GET, so the count is taken
    // only after it has ended.
    const qsizetype made = calls(a).size();
    // Past the time a poll armed before would fall due.
    ASSERT_TRUE(passTimer(2 * 100ms));
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).size(), made) << "a hidden page polls";

    // Without a runner, showing the page must neither load nor start the poll, and the record of
    // the runner left behind must go.
    unsetRunner();
    model->setShown(true);
    ASSERT_TRUE(passTimer(2 * 100ms));
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).size(), made);
    EXPECT_FALSE(model->hasRunner());
    EXPECT_FALSE(model->mac());
}

TEST_F(SharingFixture, APageGoneWhileItsAnswersAreHeldWritesNothing)
{
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)));
    a.on("GET", "/v1/talvid/sharing/grants", FakeAnswer::json(200, grantsJson("al")));
    bool gone = false;
    // One condition holds all the answers, so they are let go together and only after the model is
    // destroyed.
    const auto untilGone = [&] { return gone; };
    a.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)).delayUntil(untilGone));
    a.on("PUT", "/v1/talvid/sharing/grants", FakeAnswer::json(200, oneGrant).delayUntil(untilGone));
    a.on("POST", "/v1/talvid/sharing/mac/stop", FakeAnswer(204).delayUntil(untilGone));
    auto model = make();
    open(*model, a);
    // The record's GET is held only from here on, as open() needs its first load to be answered.
    a.on("GET", "/v1/talvid/sharing/mac", FakeAnswer::json(200, macJson(true)).delayUntil(untilGone));
    model->setSharing(false);
    // The account is already shared with al, so no card has to go out before this PUT.
    model->shareAccount(u"acc"_s, u"al"_s, 20, std::nullopt);
    model->stop(u"g1"_s);
    model->loader().reload();
    const qsizetype loaded = calls(a).size();
    // One request for each of the four calls above: a PUT of the record, a PUT of the grant, a
    // POST of the stop and a GET of the record. All must be waiting for their answers before the
    // model goes, or the test would miss one of the paths.
    ASSERT_TRUE(waitUntil([&] { return calls(a).size() >= loaded + 4; }));
    model.reset();
    gone = true;
    // Lets the released answers arrive with the model already gone. There is no value left to
    // compare; what matters is that taking them doesn't touch the destroyed model.
    EXPECT_TRUE(a.passLaterRequest());
}

} // namespace
} // namespace talvo::test
