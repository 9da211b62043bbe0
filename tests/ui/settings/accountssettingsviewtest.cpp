// The accounts page, its rows and the account sign-in sheet.
#include "ui/settings/accountssettingsview.h"
#include "core/platform/settings.h"
#include "core/platform/wakewatch.h"
#include "core/settings/accountsigninflow.h"
#include "core/settings/accountssettingsmodel.h"
#include "core/settings/settingsfixture.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/urlcatcher.h"
#include "ui/settings/accountsections.h"
#include "ui/settings/accountsigninsheet.h"
#include "ui/settings/accountusagerow.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setmeter.h"
#include "ui/settings/setselect.h"
#include "ui/settings/setswitch.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Every reset time in the accounts is counted from this moment, so the durations the page words do
// not depend on the day the tests run.
const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());

// A signed-in, connected account with no 5-hour figures. `week` is a share from 0 to 1, and
// std::nullopt means that no weekly use is known.
AccountState account(const QString &id, const QString &agent, const QString &name, std::optional<double> week)
{
    AccountState state;
    state.account = {id, agent, name, {}, {}};
    state.runnerSignedIn = true;
    state.sevenDay = week;
    state.sevenDayResets = now.addDays(3);
    state.plexum = true;
    return state;
}

// The order matters: tests change entries by index, with 0 for Personal, 1 for Work and 3 for
// Team, and the page's groups and Tab order are checked against it.
QList<AccountState> fourAccounts()
{
    AccountState personal = account(u"default"_s, u"claude"_s, u"Personal"_s, 0.4);
    personal.account.payer = u"Ana"_s;
    personal.fiveHour = 0.3;
    personal.plexumJobs = 3;
    personal.plexumUsed = 2;
    AccountState work = account(u"a1b2c3d4"_s, u"claude"_s, u"Work"_s, 0.85);
    work.fiveHour = 0.86;
    // 7500 seconds ahead, which the row words as "2 h 5 min".
    work.fiveHourResets = now.addSecs(2 * 3600 + 5 * 60);
    AccountState codex = account(u"codex"_s, u"codex"_s, u"Codex login"_s, 0.97);
    // Lifted until tomorrow, so this row's reserve switch starts on, while Work, with no such
    // time, starts off.
    codex.reserveLifted = now.addDays(1);
    codex.fullUntil = now.addSecs(2 * 3600);
    codex.plexum = false;
    // No weekly figure and no sign-in: the row that hides its meter and offers the sign-in button.
    AccountState team = account(u"0badc0de"_s, u"cursor"_s, u"Team"_s, std::nullopt);
    team.runnerSignedIn = false;
    return {personal, work, codex, team};
}

// A runner on this computer with four accounts, at a fixed time.
class AccountsPage : public SettingsFixture
{
protected:
    // The store is filled before any view exists, so the first drawing already has the accounts.
    // The runner is marked as local because the page offers adding, removing and signing in just
    // for a runner on this computer.
    AccountsPage()
    {
        // The runner on this computer, whose token is known.
        a.setToken("t0k");
        source.setToken(u"t0k"_s);
        store.edit(FeedArea::runner, [](FeedState &state) { state.runner.local = true; });
        setAccounts(fourAccounts());
        store.edit(FeedArea::settings, [](FeedState &state) { state.settings.accountFailover = true; });
    }

    // The view goes first and the events still queued are handled here, while the model, the store
    // and the clock they may reach are alive.
    ~AccountsPage() override
    {
        m_view.reset();
        QApplication::processEvents();
    }

    // Replaces the whole list through the store, the way a report from the runner reaches the
    // page. An open view has redrawn by the time this returns: tests read its rows straight after.
    void setAccounts(const QList<AccountState> &accounts)
    {
        store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.accounts = accounts; });
    }

    // Made at the first call, so a test can change the store beforehand and see how the page
    // starts out. The height is taken from the size hint once the page is shown at its width of
    // 540, so the screenshot holds all the rows.
    AccountsSettingsView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<AccountsSettingsView>(model);
            m_view->resize(540, 900);
            m_view->show();
            m_view->resize(540, m_view->sizeHint().height());
        }
        return *m_view;
    }

    // The order of these members counts: the settings file lies in the folder, and the model uses
    // the settings, the clock and the list of failovers, so each has to be built before it and
    // outlive it.
    QTemporaryDir folder{TestHome::path() + u"/accountspage-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    // A copy that tests may move forward. The model asks for it through a callback, so a new value
    // takes effect at the next redraw.
    QDateTime clock = now;
    QList<bool> failovers;
    // The failover callback notes what was asked and leaves the store alone, so a test can tell
    // the request from the state that the feed reports.
    AccountsSettingsModel model{{source, store, settings,
                                 [this](bool on) -> QCoro::Task<> {
                                     failovers.append(on);
                                     co_return;
                                 },
                                 [] { return u"build-box"_s; }, [this] { return clock; }}};

private:
    std::unique_ptr<AccountsSettingsView> m_view;
};

TEST_F(AccountsPage, RowsShowUsageReserveAndButtons)
{
    AccountsSettingsView &page = view();
    EXPECT_EQ(page.sections().groupTitles(), (QStringList{u"Claude Code"_s, u"Codex"_s, u"Cursor"_s}));
    AccountUsageRow *work = page.row(u"a1b2c3d4"_s);
    ASSERT_TRUE(work);
    // Both parts come from the fixture: 0.86 gives 86%, and the reset 7500 seconds after the fixed
    // time gives 2 h 5 min.
    EXPECT_EQ(work->fiveHourLabel().text(), u"5-hour limit 86% used · resets in 2 h 5 min"_s);
    EXPECT_EQ(work->reserveStateLabel().text(), u"Reserved: only jobs you send it"_s);
    ASSERT_TRUE(work->reserveLine());
    EXPECT_FALSE(work->reserveLine()->toggle().isOn());
    // The meter shows the week's 0.85 and not the 5-hour 0.86. The two differ by one so that a
    // mix-up shows.
    EXPECT_EQ(work->meter().used(), 85);

    AccountUsageRow *codex = page.row(u"codex"_s);
    ASSERT_TRUE(codex && codex->reserveLine());
    EXPECT_TRUE(codex->reserveLine()->toggle().isOn());
    EXPECT_TRUE(codex->fullUntilLabel().isVisibleTo(codex));
    EXPECT_EQ(codex->plexumLine(), u"Plexum: not connected: connect it in Connectors"_s);

    AccountUsageRow *team = page.row(u"0badc0de"_s);
    EXPECT_EQ(team->aboutLabel().text(), u"Signed out"_s);
    EXPECT_FALSE(team->meter().isVisibleTo(team));
    EXPECT_TRUE(page.signInButton(u"0badc0de"_s)->isVisibleTo(&page));
    EXPECT_FALSE(page.signInButton(u"default"_s)->isVisibleTo(&page));
    EXPECT_TRUE(page.ownLoginButton().isHidden());
    saveScreen(&page, u"settings-accounts"_s);

    // Tab reaches every row's button.
    QApplication::setActiveWindow(&page);
    // The walk starts in the add form, whose stops therefore come first in the list. Tab then
    // wraps round to the rows, which leaves the last row's button as the last new widget.
    page.toolSelect().setFocus();
    QList<QWidget *> reached;
    for (int i = 0; i < 30; ++i) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        // Thirty presses may go round more than once. Skipping widgets already met keeps each at
        // the place of its first visit, which the order checks below rely on.
        if (!reached.contains(focused))
            reached.append(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    for (const AccountState &state : fourAccounts())
        EXPECT_TRUE(reached.contains(page.removeButton(state.account.id))) << state.account.id.toStdString();
    // The rows in the order they stand, each switch before its row's buttons, then the form.
    const auto at = [&](QWidget *widget) { return reached.indexOf(widget); };
    // indexOf gives -1 for a widget that was never reached, which would pass as the smaller side
    // here. The loop above has already shown that the remove buttons are in the list.
    EXPECT_LT(at(page.removeButton(u"default"_s)), at(&work->reserveLine()->toggle()));
    EXPECT_LT(at(&work->reserveLine()->toggle()), at(page.removeButton(u"a1b2c3d4"_s)));
    EXPECT_LT(at(page.removeButton(u"a1b2c3d4"_s)), at(&codex->reserveLine()->toggle()));
    EXPECT_EQ(at(page.removeButton(u"0badc0de"_s)), reached.size() - 1) << "the form comes next";
    EXPECT_TRUE(reached.contains(page.signInButton(u"0badc0de"_s)));
}

TEST_F(AccountsPage, ARefreshChangesOnlyTheRowsWhoseWordsChanged)
{
    AccountsSettingsView &page = view();
    QPointer<AccountUsageRow> work = page.row(u"a1b2c3d4"_s);
    // The counter runs on over the page's life, so each check compares it with a value taken just
    // before the change.
    const int before = page.rowChanges();
    page.redraw();
    EXPECT_EQ(page.rowChanges(), before) << "a minute's redraw that changes nothing";

    QList<AccountState> accounts = fourAccounts();
    accounts[0].plexumUsed = 3; // a field the grouping does not compare
    accounts[1].account.home = u"/home/work"_s; // no words of the row change
    setAccounts(accounts);
    // Two accounts were edited but one row counts: Personal goes from 2 to 3 used jobs, which its
    // text shows, while Work's new home appears nowhere in its row.
    EXPECT_EQ(page.rowChanges(), before + 1);
    EXPECT_EQ(page.row(u"default"_s)->plexumLabel().text(), u"Plexum: used in 3 of 3 jobs"_s);
    EXPECT_EQ(page.row(u"a1b2c3d4"_s), work) << "kept, not made again";

    // The clock moves past the 5-hour reset: the rows whose words differ then change, and only they.
    clock = now.addSecs(3 * 3600);
    // The expected number is worked out from the rows' own words at both times, not written down.
    // Three hours on, Work's reset at 2 h 5 min and Codex's full time of 2 h have both passed.
    int differ = 0;
    for (const AccountState &state : accounts)
        differ += AccountRow::of(state, state.account.payer, now) != AccountRow::of(state, state.account.payer, clock);
    // Taken after the clock has moved, since moving it redraws nothing by itself: the rows change
    // with the signal below.
    const int moved = page.rowChanges();
    // Waking from sleep redraws at once: the minute's timer did not count the suspend.
    WakeWatch *wake = page.findChild<WakeWatch *>();
    ASSERT_TRUE(wake);
    // Sent by hand in place of a real suspend, so the test waits for neither sleep nor the
    // minute's timer.
    Q_EMIT wake->woke();
    EXPECT_EQ(page.rowChanges(), moved + differ);
    EXPECT_TRUE(work->fiveHourLabel().isHidden());
    EXPECT_TRUE(page.isRedrawing());
    page.hide();
    EXPECT_FALSE(page.isRedrawing()) << "no timer for a hidden page";
}

TEST_F(AccountsPage, AnAccountIdSentTwiceIsOneRowWithOneSetOfButtons)
{
    QList<AccountState> accounts = fourAccounts();
    AccountState twin = accounts.at(1);
    // With a different agent the twin belongs under another heading, so a check for duplicates
    // within one group would miss it.
    twin.account.agent = u"codex"_s; // another agent's group: another card
    twin.account.name = u"Work twin"_s;
    // Signed out, unlike the first: if the twin's state ever reached the shared id, the sign-in
    // button would appear and the check in the loop would fail.
    twin.runnerSignedIn = false;
    accounts.append(twin);
    setAccounts(accounts);
    AccountsSettingsView &page = view();
    const QPointer<AccountUsageRow> work = page.row(u"a1b2c3d4"_s);
    ASSERT_TRUE(work);
    // The list comes again unchanged, then without the twin, then with it once more. Through all
    // of it there are four rows, and the pointer taken before the loop still names Work's row.
    for (const QList<AccountState> &sent : {accounts, accounts, fourAccounts(), accounts}) {
        setAccounts(sent);
        EXPECT_EQ(page.findChildren<AccountUsageRow *>().size(), 4);
        EXPECT_EQ(page.row(u"a1b2c3d4"_s), work.data()) << "the first account's row, kept";
        EXPECT_FALSE(page.signInButton(u"a1b2c3d4"_s)->isVisibleTo(&page)) << "the first is signed in";
    }
}

TEST_F(AccountsPage, ARunnerElsewhereOnlyListsAndNoRunnerShowsNothing)
{
    // Set before the first view(), so the page is built for a runner elsewhere and never shows the
    // buttons first.
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.local = false; });
    AccountsSettingsView &page = view();
    EXPECT_EQ(page.sections().findChild<SetHeading *>()->text(), u"Accounts on build-box"_s);
    EXPECT_FALSE(page.addForm().isVisibleTo(&page));
    EXPECT_FALSE(page.removeButton(u"default"_s)->isVisibleTo(&page));
    EXPECT_FALSE(page.signInButton(u"0badc0de"_s)->isVisibleTo(&page));
    EXPECT_TRUE(page.failoverGroup().isVisibleTo(&page));
    // Done with the page open, so the sections have to disappear from a view that was already
    // showing them.
    unsetRunner();
    EXPECT_FALSE(page.sections().isVisibleTo(&page));
}

TEST_F(AccountsPage, MarkupShowsAsWritten)
{
    QList<AccountState> accounts = fourAccounts();
    accounts[1].account.name = u"<b>x</b>"_s;
    setAccounts(accounts);
    AccountsSettingsView &page = view();
    const QLabel &name = page.row(u"a1b2c3d4"_s)->nameLabel();
    EXPECT_EQ(name.text(), u"<b>x</b>"_s);
    // The text alone proves little, as a label returns its markup unchanged. The plain format is
    // what keeps Qt from drawing it as bold.
    EXPECT_EQ(name.textFormat(), Qt::PlainText);
    page.removeButton(u"a1b2c3d4"_s)->click();
    QMessageBox *dialog = page.removalDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), u"Remove <b>x</b> from Talvo?"_s);
    EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
    // Turns the question down, so the account is not removed and no dialog is left open when the
    // page goes.
    dialog->reject();
}

TEST_F(AccountsPage, AddAccountPressedTwiceAddsOne)
{
    bool pressedTwice = false;
    // The answer is held back until the flag is set, which keeps the first request under way while
    // the second press is made.
    a.on("POST", "/v1/accounts",
         FakeAnswer::json(200, R"({"id":"0f0f0f0f","agent":"claude","name":"Home","payer":""})").delayUntil([&] {
             return pressedTwice;
         }));
    AccountsSettingsView &page = view();
    EXPECT_FALSE(page.addButton().isEnabled()) << "no name yet";
    QTest::keyClicks(&page.nameField().edit(), u"Home"_s);
    ASSERT_TRUE(page.addButton().isEnabled());
    page.addButton().click();
    EXPECT_FALSE(page.addButton().isEnabled());
    // Qt ignores click() on a disabled button, so this press sends nothing as long as the first
    // one disabled it at once.
    page.addButton().click();
    pressedTwice = true;
    ASSERT_TRUE(waitUntil([&] { return page.nameField().text().isEmpty(); }));
    // An empty name field shows that the first request succeeded, not that a second was never
    // sent. Letting a later request pass first gives a stray POST time to arrive and be counted.
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a), QList<QByteArray>{"POST /v1/accounts"});
    EXPECT_FALSE(page.addButton().isEnabled()) << "the name went with the success";
}

TEST_F(AccountsPage, SwitchesAskAndFollowTheRunner)
{
    // A refusal whose words contain markup: one answer checks that the switch stays put and that
    // the runner's text is shown as plain text.
    a.on("POST", "/v1/accounts/a1b2c3d4/reserve", FakeAnswer::json(500, R"({"error":"<i>Not now.</i>"})"));
    AccountsSettingsView &page = view();
    ReserveLine *line = page.row(u"a1b2c3d4"_s)->reserveLine();
    ASSERT_TRUE(line);
    line->toggle().click();
    EXPECT_FALSE(line->toggle().isOn()) << "only the runner's report moves it";
    ASSERT_TRUE(waitUntil([&] { return line->problem().isVisible(); }));
    EXPECT_EQ(line->problem().text(), u"<i>Not now.</i>"_s);
    EXPECT_EQ(line->problem().textFormat(), Qt::PlainText);

    page.failoverSwitch().click();
    // The switch starts on, so one click asks for off, and the list holds a single false. The
    // callback never edits the store, which is why the switch still stands at on afterwards.
    ASSERT_TRUE(waitUntil([&] { return failovers.size() == 1; }));
    EXPECT_EQ(failovers, QList<bool>{false});
    EXPECT_TRUE(page.failoverSwitch().isOn()) << "the feed still holds it on";
}

// The sheet, opening its page for real through the desktop services.
class AccountSheet : public AccountsPage
{
protected:
    // Opens a sheet on its own, without the accounts page. Its parent is kept by the fixture and
    // deletes the sheet with it, before the base class's store and source go. A test that lets the
    // sheet close should hold it in a QPointer.
    AccountSignInSheet *open(const QString &id = u"a1b2c3d4"_s, const QString &agent = u"claude"_s)
    {
        auto *parent = new QWidget;
        m_parents.emplace_back(parent);
        parent->show();
        auto *sheet = new AccountSignInSheet(
            new AccountSignInFlow({source, store, [] { return u"This computer"_s; }}, {id, agent, u"Work"_s, {}, {}}),
            parent);
        sheet->open();
        return sheet;
    }

    // Answers for the account that open() uses by default. A test for another id has to set its
    // own. The DELETE is what the sheet sends to drop a sign-in that is under way.
    void answer(const QByteArray &body)
    {
        a.on("GET", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, body));
        a.on("DELETE", "/v1/accounts/a1b2c3d4/sign-in", FakeAnswer::json(200, "{}"));
    }

    int deletes() const { return int(calls(a).count("DELETE /v1/accounts/a1b2c3d4/sign-in")); }

    // One catcher for each scheme, so that an address the sheet opens is recorded here and does
    // not start a browser.
    UrlCatcher https{u"https"_s};
    UrlCatcher http{u"http"_s};

private:
    std::vector<std::unique_ptr<QWidget>> m_parents;
};

TEST_F(AccountSheet, ARefusedPageOpensNothingAndLeavesTheClipboard)
{
    // The clipboard is shared by all the tests in the process, so a known text is put there first
    // to compare with.
    QApplication::clipboard()->setText(u"before"_s);
    // The host starts with claude.ai but belongs to example.net, so comparing just the beginning
    // would let it through. The code is sent along to show that a refused page does not get it
    // copied.
    answer(R"({"account":"a1b2c3d4","url":"https://claude.ai.example.net/x","userCode":"ABCD","pasteCode":false})");
    AccountSignInSheet *sheet = open();
    ASSERT_TRUE(waitUntil([&] { return sheet->problem().isVisible(); }));
    EXPECT_EQ(sheet->problem().text(),
              u"This computer answered with a page that isn't Claude Code's own sign-in, so Talvo opened nothing."_s);
    // The refusal drops the sign-in by itself, before any button is pressed. Cancel then sends a
    // second DELETE.
    EXPECT_EQ(deletes(), 1);
    EXPECT_TRUE(https.opened().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
    EXPECT_FALSE(sheet->opening().isVisible());
    EXPECT_FALSE(sheet->openAgainButton().isVisible());
    saveScreen(sheet, u"settings-account-signin-refused"_s);
    sheet->cancelButton().click();
    ASSERT_TRUE(waitUntil([&] { return deletes() == 2; })) << "Cancel drops it as well";
    // A third DELETE would have arrived by the time a later request has passed, so the count below
    // is final.
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(deletes(), 2);
}

TEST_F(AccountSheet, APassingPageCopiesExactlyTheCodeAndOpensIt)
{
    answer(
        R"({"account":"a1b2c3d4","url":"https://claude.ai/oauth?state=1","userCode":"WDJB-MJHT","pasteCode":false})");
    AccountSignInSheet *sheet = open();
    ASSERT_TRUE(waitUntil([&] { return sheet->code().isVisible(); }));
    EXPECT_EQ(https.opened(), QList<QUrl>{QUrl(u"https://claude.ai/oauth?state=1"_s)});
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    // Plain text is the sole format, so pasting the code elsewhere brings no styling with it.
    EXPECT_EQ(copied->formats(), QStringList{u"text/plain"_s});
    EXPECT_EQ(copied->text(), u"WDJB-MJHT"_s);
    EXPECT_EQ(sheet->code().text(), u"WDJB-MJHT"_s);
    // The characters are set apart by spaces so that a screen reader spells the code out and does
    // not try to say it as a word.
    EXPECT_EQ(sheet->code().accessibleName(), u"Code W D J B - M J H T"_s);
    EXPECT_EQ(sheet->code().font().pixelSize(), 30);
    // Its characters line up: every one as wide as the widest letter, whichever font "monospace"
    // is on this machine (some are monospaced without saying so to Qt).
    const QFontMetricsF metrics(sheet->code().font());
    for (const QChar character : sheet->code().text())
        EXPECT_EQ(metrics.horizontalAdvance(character), metrics.horizontalAdvance(u'W'))
            << QString(character).toStdString();
    EXPECT_TRUE(sheet->code().textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(sheet->waiting().isVisible());
    EXPECT_FALSE(sheet->signInButton().isVisible());
    EXPECT_EQ(sheet->width(), 420);
    // Qt makes push buttons in a dialog autoDefault unless told otherwise, and Return would then
    // press whichever one has the focus. With it off, the default button stays the sign-in button,
    // even while that is hidden.
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    EXPECT_TRUE(sheet->signInButton().isDefault());
    saveScreen(sheet, u"settings-account-signin"_s);

    sheet->openAgainButton().click();
    EXPECT_EQ(https.opened().size(), 2);

    // Closing may delete the sheet, so the last check goes through a QPointer and holds whether it
    // is gone or merely hidden.
    QPointer<AccountSignInSheet> gone(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return deletes() == 1; })) << "Escape drops it";
    EXPECT_FALSE(gone && gone->isVisible());
}

TEST_F(AccountSheet, ReturnSendsTheTrimmedPastedCode)
{
    answer(R"({"account":"a1b2c3d4","url":"https://claude.ai/oauth","pasteCode":true})");
    a.on("POST", "/v1/accounts/a1b2c3d4/sign-in",
         FakeAnswer::json(200, R"({"id":"a1b2c3d4","agent":"claude","name":"Work","payer":""})"));
    AccountSignInSheet *sheet = open();
    ASSERT_TRUE(waitUntil([&] { return sheet->codeField().isVisible(); }));
    EXPECT_FALSE(sheet->signInButton().isEnabled());
    EXPECT_FALSE(sheet->waiting().isVisible());
    EXPECT_EQ(sheet->focusWidget(), &sheet->codeField().edit()) << "the code goes there next";
    // Set after the sheet has opened, so the check at the end covers the whole of typing and
    // sending the code.
    QApplication::clipboard()->setText(u"untouched"_s);
    QTest::keyClicks(&sheet->codeField().edit(), u"  pasted-code \t"_s);
    saveScreen(sheet, u"settings-account-signin-paste"_s);
    QPointer<AccountSignInSheet> shown(sheet);
    int finished = 0;
    // Counted through the signal, because the sheet itself may be gone once it has finished.
    QObject::connect(sheet, &QDialog::finished, [&] { ++finished; });
    QTest::keyClick(&sheet->codeField().edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    // The sheet also sends GET requests, so just the POST bodies are gathered. The single one left
    // carries the code without the spaces and the tab typed around it.
    QList<QByteArray> bodies;
    for (const RecordedRequest &request : a.requests())
        if (request.method == "POST")
            bodies.append(request.body);
    EXPECT_EQ(bodies, QList<QByteArray>{R"({"code":"pasted-code"})"});
    EXPECT_EQ(deletes(), 0) << "a sign-in that worked is not dropped";
    EXPECT_EQ(QApplication::clipboard()->text(), u"untouched"_s);
}

TEST_F(AccountSheet, ItClosesOnlyWhenTheAccountBecomesSignedIn)
{
    answer(R"({"account":"a1b2c3d4","url":"https://claude.ai/oauth","pasteCode":false})");
    // Closing depends on the change from signed out to signed in. An account that is signed in
    // from the start, as when signing in again, must not close the sheet at once.
    QList<AccountState> accounts = fourAccounts(); // "a1b2c3d4" is signed in already
    AccountSignInSheet *sheet = open();
    ASSERT_TRUE(waitUntil([&] { return sheet->waiting().isVisible(); }));
    int finished = 0;
    QObject::connect(sheet, &QDialog::finished, [&] { ++finished; });
    // A change to another account brings a new report in which this one is still signed in, and
    // the sheet has to sit through it.
    accounts[0].running = 1;
    setAccounts(accounts);
    EXPECT_EQ(finished, 0);
    accounts[1].runnerSignedIn = false;
    setAccounts(accounts);
    EXPECT_EQ(finished, 0);
    accounts[1].runnerSignedIn = true;
    setAccounts(accounts);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(deletes(), 0);
}

TEST_F(AccountSheet, ALateAcceptedCodeLeavesTheNextAccountsSheetOpen)
{
    answer(R"({"account":"a1b2c3d4","url":"https://claude.ai/oauth","pasteCode":true})");
    bool secondOpen = false;
    // Held until the second sheet is open, so the answer to the first sheet's code arrives while
    // another account is signing in.
    a.on("POST", "/v1/accounts/a1b2c3d4/sign-in",
         FakeAnswer::json(200, R"({"id":"a1b2c3d4","agent":"claude","name":"Work","payer":""})").delayUntil([&] {
             return secondOpen;
         }));
    a.on("GET", "/v1/accounts/0badc0de/sign-in",
         FakeAnswer::json(200, R"({"account":"0badc0de","url":"https://cursor.com/x","pasteCode":false})"));
    AccountsSettingsView &page = view();
    page.signInButton(u"0badc0de"_s)->click(); // the sheet of the signed-out account
    ASSERT_TRUE(page.signInSheet());
    page.signInSheet()->reject();
    // Set on the model directly, since Work is signed in and its row shows no sign-in button. The
    // page follows the model and opens the sheet.
    model.setSigningIn(fourAccounts()[1].account);
    QPointer<AccountSignInSheet> first = page.signInSheet();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return first->codeField().isVisible(); }));
    QTest::keyClicks(&first->codeField().edit(), u"abc"_s);
    first->signInButton().click();
    first->reject(); // closed while the code is on its way

    model.setSigningIn(fourAccounts()[3].account);
    // A different object from the first sheet, so the late answer has two things it could wrongly
    // touch: this sheet and the model's current account.
    QPointer<AccountSignInSheet> second = page.signInSheet();
    ASSERT_TRUE(second && second != first);
    secondOpen = true;
    // Seeing the POST recorded is not enough, as its answer may still be on the way. The later
    // request on the next line covers that gap, and without it the checks could pass too early.
    ASSERT_TRUE(waitUntil([&] { return calls(a).count("POST /v1/accounts/a1b2c3d4/sign-in") == 1; }));
    ASSERT_TRUE(a.passLaterRequest()); // the accepted code's answer has come
    EXPECT_TRUE(second && second->isVisible());
    // The late success must not clear the account being signed in either: the model still names
    // the second one.
    ASSERT_TRUE(model.signingIn().has_value());
    EXPECT_EQ(model.signingIn()->id, u"0badc0de"_s);
}

} // namespace
} // namespace talvo::test
