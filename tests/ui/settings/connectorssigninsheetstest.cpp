// The connectors page's sign-in sheets and address prompts over their flows, a loopback runner,
// the real clipboard and a browser that only records what it is asked to open.
#include "ui/settings/connectorssigninsheets.h"
#include "core/records/api/signin.h"
#include "core/settings/githubsigninflow.h"
#include "core/settings/plexumsigninflow.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakesigninpage.h"
#include "support/handclock.h"
#include "support/screens.h"
#include "support/urlcatcher.h"
#include "ui/settings/githubsigninsheet.h"
#include "ui/settings/plexumaddressprompt.h"
#include "ui/settings/plexumsigninsheet.h"
#include "ui/settings/setfield.h"
#include "ui/settings/signinwaiting.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::FakeAnswer;
using test::waitUntil;

const QByteArray connectorDeviceCode =
    R"({"url":"https://github.com/login/device","userCode":"WDJB-MJHT","expiresAt":"x"})";
const QByteArray plexumPage =
    R"({"url":"https://auth.plexum.example/login?s=1","server":"https://auth.plexum.example"})";
const QUrl plexumPageUrl(QStringLiteral("https://auth.plexum.example/login?s=1"));

QByteArray pending(const QByteArray &signIn = plexumPage)
{
    return R"({"connected":false,"url":"https://mcp.plexum.example/v1","signIn":)" + signIn + "}";
}

PlexumStatus::Server server(const QString &name = QStringLiteral("mcp.plexum.example"))
{
    return {std::nullopt, name, QUrl(QStringLiteral("https://mcp.plexum.example/v1"))};
}

QStringList labelTexts(const QWidget *sheet)
{
    QStringList texts;
    for (const QLabel *label : sheet->findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        texts.append(label->text());
    }
    return texts;
}

class SignInSheetsTest : public testing::Test
{
protected:
    SignInSheetsTest()
    {
        window.resize(640, 520);
        window.show();
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    }

    void startGitHub()
    {
        const int begun = page.begun;
        gitHub.beginGitHubSignIn(fake.runner(), QStringLiteral("github"));
        ASSERT_TRUE(waitUntil([&] { return page.begun == begun + 1 && page.busy == 0; }));
    }

    void startPlexum(const PlexumStatus::Server &to = server())
    {
        fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, plexumPage));
        fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
        const int begun = page.begun;
        plexum.beginPlexumSignIn(to, QStringLiteral("plexum"));
        ASSERT_TRUE(waitUntil([&] { return page.begun == begun + 1 && page.busy == 0; }));
        ASSERT_NE(sheets->plexumSheet(), nullptr);
    }

    test::FakeRunner fake;
    test::HandClock clock;
    test::FakeSignInPage page{fake.runner()};
    test::UrlCatcher browser{QStringLiteral("https")};
    QWidget window;
    bool noBrowser = false; // the desktop takes no address
    SignInTools::Open open = [this](const QUrl &url) { return !noBrowser && QDesktopServices::openUrl(url); };
    PlexumSignInFlow plexum{page, {clock.sleep(), open, {}}};
    GitHubSignInFlow gitHub{page, {clock.sleep(), open, {}}};
    ConnectorsSignInSheets *sheets = new ConnectorsSignInSheets(&window, plexum, gitHub);
};

TEST_F(SignInSheetsTest, GitHubSheetCopiesOnlyAPassingCodeAndOpensOnlyGitHubsPage)
{
    // A failed check: the runner is told to drop it, nothing opens, the clipboard keeps its text.
    fake.on("POST", "/v1/github/sign-in",
            FakeAnswer::json(200,
                             R"({"url":"https://github.com/login/device/","userCode":"WDJB-MJHT",)"
                             R"("expiresAt":"x"})"));
    fake.on("DELETE", "/v1/github/sign-in", FakeAnswer::json(200, "{}"));
    startGitHub();
    EXPECT_EQ(fake.count("DELETE", "/v1/github/sign-in"), 1);
    EXPECT_TRUE(browser.opened().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(sheets->gitHubSheet(), nullptr);

    // A passing one: exactly the code, as plain text alone, and GitHub's own page.
    fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, connectorDeviceCode));
    startGitHub();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(copied->text(), QStringLiteral("WDJB-MJHT"));
    EXPECT_EQ(browser.opened(), QList<QUrl>{gitHubDeviceLoginPage()});

    GitHubSignInSheet *sheet = sheets->gitHubSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), 400);
    QLabel *code = sheet->codeLabel();
    EXPECT_EQ(code->text(), QStringLiteral("WDJB-MJHT"));
    EXPECT_EQ(code->font().pixelSize(), 30);
    EXPECT_TRUE(code->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_EQ(code->accessibleName(), QStringLiteral("Code W D J B - M J H T"));
    EXPECT_TRUE(labelTexts(sheet).contains(
        QStringLiteral("GitHub's CLI on this computer keeps the login. Talvo only learns that it worked.")));
    test::saveScreen(sheet, QStringLiteral("settings-github-signin"));

    // Return presses nothing, whichever button has the focus.
    for (QPushButton *button : {sheet->againButton(), sheet->cancelButton()}) {
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
    }
    // A cancel sent by a press would be there before a later request is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(browser.opened().size(), 1);
    EXPECT_EQ(fake.count("DELETE", "/v1/github/sign-in"), 1);

    // "Open the Page Again" opens GitHub's page and leaves a newer clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    sheet->againButton()->click();
    EXPECT_EQ(browser.opened().size(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));

    // Escape is "Cancel": the sheet closes and the runner is told to drop the sign-in.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(gitHub.gitHubSignIn().has_value());
    EXPECT_EQ(sheets->gitHubSheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return fake.count("DELETE", "/v1/github/sign-in") == 2; }));
}

// With no browser on the desktop a sheet never says its page opened: it says no browser took it
// and shows the page's whole address, the code staying on the clipboard; once "Open the Page
// Again" finds a browser, it says the page opened.
TEST_F(SignInSheetsTest, ASheetWhosePageNoBrowserTookSaysSoAndShowsTheAddress)
{
    noBrowser = true;
    fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, connectorDeviceCode));
    startGitHub();
    GitHubSignInSheet *gitHubSheet = sheets->gitHubSheet();
    ASSERT_NE(gitHubSheet, nullptr);
    EXPECT_EQ(gitHubSheet->explanationLabel()->text(),
              QStringLiteral("Talvo couldn't find a browser to open GitHub's page. Open this address in a browser "
                             "and type this code there; it's on your clipboard."));
    EXPECT_TRUE(gitHubSheet->addressLabel()->isVisible());
    EXPECT_EQ(gitHubSheet->addressLabel()->text(), QStringLiteral("https://github.com/login/device"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("WDJB-MJHT"));
    test::saveScreen(gitHubSheet, QStringLiteral("settings-github-signin-no-browser"));
    noBrowser = false;
    gitHubSheet->againButton()->click();
    EXPECT_EQ(browser.opened(), QList<QUrl>{gitHubDeviceLoginPage()});
    EXPECT_EQ(gitHubSheet->explanationLabel()->text(),
              QStringLiteral("GitHub's page opened in your browser. Type this code there; it's on your clipboard."));
    EXPECT_FALSE(gitHubSheet->addressLabel()->isVisible());
    fake.on("DELETE", "/v1/github/sign-in", FakeAnswer::json(200, "{}"));
    QTest::keyClick(gitHubSheet, Qt::Key_Escape);

    noBrowser = true;
    startPlexum();
    PlexumSignInSheet *plexumSheet = sheets->plexumSheet();
    EXPECT_EQ(plexumSheet->explanationLabel()->text(),
              QStringLiteral("Talvo couldn't find a browser to open mcp.plexum.example's sign-in. Open this address "
                             "in a browser and sign in there; every agent on every account uses it after that."));
    EXPECT_TRUE(plexumSheet->addressLabel()->isVisible());
    EXPECT_EQ(plexumSheet->addressLabel()->text(), plexumPageUrl.toString());
    test::saveScreen(plexumSheet, QStringLiteral("settings-plexum-signin-no-browser"));
    noBrowser = false;
    plexumSheet->againButton()->click();
    ASSERT_TRUE(waitUntil([&] { return browser.opened().size() == 2; }));
    EXPECT_TRUE(plexumSheet->explanationLabel()->text().endsWith(QStringLiteral("'s sign-in opened in your browser. "
                                                                                "Sign in there; every agent on every "
                                                                                "account uses it after that.")));
    EXPECT_FALSE(plexumSheet->addressLabel()->isVisible());
}

TEST_F(SignInSheetsTest, GitHubSheetClosesWhenTheRunnerReportsTheLogin)
{
    fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, connectorDeviceCode));
    startGitHub();
    QPointer<GitHubSignInSheet> sheet = sheets->gitHubSheet();
    ASSERT_TRUE(sheet);
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":true,"user":"octo"})"));
    clock.advance(SignInTools::pollInterval - 1ms);
    // A question asked as the clock moved would be there before a later one is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("GET", "/v1/github"), 0);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
    EXPECT_EQ(fake.count("DELETE", "/v1/github/sign-in"), 0);
    EXPECT_TRUE(page.problems.isEmpty());
}

TEST_F(SignInSheetsTest, PlexumSheetWaitsOpensThePageAgainAndCancels)
{
    startPlexum();
    EXPECT_EQ(browser.opened(), QList<QUrl>{plexumPageUrl});
    PlexumSignInSheet *sheet = sheets->plexumSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 400);
    EXPECT_EQ(sheet->hostLabel()->text(), QStringLiteral("auth.plexum.example"));
    EXPECT_EQ(sheet->hostLabel()->accessibleName(), QStringLiteral("Signing in at auth.plexum.example"));
    const QStringList texts = labelTexts(sheet);
    EXPECT_TRUE(texts.contains(QStringLiteral("mcp.plexum.example's sign-in opened in your browser. Sign in there; "
                                              "every agent on every account uses it after that.")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("talvid on this computer keeps the login. Talvo only learns that it worked.")));
    EXPECT_TRUE(sheet->waiting()->isSpinning());
    test::saveScreen(sheet, QStringLiteral("settings-plexum-signin"));

    // The same page keeps the sheet; another page replaces it.
    plexum.resumePlexumSignIn(fake.runner(), QStringLiteral("plexum"));
    ASSERT_TRUE(waitUntil([&] { return browser.opened().size() == 2; }));
    EXPECT_EQ(sheets->plexumSheet(), sheet);
    fake.on("GET", "/v1/plexum",
            FakeAnswer::json(200,
                             pending(R"({"url":"https://auth.plexum.example/b",)"
                                     R"("server":"https://auth.plexum.example"})")));
    plexum.resumePlexumSignIn(fake.runner(), QStringLiteral("plexum"));
    ASSERT_TRUE(waitUntil([&] { return browser.opened().size() == 3; }));
    ASSERT_NE(sheets->plexumSheet(), nullptr);
    EXPECT_NE(sheets->plexumSheet(), sheet);
    EXPECT_EQ(fake.count("DELETE", "/v1/plexum/sign-in"), 0);
    sheet = sheets->plexumSheet();

    // "Open the Page Again" opens the shown page while the runner still waits on it...
    sheet->againButton()->click();
    ASSERT_TRUE(waitUntil([&] { return browser.opened().size() == 4; }));
    EXPECT_EQ(browser.opened().back(), QUrl(QStringLiteral("https://auth.plexum.example/b")));

    // ...and an answer that comes after the sheet closed opens nothing.
    bool closed = false;
    fake.on("GET", "/v1/plexum",
            FakeAnswer::json(200,
                             pending(R"({"url":"https://auth.plexum.example/b",)"
                                     R"("server":"https://auth.plexum.example"})"))
                .delayUntil([&] { return closed; }));
    fake.on("DELETE", "/v1/plexum/sign-in", FakeAnswer::json(200, "{}"));
    const qsizetype gets = fake.count("GET", "/v1/plexum");
    sheet->againButton()->click();
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/plexum") == gets + 1; }));
    QTest::keyClick(sheet, Qt::Key_Escape);
    closed = true;
    EXPECT_FALSE(plexum.plexumSignIn().has_value());
    // The late answer to the question before has come back too.
    ASSERT_TRUE(waitUntil([&] { return fake.count("DELETE", "/v1/plexum/sign-in") == 1 && fake.isEveryClientGone(); }));
    test::spinFor(0ms);
    EXPECT_EQ(browser.opened().size(), 4);
    EXPECT_EQ(sheets->plexumSheet(), nullptr);
}

TEST_F(SignInSheetsTest, WithTheRunnerGoneTheSheetSaysSoAndItsSpinnerStops)
{
    const struct
    {
        const char *name;
        bool gitHubSheet;
    } cases[] = {{"plexum", false}, {"github", true}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        page.follow(fake.runner());
        if (row.gitHubSheet) {
            fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, connectorDeviceCode));
            startGitHub();
        } else {
            startPlexum();
        }
        SignInWaiting *waiting = row.gitHubSheet ? sheets->gitHubSheet()->waiting() : sheets->plexumSheet()->waiting();
        EXPECT_TRUE(waiting->isSpinning());
        page.follow(std::nullopt);
        const qsizetype before = fake.requests().size();
        clock.advance(SignInTools::pollInterval);
        ASSERT_TRUE(waitUntil([&] { return !waiting->isSpinning(); }));
        EXPECT_EQ(waiting->text(), noRunnerToAskSentence());
        EXPECT_TRUE(waiting->isVisible());
        EXPECT_EQ(fake.requests().size(), before + 1); // the turn under way, then nothing
        if (!row.gitHubSheet)
            test::saveScreen(sheets->plexumSheet(), QStringLiteral("settings-plexum-signin-stopped"));

        // Cancel still closes it; with no runner it sends nothing.
        QWidget *sheet = row.gitHubSheet ? static_cast<QWidget *>(sheets->gitHubSheet()) : sheets->plexumSheet();
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !sheets->plexumSheet() && !sheets->gitHubSheet(); }));
        // A cancel sent on the close would be there before a later request is answered.
        ASSERT_TRUE(fake.passLaterRequest());
        ASSERT_EQ(fake.requests().size(), before + 2) << "no runner to send to: only the later request";
        EXPECT_EQ(fake.requests().back().target, QByteArray("/v1/jobs/later"));
    }
}

TEST_F(SignInSheetsTest, PromptsEnableConnectOnlyForAnAddressTheyAccept)
{
    // "Another Plexum": an https address without a login, a query or a fragment.
    plexum.askOtherPlexum();
    PlexumAddressPrompt *another = sheets->anotherPlexumPrompt();
    ASSERT_NE(another, nullptr);
    EXPECT_TRUE(another->isVisible());
    QLineEdit &field = another->field()->edit();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("https://"));
    EXPECT_EQ(field.accessibleName(), QStringLiteral("MCP URL"));
    EXPECT_FALSE(another->connectButton()->isEnabled());
    for (const char *refused : {"https://user:pass@mcp.example.org", "https://mcp.example.org/?a=1", "http://x.org"}) {
        field.clear();
        QTest::keyClicks(&field, QString::fromLatin1(refused));
        EXPECT_FALSE(another->connectButton()->isEnabled()) << refused;
    }
    field.clear();
    QTest::keyClicks(&field, QStringLiteral(" https://mcp.example.org/v1 "));
    EXPECT_TRUE(another->connectButton()->isEnabled());
    EXPECT_TRUE(labelTexts(another).contains(QStringLiteral(
        "Its MCP server's address, starting with https://. You sign in on its own page, once, for every agent on "
        "this computer.")));
    test::saveScreen(another, QStringLiteral("settings-plexum-prompt"));

    // Return connects: the prompt closes and the runner is asked for the typed server.
    fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(500, R"({"error":"No."})"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_FALSE(plexum.askingPlexum());
    EXPECT_EQ(sheets->anotherPlexumPrompt(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return page.problems.contains(QStringLiteral("plexum")); }));
    EXPECT_EQ(fake.requests().back().body, QByteArray(R"({"url":"https://mcp.example.org/v1"})"));

    // "Connect Plexum": a query is fine, a login is not; Escape closes it and switches nothing.
    plexum.askPluginAddress(QStringLiteral("plexum"));
    PlexumAddressPrompt *connectPrompt = sheets->connectPlexumPrompt();
    ASSERT_NE(connectPrompt, nullptr);
    QLineEdit &address = connectPrompt->field()->edit();
    EXPECT_TRUE(address.text().isEmpty());
    QTest::keyClicks(&address, QStringLiteral("https://user:pass@mcp.example.org"));
    EXPECT_FALSE(connectPrompt->connectButton()->isEnabled());
    QTest::keyClick(connectPrompt, Qt::Key_Escape);
    EXPECT_FALSE(plexum.asking().has_value());
    EXPECT_EQ(sheets->connectPlexumPrompt(), nullptr);
    EXPECT_TRUE(page.switches.isEmpty());

    plexum.askPluginAddress(QStringLiteral("plexum"));
    connectPrompt = sheets->connectPlexumPrompt();
    ASSERT_NE(connectPrompt, nullptr);
    EXPECT_TRUE(connectPrompt->field()->edit().text().isEmpty());
    QTest::keyClicks(&connectPrompt->field()->edit(), QStringLiteral("https://mcp.example.org/v1?team=a"));
    ASSERT_TRUE(connectPrompt->connectButton()->isEnabled());
    connectPrompt->connectButton()->click();
    EXPECT_EQ(sheets->connectPlexumPrompt(), nullptr);
    ASSERT_EQ(page.switches.size(), 1);
    EXPECT_EQ(page.switches.front().config->value(QStringLiteral("url")),
              QStringLiteral("https://mcp.example.org/v1?team=a"));
}

TEST_F(SignInSheetsTest, RunnerWordsShowAsPlainText)
{
    page.place = QStringLiteral("<b>x</b>");
    startPlexum(server(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(labelTexts(sheets->plexumSheet())
                    .contains(QStringLiteral("<b>x</b> keeps the login. Talvo only learns that it worked.")));
    EXPECT_TRUE(labelTexts(sheets->plexumSheet())
                    .contains(QStringLiteral("<b>x</b>'s sign-in opened in your browser. Sign in there; every agent on "
                                             "every account uses it after that.")));
    fake.on("DELETE", "/v1/plexum/sign-in", FakeAnswer::json(200, "{}"));
    sheets->plexumSheet()->cancelButton()->click();
    EXPECT_EQ(sheets->plexumSheet(), nullptr);

    fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, connectorDeviceCode));
    startGitHub();
    EXPECT_TRUE(labelTexts(sheets->gitHubSheet())
                    .contains(QStringLiteral("GitHub's CLI on <b>x</b> keeps the login. Talvo only learns that it "
                                             "worked.")));
    plexum.askPluginAddress(QStringLiteral("plexum"));
    ASSERT_NE(sheets->connectPlexumPrompt(), nullptr);
    EXPECT_TRUE(labelTexts(sheets->connectPlexumPrompt())
                    .contains(QStringLiteral("Your Plexum MCP server's address, starting with https://. Agents get its "
                                             "tools on <b>x</b>; its login stays Plexum's own.")));
}

} // namespace
} // namespace talvo
