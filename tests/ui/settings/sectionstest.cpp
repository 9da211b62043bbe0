/*
 * Drives the voice, accounts and notifications sections as live widgets and checks the words,
 * groups and rows they come to. The inputs are in the tests' hands: a settings file in a temporary
 * folder, account snapshots beside a clock that a test can move, and a notification access whose
 * answers can be held and released in a chosen order. What a section does at once is checked
 * directly; what hangs on a timer or the event loop is waited for. Several tests also save a
 * picture of the section. The last one runs over the desktop's own notification access, so it
 * needs a private session bus.
 */
#include "core/platform/notificationaccess.h"
#include "core/platform/settings.h"
#include "support/awaittask.h"
#include "support/fakenotificationserver.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/design/palette.h"
#include "ui/settings/accountsections.h"
#include "ui/settings/notificationssection.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setvalue.h"
#include "ui/settings/voicesection.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The voice section over a settings file of its own.
class VoiceFixture : public testing::Test
{
protected:
    // Declared before the settings, which take their path from it: members are built in this order
    // and destroyed in reverse, so the folder outlives the settings object that uses it.
    QTemporaryDir folder{test::TestHome::path() + u"/voice-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};

    // Opens the section's menu and picks the item labelled `label`.
    static void pick(VoiceSection &section, const QString &label)
    {
        // The menu is opened first so that there are actions to look through. A label that no
        // action carries triggers nothing, and the mistake shows in the caller's next expectation.
        section.select().openMenu();
        for (QAction *action : section.select().menu()->actions())
            if (action->text() == label)
                action->trigger();
    }
};

TEST_F(VoiceFixture, PickingALanguageStoresItAtOnce)
{
    VoiceSection section(std::nullopt, settings);
    EXPECT_EQ(section.select().faceText(), u"System language"_s);
    EXPECT_FALSE(section.findChild<SetGroup *>()->footer());
    QStringList labels;
    for (const SetOption<QString> &option : VoiceSection::options())
        labels.append(option.label);
    EXPECT_EQ(labels,
              (QStringList{u"System language"_s, u"English"_s, u"Português (Brasil)"_s, u"Português (Portugal)"_s}));

    pick(section, u"Português (Portugal)"_s);
    EXPECT_EQ(settings.value(u"voice.language"_s).toString(), u"pt-PT"_s);
    pick(section, u"System language"_s);
    // Going back to the system's language stores the word "system" rather than removing the key. A
    // read alone could not tell a stored value from a default, hence the check with contains().
    EXPECT_TRUE(settings.contains(u"voice.language"_s));
    EXPECT_EQ(settings.value(u"voice.language"_s).toString(), u"system"_s);

    // A value stored by other means shows as it is, and stays.
    settings.setValue(u"voice.language"_s, u"de-DE"_s);
    // Read straight after setValue(), with no turn of the event loop between, so the face must
    // have followed the settings by then.
    EXPECT_EQ(section.select().faceText(), u"de-DE"_s);
    EXPECT_EQ(settings.value(u"voice.language"_s).toString(), u"de-DE"_s);
}

TEST_F(VoiceFixture, Screen)
{
    // Stored before the section is made: this covers the value read at the start, where the test
    // above covers changes made later.
    settings.setValue(u"voice.language"_s, u"pt-BR"_s);
    VoiceSection section(u"When you talk to Talvo with the talk key, your words show as you speak and Talvo answers in "
                         u"writing."_s,
                         settings);
    // No layout holds the section here, so it is given by hand the height its wrapped words need
    // at 560.
    section.resize(560, section.heightForWidth(560));
    test::saveScreen(&section, u"settings-section-voice"_s);
    EXPECT_EQ(section.select().faceText(), u"Português (Brasil)"_s);
    EXPECT_TRUE(test::shows(&section, {u"your words show as you speak"_s, u"Português (Brasil)"_s}));
}

// `week` is the share used, from 0 to 1, so 0.3 reads as "70% left". An empty one stands for an
// account without a reading.
Usage::Snapshot account(const QString &agent, const QString &name, std::optional<double> week,
                        std::optional<QDateTime> resets = std::nullopt)
{
    Usage::Snapshot snapshot;
    snapshot.agent = agent;
    snapshot.name = name;
    snapshot.label = u"Pro"_s;
    snapshot.sevenDay = week;
    snapshot.sevenDayResets = resets;
    return snapshot;
}

class AccountsFixture : public testing::Test
{
protected:
    // Both functions handed over capture the fixture, so sections made from these parts must not
    // outlive it; the tests keep them as locals.
    AccountSections::Parts parts(std::optional<QString> place = std::nullopt)
    {
        AccountSections::Parts made;
        made.title = u"Accounts on this computer"_s;
        made.place = std::move(place);
        made.makeRow = [this](const AccountSections::Account &account) {
            // Counts the rows made, which is how a test tells a kept row from one rebuilt with the
            // same words.
            ++made_;
            return new SetRow(account.usage.name, new SetValue(Usage::agentName(account.usage.agent), true));
        };
        made.now = [this] { return now; };
        return made;
    }

    static QStringList rowNames(SetGroup *group)
    {
        QStringList names;
        // The cast holds because makeRow above returns a SetRow for each account.
        for (QWidget *row : group->card().rows())
            names.append(static_cast<SetRow *>(row)->label());
        return names;
    }

    static QColor summaryColor(AccountSections &sections)
    {
        return sections.summary().labelView().palette().color(QPalette::WindowText);
    }

    // Read through `now` each time it is asked, so a test that assigns a new time moves the
    // sections' clock too.
    QDateTime now{QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()};
    int made_ = 0;
};

TEST_F(AccountsFixture, GroupsFollowTheAgentsOrderAndKeepTheCallersOrderInside)
{
    AccountSections sections(parts());
    EXPECT_EQ(sections.summary().label(), u"None yet"_s);
    EXPECT_EQ(summaryColor(sections), Palette::textTertiary);
    EXPECT_TRUE(sections.groupTitles().isEmpty());

    const QDateTime later = now.addDays(3);
    // Handed over as Codex, Gemini, Claude, Claude, while the groups come out as Claude Code,
    // Codex, Gemini. Inside Claude, Work stays before Side as given. The room left is 40% for
    // Home, 70% for Work and 50% for Side; Lab has no reading and does not compete, so the summary
    // names Work.
    sections.setAccounts({{u"1"_s, account(u"codex"_s, u"Home"_s, 0.6, later)},
                          {u"2"_s, account(u"gemini"_s, u"Lab"_s, std::nullopt)},
                          {u"3"_s, account(u"claude"_s, u"Work"_s, 0.3, later)},
                          {u"4"_s, account(u"claude"_s, u"Side"_s, 0.5, later)}});
    EXPECT_EQ(sections.groupTitles(), (QStringList{u"Claude Code"_s, u"Codex"_s, u"Gemini"_s}));
    EXPECT_EQ(rowNames(sections.group(u"claude"_s)), (QStringList{u"Work"_s, u"Side"_s}));
    EXPECT_EQ(sections.summary().label(), u"Most room: Work on Claude Code, 70% left this week"_s);
    EXPECT_EQ(summaryColor(sections), Palette::text);
    EXPECT_EQ(made_, 4);

    // The same accounts again rebuild nothing; one gone takes its group with it.
    QPointer<QWidget> work = sections.group(u"claude"_s)->card().row(u"3"_s);
    // Handed over in another order, without Lab and Side. Work's row must be the very same widget
    // and the count of rows made must stay at 4; the Gemini group, left with no account, is gone.
    sections.setAccounts(
        {{u"3"_s, account(u"claude"_s, u"Work"_s, 0.3, later)}, {u"1"_s, account(u"codex"_s, u"Home"_s, 0.6, later)}});
    EXPECT_EQ(sections.groupTitles(), (QStringList{u"Claude Code"_s, u"Codex"_s}));
    EXPECT_EQ(sections.group(u"gemini"_s), nullptr);
    EXPECT_EQ(sections.group(u"claude"_s)->card().row(u"3"_s), work.data());
    EXPECT_EQ(made_, 4);

    // With a place given, the group's title carries it after the agent's name.
    AccountSections placed(parts(u"mac-mini"_s));
    placed.setAccounts({{u"1"_s, account(u"codex"_s, u"Home"_s, 0.6)}});
    EXPECT_EQ(placed.groupTitles(), QStringList{u"Codex mac-mini"_s});
}

TEST_F(AccountsFixture, TheSummaryIsRedrawnOnlyWhileShownAndCountsAPassedResetAsUnused)
{
    AccountSections::Parts quick = parts();
    // A short interval, so that the wait below soon sees a redraw.
    quick.redrawEvery = 10;
    AccountSections sections(quick);
    // At first Work has 60% left and Home 5%. Home's week resets 30 seconds from now, so once the
    // clock has moved by 60 its old reading counts as nothing used and Home leads with 100%.
    sections.setAccounts({{u"1"_s, account(u"claude"_s, u"Work"_s, 0.4, now.addDays(2))},
                          {u"2"_s, account(u"codex"_s, u"Home"_s, 0.95, now.addSecs(30))}});
    EXPECT_EQ(sections.summary().label(), u"Most room: Work on Claude Code, 60% left this week"_s);
    EXPECT_FALSE(sections.isRedrawing());
    sections.show();
    EXPECT_TRUE(sections.isRedrawing());
    // Only the clock moves and setAccounts() is not called again, so the new words can come from
    // nothing but the timed redraw.
    now = now.addSecs(60);
    EXPECT_TRUE(test::waitUntil(
        [&] { return sections.summary().label() == u"Most room: Home on Codex, 100% left this week"_s; }));
    sections.hide();
    EXPECT_FALSE(sections.isRedrawing());
}

TEST_F(AccountsFixture, Screen)
{
    AccountSections sections(parts());
    const QDateTime later = now.addDays(3);
    sections.setAccounts({{u"1"_s, account(u"codex"_s, u"Home"_s, 0.6, later)},
                          {u"2"_s, account(u"gemini"_s, u"Lab"_s, std::nullopt)},
                          {u"3"_s, account(u"claude"_s, u"Work"_s, 0.3, later)}});
    sections.resize(560, sections.heightForWidth(560));
    test::saveScreen(&sections, u"settings-section-accounts"_s);
    // The most room first in the summary; an account without a reading still has its row.
    EXPECT_EQ(sections.summary().label(), u"Most room: Work on Claude Code, 70% left this week"_s);
    EXPECT_TRUE(test::shows(&sections, {u"Home"_s, u"Lab"_s, u"Work"_s, u"70% left this week"_s}));
}

// An access that answers what `answer` was when it was asked, at once or, while holding, when
// the test releases that question.
class FakeAccess : public NotificationAccess
{
public:
    // Copied by read() when the question is asked; changing it later leaves the questions already
    // waiting as they were.
    Status answer = Status::off;
    bool holding = false;
    int reads = 0;
    int answered = 0; // reads whose answer has been handed back

    // Questions are numbered from 0 in the order asked. Restarting the held timer with no delay
    // lets that one go on at the next turn of the event loop.
    void release(int read) { m_gates.at(read)->start(0); }

    QCoro::Task<Status> read() override
    {
        ++reads;
        const Status told = answer;
        // Shared between the list, through which release() finds it, and the waiting coroutine, so
        // the timer lives as long as either needs it.
        auto gate = std::make_shared<QTimer>();
        gate->setSingleShot(true);
        m_gates.append(gate);
        // The hour only keeps the timer running: waiting on a timer that is not running does not
        // suspend, which is how an answer comes at once when nothing is held.
        if (holding)
            gate->start(std::chrono::hours(1));
        co_await *gate; // at once unless held
        ++answered; // the caller goes on from here before anything else runs
        co_return told;
    }

private:
    QList<std::shared_ptr<QTimer>> m_gates;
};

TEST(NotificationsSection, ShowsEachAnswerAndAsksAgainWhenTheApplicationComesBack)
{
    FakeAccess access;
    access.holding = true;
    access.answer = NotificationAccess::Status::allowed;
    NotificationsSection section(access);
    EXPECT_EQ(section.value().text(), u"…"_s);
    // Making the section asks nothing; the first question comes with showing it.
    EXPECT_EQ(access.reads, 0);
    section.resize(560, section.heightForWidth(560));
    section.show();
    EXPECT_EQ(access.reads, 1);
    ASSERT_TRUE(test::passTimer(0ms)); // what showing set off has run; the answer is held
    EXPECT_EQ(section.value().text(), u"…"_s);
    test::saveScreen(&section, u"settings-section-notifications-asking"_s);
    access.release(0);
    EXPECT_TRUE(test::waitUntil([&] { return section.value().text() == u"Allowed"_s; }));
    test::saveScreen(&section, u"settings-section-notifications"_s);

    access.holding = false;
    access.answer = NotificationAccess::Status::off;
    // Emitted by hand in place of a real switch between applications. Nothing is held now, so
    // question 1 is answered without a release.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(access.reads, 2);
    EXPECT_TRUE(test::waitUntil([&] { return section.value().text() == u"Off"_s; }));
    test::saveScreen(&section, u"settings-section-notifications-off"_s);

    // A question answered after a later one's answer does not overwrite it.
    access.holding = true;
    // Question 2 takes "allowed" and question 3 "off". Number 3 is released first, so the late
    // "allowed" of number 2 must be dropped.
    access.answer = NotificationAccess::Status::allowed;
    Q_EMIT access.mayHaveChanged();
    access.answer = NotificationAccess::Status::off;
    Q_EMIT access.mayHaveChanged();
    // Waiting on this count proves that the stale answer was handed back. Without it, "Off" could
    // pass merely because the answer had not arrived yet.
    const int answered = access.answered;
    access.release(3);
    ASSERT_TRUE(test::waitUntil([&] { return access.answered == answered + 1; }));
    access.release(2);
    ASSERT_TRUE(test::waitUntil([&] { return access.answered == answered + 2; }));
    EXPECT_EQ(section.value().text(), u"Off"_s);
    EXPECT_EQ(access.reads, 4);

    // Hidden, it asks nothing.
    section.hide();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT access.mayHaveChanged();
    EXPECT_EQ(access.reads, 4);
}

TEST(DesktopNotificationAccess, AServerAppearingTurnsOffIntoAllowed)
{
    if (!test::FakeNotificationServer::onPrivateBus())
        GTEST_SKIP() << "needs a private session bus";
    DesktopNotificationAccess access;
    NotificationsSection section(access);
    section.show();
    EXPECT_TRUE(test::waitUntil([&] { return section.value().text() == u"Off"_s; }));
    {
        // The server lives as long as this block, so its end is the server leaving the bus, and
        // the section must turn back to "Off" by itself.
        test::FakeNotificationServer server;
        ASSERT_TRUE(server.isRunning());
        EXPECT_TRUE(test::waitUntil([&] { return section.value().text() == u"Allowed"_s; }));
    }
    EXPECT_TRUE(test::waitUntil([&] { return section.value().text() == u"Off"_s; }));
}

} // namespace
} // namespace talvo
