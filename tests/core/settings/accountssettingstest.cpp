/*
 * Runs the accounts page's model and the sign-in flow against canned HTTP answers and then looks
 * at the requests that were recorded. Account lists reach both through the feed store, as updates
 * would while the page is open. Many tests hold an answer back behind a flag, act while the
 * request is on its way, and then release it, which fixes the order of overlapping steps. Before
 * checking that nothing more was sent or changed, they let one later request pass.
 */
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"
#include "core/settings/accountownlogins.h"
#include "core/settings/accountsigninflow.h"
#include "core/settings/accountssettingsmodel.h"
#include "settingsfixture.h"
#include "support/testhome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Pastes its arguments into the JSON as they are, so they must not contain quotes or backslashes.
QByteArray stateJson(const char *id, const char *agent, const char *name = "Work")
{
    return QByteArray(R"({"id":")") + id + R"(","agent":")" + agent + R"(","name":")" + name + R"(","payer":""})";
}

// Passing an empty optional leaves the runner's flag unset, so that a label can decide whether the
// account is signed in.
AccountState stateOf(const QString &id, const QString &agent, std::optional<bool> signedIn = true)
{
    AccountState state;
    state.account = {id, agent, u"Work"_s, {}, {}};
    state.runnerSignedIn = signedIn;
    return state;
}

// Supplies the page's model with a temporary settings file and a failover call that is recorded
// and can be made to fail.
class AccountsFixture : public SettingsFixture
{
protected:
    AccountsFixture()
    {
        // The runner on this computer, whose token is known.
        a.setToken("t0k");
        // Both sides get the same token, the one set on the answering side just above.
        source.setToken(u"t0k"_s);
        // Marks the runner as being on this computer, which the page's title depends on.
        store.edit(FeedArea::runner, [](FeedState &state) { state.runner.local = true; });
    }

    // Builds the model on first use, so a test can change the runner's settings before the model
    // exists. Later calls return the same model with the form as it was left.
    AccountsSettingsModel &model()
    {
        if (!m_model) {
            AccountsSettingsModel::Parts parts{source, store, settings,
                                               [this](bool on) -> QCoro::Task<> {
                                                   // Recorded before the failure is thrown, so an ask
                                                   // that fails still counts.
                                                   failoverAsked.append(on);
                                                   if (failoverFails)
                                                       throw RunnerError(u"No settings here."_s, 500);
                                                   co_return;
                                               },
                                               [] { return u"build-box"_s; }};
            m_model = std::make_unique<AccountsSettingsModel>(std::move(parts));
        }
        return *m_model;
    }

    // Replaces the whole list, so an account that is not passed is gone from it.
    void listAccounts(QList<AccountState> accounts)
    {
        store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.accounts = accounts; });
    }

    // Keeps the order of the recorded requests, so the last entry is the newest. Requests without
    // a body are included too, which makes the size a count of requests.
    QList<QByteArray> bodies(const QByteArray &method, const QByteArray &target) const
    {
        QList<QByteArray> found;
        for (const RecordedRequest &request : a.requests())
            if (request.method == method && request.target == target)
                found.append(request.body);
        return found;
    }

    QTemporaryDir folder{TestHome::path() + u"/accounts-XXXXXX"_s};
    // Its path comes from the folder, so the folder has to be declared first. Members are
    // destroyed in reverse, so the settings go before the folder they lie in.
    Settings settings{folder.filePath(u"settings.conf"_s)};
    QList<bool> failoverAsked;
    bool failoverFails = false;

private:
    // Its failover call captures this fixture and uses the two members above. Being declared last,
    // the model is destroyed before them.
    std::unique_ptr<AccountsSettingsModel> m_model;
};

TEST_F(AccountsFixture, AddingSendsTheTrimmedFormOnceAndClearsIt)
{
    // Holds back the first answer until the second press has been made, or the first might finish
    // early and the test would prove nothing.
    bool pressedTwice = false;
    a.on("POST", "/v1/accounts",
         FakeAnswer::json(200, stateJson("a1b2c3d4", "codex")).delayUntil([&] { return pressedTwice; }));
    AccountsSettingsModel &form = model();
    form.setAgent(u"codex"_s);
    form.setName(u" \t "_s);
    EXPECT_FALSE(form.canAdd()) << "a name of blanks";
    form.setName(u"  Work\t"_s);
    form.setPayer(u"   "_s);
    ASSERT_TRUE(form.canAdd());

    // A second press while the first is on its way sends nothing.
    QCoro::Task<> first = form.addAccount();
    // The task runs up to its first wait when it is called, so the form is already busy although
    // nothing has awaited it.
    EXPECT_TRUE(form.adding());
    EXPECT_FALSE(form.canAdd());
    // This has to finish while the first answer is still held back. If it waited for that answer,
    // the flag below would never be set.
    awaitTask(form.addAccount());
    pressedTwice = true;
    awaitTask(std::move(first));
    // Gives a second POST, had there been one, time to be recorded before the count.
    ASSERT_TRUE(a.passLaterRequest());
    const QList<QByteArray> sent = bodies("POST", "/v1/accounts");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(0)).object(),
              (QJsonObject{{u"agent"_s, u"codex"_s}, {u"name"_s, u"Work"_s}}))
        << "a blank payer is left out";
    // Success clears what was typed but keeps the chosen agent.
    EXPECT_EQ(form.name(), QString());
    EXPECT_EQ(form.payer(), QString());
    EXPECT_EQ(form.agent(), u"codex"_s);
    EXPECT_EQ(form.problem(), std::nullopt);

    // A refusal keeps what was typed and says why.
    a.on("POST", "/v1/accounts", FakeAnswer::json(409, R"({"error":"<b>Work</b> exists."})"));
    form.setName(u"Work"_s);
    form.setPayer(u" Ana "_s);
    awaitTask(form.addAccount());
    // The runner's words are kept exactly, tags included: the model neither escapes nor strips
    // them.
    EXPECT_EQ(form.problem(), u"<b>Work</b> exists."_s);
    EXPECT_EQ(form.name(), u"Work"_s);
    // The payer goes out without its blanks. The first form's request is still recorded, so the
    // newest body is the one to read.
    EXPECT_EQ(QJsonDocument::fromJson(bodies("POST", "/v1/accounts").last()).object().value(u"payer"_s), u"Ana"_s);
}

TEST_F(AccountsFixture, OwnLoginsGoAndComeBack)
{
    a.on("DELETE", "/v1/accounts/default", FakeAnswer::json(200, "{}"));
    a.on("DELETE", "/v1/accounts/codex", FakeAnswer::json(200, "{}"));
    a.on("DELETE", "/v1/accounts/a1b2c3d4", FakeAnswer::json(200, "{}"));
    AccountsSettingsModel &page = model();
    // An ordinary account is removed at the runner but leaves no trace in the settings, since only
    // a tool's own login can be offered again.
    awaitTask(page.remove(stateOf(u"a1b2c3d4"_s, u"claude"_s).account));
    EXPECT_EQ(settings.stringValue(OwnLogins::settingsKey), QString()) << "not an own login";
    awaitTask(page.remove(stateOf(u"default"_s, u"claude"_s).account));
    awaitTask(page.remove(stateOf(u"codex"_s, u"codex"_s).account));
    // The ids are stored sorted, although "default" was removed first.
    EXPECT_EQ(settings.stringValue(OwnLogins::settingsKey), u"codex,default"_s);

    // Offered while the runner lists no account under the id, for the tool chosen.
    listAccounts({stateOf(u"default"_s, u"claude"_s)});
    // Both own logins are noted as removed, but the runner still lists this one, so there is
    // nothing to bring back.
    EXPECT_EQ(page.ownLoginTool(), std::nullopt);
    listAccounts({});
    // No agent was chosen in this test, so the form is still on the claude it starts with.
    EXPECT_EQ(page.ownLoginTool(), u"Claude Code"_s);
    page.setAgent(u"cursor"_s);
    EXPECT_EQ(page.ownLoginTool(), std::nullopt);
    page.setAgent(u"claude"_s);

    a.on("POST", "/v1/accounts", FakeAnswer::json(200, stateJson("default", "claude")));
    awaitTask(page.useOwnLogin());
    // An own login is asked for by a flag, with no name or payer.
    EXPECT_EQ(QJsonDocument::fromJson(bodies("POST", "/v1/accounts").last()).object(),
              (QJsonObject{{u"agent"_s, u"claude"_s}, {u"default"_s, true}}));
    EXPECT_EQ(settings.stringValue(OwnLogins::settingsKey), u"codex"_s);
    // The account list is still empty here, so it is the id's removal from the settings that ends
    // the offer.
    EXPECT_EQ(page.ownLoginTool(), std::nullopt);

    // A failed removal keeps the list and shows the runner's words.
    a.on("DELETE", "/v1/accounts/default", FakeAnswer::json(500, R"({"error":"Busy."})"));
    awaitTask(page.remove(stateOf(u"default"_s, u"claude"_s).account));
    // "default" is not noted again, because the runner refused to let it go.
    EXPECT_EQ(settings.stringValue(OwnLogins::settingsKey), u"codex"_s);
    EXPECT_EQ(page.problem(), u"Busy."_s);
}

TEST_F(AccountsFixture, WithoutARunnerNothingIsSent)
{
    // Comes before the model is built, so the model never sees a runner.
    unsetRunner();
    AccountsSettingsModel &page = model();
    EXPECT_FALSE(page.hasRunner());
    page.setName(u"Work"_s);
    awaitTask(page.addAccount());
    // Adding reports through the page's own problem text, while a lift throws to its caller, and
    // the two use different words.
    EXPECT_EQ(page.problem(), u"Talvo isn't connected to its runner on this computer yet."_s);
    try {
        awaitTask(page.lift(u"a1b2c3d4"_s, true));
        // Reached only if the lift returns without throwing.
        ADD_FAILURE() << "a lift without a runner";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), u"Set the runner's URL in Settings first."_s);
    }
    EXPECT_TRUE(a.requests().isEmpty());
}

TEST_F(AccountsFixture, OverlappingActionsEachHoldTheirOwnControl)
{
    // Two flags fix the order: x's answer waits for the second press, and y's waits until x has
    // ended. So y is certainly still on its way when x finishes.
    bool pressedAgain = false;
    bool xEnded = false;
    a.on("POST", "/v1/accounts/x/reserve",
         FakeAnswer::json(200, stateJson("x", "claude")).delayUntil([&] { return pressedAgain; }));
    a.on("POST", "/v1/accounts/y/reserve",
         FakeAnswer::json(200, stateJson("y", "claude")).delayUntil([&] { return xEnded; }));
    AccountsSettingsModel &page = model();
    QCoro::Task<> x = page.lift(u"x"_s, true);
    QCoro::Task<> y = page.lift(u"y"_s, true);
    // Returns at once and sends nothing, even though it asks for the opposite. The single recorded
    // body further down, with lift true, shows that it was dropped and not queued.
    awaitTask(page.lift(u"x"_s, false)); // pressed again while its first is on its way
    EXPECT_TRUE(page.lifting(u"x"_s));
    pressedAgain = true;
    awaitTask(std::move(x));
    EXPECT_FALSE(page.lifting(u"x"_s));
    EXPECT_TRUE(page.lifting(u"y"_s)) << "the other row's lift is still on its way";
    xEnded = true;
    awaitTask(std::move(y));
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_FALSE(page.lifting(u"y"_s));
    EXPECT_EQ(bodies("POST", "/v1/accounts/x/reserve"), QList<QByteArray>{R"({"lift":true})"});

    // A failure reaches the row unchanged, and the row may turn it again.
    a.on("POST", "/v1/accounts/x/reserve", FakeAnswer::json(403, R"({"error":"Not yours."})"));
    EXPECT_THROW(awaitTask(page.lift(u"x"_s, true)), RunnerError);
    // The mark must be cleared on failure as well, or this row's switch would stay blocked.
    EXPECT_FALSE(page.lifting(u"x"_s));
}

TEST_F(AccountsFixture, FailoverProblemsAndTitles)
{
    AccountsSettingsModel &page = model();
    // Nothing has come from the runner about failover yet, so it is unknown, which is not the same
    // as off.
    EXPECT_EQ(page.failover(), std::nullopt);
    EXPECT_EQ(page.title(), u"Accounts on this computer"_s);
    failoverFails = true;
    // The failure is caught and kept as text, so awaiting this doesn't throw.
    awaitTask(page.setFailover(true));
    EXPECT_EQ(page.failoverProblem(), u"No settings here."_s);
    failoverFails = false;
    awaitTask(page.setFailover(false));
    // The next success clears the old problem.
    EXPECT_EQ(page.failoverProblem(), std::nullopt);
    EXPECT_EQ(failoverAsked, (QList<bool>{true, false}));

    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.local = false; });
    // For a runner elsewhere, the title takes the name from the callback given to the model.
    EXPECT_EQ(page.title(), u"Accounts on build-box"_s);
}

TEST_F(AccountsFixture, OnlyTheShownAccountsSheetEndsItsSignIn)
{
    AccountsSettingsModel &page = model();
    page.setSigningIn(stateOf(u"x"_s, u"claude"_s).account);
    // Replaces x, so only one account is signing in at a time.
    page.setSigningIn(stateOf(u"y"_s, u"codex"_s).account);
    // Ends nothing, because the id isn't that of the account now shown. Without that check, a
    // sheet closing late would shut the one that replaced it.
    page.endSignIn(u"x"_s); // x's sheet went late
    ASSERT_TRUE(page.signingIn().has_value());
    EXPECT_EQ(page.signingIn()->id, u"y"_s);
    page.endSignIn(u"y"_s);
    EXPECT_EQ(page.signingIn(), std::nullopt);
}

// The sign-in flow, with its opener and clipboard recorded.
class SignInFixture : public AccountsFixture
{
protected:
    // Each call makes a new flow, as each sheet would have. The tools write to this fixture's
    // lists, so a flow must not outlive the fixture. Opening always reports success.
    std::unique_ptr<AccountSignInFlow> flow(const QString &id = u"a1b2c3d4"_s, const QString &agent = u"claude"_s)
    {
        SignInTools tools;
        tools.open = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        tools.copy = [this](const QString &text) { copied.append(text); };
        AccountSignInFlow::Parts parts{source, store, [] { return u"This computer"_s; }, tools};
        return std::make_unique<AccountSignInFlow>(std::move(parts), stateOf(id, agent).account);
    }

    // The second argument goes into the JSON bare as the value of pasteCode, so it has to be a
    // JSON literal such as true; left empty, it becomes false.
    static QByteArray signIn(const char *url, const char *extra = "")
    {
        return QByteArray(R"({"account":"a1b2c3d4","url":")") + url + R"(","pasteCode":)"
            + (QByteArray(extra).isEmpty() ? "false" : extra) + "}";
    }

    int deletes() const { return int(bodies("DELETE", "/v1/accounts/a1b2c3d4/sign-in").size()); }

    QList<QUrl> opened;
    QList<QString> copied;
};

TEST_F(SignInFixture, ARefusedPageIsDroppedAndNothingOpens)
{
    // One reason each: plain http, a user name in the address, a port written out even though it
    // is the usual one, and a host that merely ends in the right letters.
    const char *refused[] = {"http://claude.ai/x", "https://user@claude.ai/x", "https://claude.ai:443/x",
                             "https://evilclaude.ai/x"};
    for (const char *page : refused) {
        SCOPED_TRACE(page);
        a.on("GET", "/v1/accounts/a1b2c3d4/sign-in",
             FakeAnswer::json(200,
                              QByteArray(R"({"account":"a1b2c3d4","url":")") + page
                                  + R"(","userCode":"WXYZ","pasteCode":false})"));
        a.on("DELETE", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, "{}"));
        // Requests pile up over the loop, so each page is measured against the count before it: 0
        // to 1, then 1 to 2, and so on.
        const int before = deletes();
        auto signing = flow();
        signing->start();
        ASSERT_TRUE(waitUntil([&] { return signing->problem().has_value(); }));
        EXPECT_EQ(
            *signing->problem(),
            u"This computer answered with a page that isn't Claude Code's own sign-in, so Talvo opened nothing."_s);
        // Checked without another wait, so the DELETE must already have been recorded by the time
        // the problem appears.
        EXPECT_EQ(deletes(), before + 1) << "dropped before the sentence shows";
        EXPECT_EQ(signing->signIn(), std::nullopt);
    }
    EXPECT_TRUE(opened.isEmpty());
    // The answers carried a user code, and that must not be copied from a refused page either.
    EXPECT_TRUE(copied.isEmpty());
}

TEST_F(SignInFixture, APassingPageCopiesTheCodeAndOpens)
{
    a.on("GET", "/v1/accounts/a1b2c3d4/sign-in",
         FakeAnswer::json(200,
                          R"({"account":"a1b2c3d4","url":"https://Claude.AI/oauth?x=1","userCode":"AB-12",)"
                          R"("pasteCode":false})"));
    auto signing = flow();
    signing->start();
    signing->start(); // once per sheet
    ASSERT_TRUE(waitUntil([&] { return signing->signIn().has_value(); }));
    EXPECT_EQ(copied, QList<QString>{u"AB-12"_s});
    // The host came as Claude.AI and is compared in lower case, since QUrl lowers the host;
    // capitals there are no reason to refuse.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://claude.ai/oauth?x=1"_s)});
    signing->openAgain();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(copied.size(), 1) << "opening again copies nothing";
    // One GET covers both calls to start and the second opening, which reuses the page already
    // received.
    EXPECT_EQ(bodies("GET", "/v1/accounts/a1b2c3d4/sign-in").size(), 1);
}

TEST_F(SignInFixture, AfterCancelALateAnswerOpensNothing)
{
    // Keeps the GET unanswered until after the cancel, so that its page arrives for a sheet that
    // is already gone.
    bool cancelled = false;
    a.on("GET", "/v1/accounts/a1b2c3d4/sign-in",
         FakeAnswer::json(200, signIn("https://claude.ai/oauth")).delayUntil([&] { return cancelled; }));
    a.on("DELETE", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, "{}"));
    auto signing = flow();
    signing->start();
    signing->cancel();
    cancelled = true;
    // Cancelling sends the DELETE by itself, without a page having been received.
    ASSERT_TRUE(waitUntil([&] { return deletes() == 1; }));
    ASSERT_TRUE(a.passLaterRequest()); // the late answer has come, and whatever it set off
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(signing->signIn(), std::nullopt);
    // Still one: the late page is ignored and doesn't set off a second DELETE.
    EXPECT_EQ(deletes(), 1);
}

TEST_F(SignInFixture, CodesAreSentTrimmedOnceAndEndTheSignIn)
{
    a.on("GET", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, signIn("https://claude.ai/oauth", "true")));
    // Holds the refusal back until both real presses and the blank one before them have been made.
    bool pressedThrice = false;
    a.on("POST", "/v1/accounts/a1b2c3d4/sign-in",
         FakeAnswer::json(400, R"({"error":"That code is old."})").delayUntil([&] { return pressedThrice; }));
    auto signing = flow();
    int ended = 0;
    QObject::connect(signing.get(), &AccountSignInFlow::ended, [&] { ++ended; });
    signing->start();
    ASSERT_TRUE(waitUntil([&] { return signing->signIn().has_value(); }));
    EXPECT_TRUE(copied.isEmpty()) << "no user code: the clipboard is left alone";
    signing->setCode(u" \n "_s);
    EXPECT_FALSE(signing->canSubmit());
    // A blank code sends nothing even when submit is called directly, so the guard isn't only in
    // the button. The single body checked below proves it.
    signing->submit();
    signing->setCode(u"\n abc-123 \t"_s);
    signing->submit();
    signing->submit(); // while one is on its way
    EXPECT_TRUE(signing->sending());
    pressedThrice = true;
    ASSERT_TRUE(waitUntil([&] { return !signing->sending(); }));
    ASSERT_TRUE(a.passLaterRequest());
    // Only the copy that is sent is trimmed; the field keeps its blanks, as the check on the code
    // shows.
    EXPECT_EQ(bodies("POST", "/v1/accounts/a1b2c3d4/sign-in"), QList<QByteArray>{R"({"code":"abc-123"})"});
    EXPECT_EQ(signing->problem(), u"That code is old."_s);
    EXPECT_EQ(signing->code(), u"\n abc-123 \t"_s);
    // A refused code leaves the sheet open for another try.
    EXPECT_EQ(ended, 0);

    a.on("POST", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, stateJson("a1b2c3d4", "claude")));
    // Sends the code still in the field, now that the first request is over. This time it is
    // accepted, and that ends the sign-in.
    signing->submit();
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
}

TEST_F(SignInFixture, ACodeAcceptedAfterTheSheetWentEndsNothing)
{
    a.on("GET", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, signIn("https://claude.ai/oauth", "true")));
    // The accepted code's answer is held back until the sheet has been cancelled.
    bool gone = false;
    a.on("POST", "/v1/accounts/a1b2c3d4/sign-in",
         FakeAnswer::json(200, stateJson("a1b2c3d4", "claude")).delayUntil([&] { return gone; }));
    a.on("DELETE", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, "{}"));
    auto signing = flow();
    int ended = 0;
    QObject::connect(signing.get(), &AccountSignInFlow::ended, [&] { ++ended; });
    signing->start();
    ASSERT_TRUE(waitUntil([&] { return signing->signIn().has_value(); }));
    signing->setCode(u"abc"_s);
    signing->submit();
    signing->cancel();
    gone = true;
    // The three are the GET for the page, the POST with the code and the DELETE from the cancel.
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 3; }));
    ASSERT_TRUE(a.passLaterRequest()); // the accepted code's answer has come
    EXPECT_EQ(ended, 0);

    // And with the flow gone altogether.
    auto second = flow();
    second->start();
    // The same held answer serves again, so the flag has to be down before the second code is
    // submitted.
    gone = false;
    ASSERT_TRUE(waitUntil([&] { return second->signIn().has_value(); }));
    second->setCode(u"abc"_s);
    second->submit();
    // Destroys the flow while its POST is unanswered. The answer then arrives with no flow to
    // receive it, and must not touch the one that is gone.
    second.reset();
    gone = true;
    EXPECT_TRUE(a.passLaterRequest());
}

TEST_F(SignInFixture, OnlyAChangeToSignedInEndsIt)
{
    // The list is filled before the flow is made, so the flow starts out knowing the account as
    // signed in.
    listAccounts({stateOf(u"a1b2c3d4"_s, u"claude"_s, true)});
    auto signing = flow();
    int ended = 0;
    QObject::connect(signing.get(), &AccountSignInFlow::ended, [&] { ++ended; });
    // A new list in which this account hasn't changed must not close the sheet, or signing in
    // again to a working account would be impossible.
    listAccounts({stateOf(u"a1b2c3d4"_s, u"claude"_s, true), stateOf(u"b"_s, u"codex"_s)});
    EXPECT_EQ(ended, 0) << "signed in when the sheet came up";
    listAccounts({stateOf(u"a1b2c3d4"_s, u"claude"_s, false)});
    // Going to signed out ends nothing, but it makes the next signed-in state count as a change.
    EXPECT_EQ(ended, 0);
    AccountState labelled = stateOf(u"a1b2c3d4"_s, u"claude"_s, std::nullopt);
    labelled.label = u"Max"_s;
    listAccounts({labelled});
    EXPECT_EQ(ended, 1) << "a label signs it in when the runner gives no flag";
}

TEST_F(SignInFixture, NoRunnerSaysSo)
{
    unsetRunner();
    auto signing = flow(u"x"_s, u"gemini"_s);
    // An agent with no display name is shown by its id.
    EXPECT_EQ(signing->agentName(), u"gemini"_s);
    signing->start();
    // Read straight after start, without waiting, so the problem must be set before start returns.
    EXPECT_EQ(signing->problem(), u"Talvo isn't connected to its runner on this computer yet."_s);
    signing->cancel();
    // Neither start nor cancel sends anything: with no runner, there is no sign-in to drop.
    EXPECT_TRUE(a.requests().isEmpty());
}

} // namespace
} // namespace talvo::test
