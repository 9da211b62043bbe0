/*
 * Drives the settings sections for permissions, routines, memory and agent models as a user would,
 * and checks what they show and which requests they send. A loopback runner answers the models
 * over HTTP, the models feed the widgets, and clicks travel the same way back. What belongs to the
 * feed, such as the default mode or the connection, is put in by editing the store instead. Routes
 * have to be set before a section is shown, since it loads its list then, and the checks wait for
 * the model before they read the widgets. The plain tests at the end cover the memory helpers
 * without a runner.
 */
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/settings/memorymodel.h"
#include "core/settings/permissionsmodel.h"
#include "core/settings/routinesmodel.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakexdgopen.h"
#include "support/screens.h"
#include "ui/settings/memorysettingsview.h"
#include "ui/settings/permissionssection.h"
#include "ui/settings/routinessection.h"
#include "ui/settings/runnermodelssections.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setselect.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/upcomingroutinecard.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class RunnerSections : public testing::Test
{
protected:
    // Points the followed runner at the loopback one, so a model made in a test already has an
    // address. Tests that need another address set it on the source again.
    RunnerSections() { source.setURL(runner.base().toString()); }

    // Finds a widget by the name a screen reader would say, and takes it only if it isn't hidden
    // within the given parent. Gives null when there is none, so a test asserts the result or
    // fails at the click.
    template<class W = QWidget>
    static W *named(QWidget &in, const QString &name)
    {
        for (W *widget : in.findChildren<W *>())
            if (widget->accessibleName() == name && widget->isVisibleTo(&in))
                return widget;
        return nullptr;
    }

    // Reads the rows in the card's own order, which is the order on screen, and passes over rows
    // that aren't a SetRow. Text shown in another kind of widget therefore has to be looked up
    // separately.
    static QStringList rowLabels(SetGroup &group)
    {
        QStringList labels;
        for (QWidget *row : group.card().rows())
            if (auto *setRow = qobject_cast<SetRow *>(row); setRow && row->isVisibleTo(&group))
                labels.append(setRow->label());
        return labels;
    }

    // The box is assigned inside the wait's condition, so it is null when the time runs out. The
    // callers assert it, which is why the result of the wait isn't used.
    QMessageBox *openBox(QWidget &in)
    {
        QMessageBox *box = nullptr;
        waitUntil([&] { return (box = in.findChild<QMessageBox *>()) != nullptr; });
        return box;
    }

    // The source refers to the store, and the constructor takes the runner's address, so both are
    // declared before it and outlive it.
    FakeRunner runner;
    FeedStore store;
    FollowedRunner source{store};
    // Fixed, and handed to the sections as their clock, so that texts about the next run come out
    // the same on each day the tests run.
    const QDateTime now{QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()}; // a Monday
};

// The raw strings need the json delimiter: the rule Bash(git push:*) is followed by a quote, and
// that pair would end a plain raw string in the middle of the text.
const QByteArray rules = R"json([{"id":"r1","rule":"Bash(git push:*)","decision":"allow","repo":"acme/web"},)json"
                         R"json({"id":"r2","rule":"WebFetch(domain:example.com)","decision":"deny"}])json";

// Takes the section through loading, removing a rule and picking a mode. The rules come from the
// runner and the mode from the feed, so the two halves wait for different things.
TEST_F(RunnerSections, PermissionsShowRulesAndRemoveOneByName)
{
    runner.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rules));
    runner.on("DELETE", "/v1/permissions/rules/r2", FakeAnswer(204));
    store.edit(FeedArea::settings, [](FeedState &state) { state.settings.defaultMode = RunnerMode::acceptEdits; });
    QList<RunnerMode> saved;
    // Notes the picked mode and leaves the store alone. That is what lets the test tell the feed's
    // mode from the one just picked.
    PermissionsModel model(source, store, [&saved](RunnerMode mode) -> QCoro::Task<> {
        saved.append(mode);
        co_return;
    });
    PermissionsSection section(model);
    section.resize(560, 400);
    section.show();
    ASSERT_TRUE(waitUntil([&] { return model.rules().has_value(); }));
    EXPECT_EQ(rowLabels(section.group()),
              (QStringList{u"Default mode"_s, u"Bash(git push:*)"_s, u"WebFetch(domain:example.com)"_s}));
    EXPECT_EQ(section.modeSelect().faceText(), u"Accept edits"_s);
    EXPECT_EQ(section.modeSelect().accessibleName(), u"Default mode"_s);
    // A layout that has no height for its width gives -1, and 420 is taken instead.
    section.resize(560, section.heightForWidth(560) > 0 ? section.heightForWidth(560) : 420);
    saveScreen(&section, u"settings-permissions"_s);

    // Kept as an address to compare later: the row has to be the same widget after the removal, so
    // that focus and state in the rules that stay aren't lost.
    QWidget *kept = section.group().card().row(u"r1"_s);
    QPushButton *remove = named<QPushButton>(section, u"Remove WebFetch(domain:example.com)"_s);
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(waitUntil([&] { return model.rules()->size() == 1; }));
    EXPECT_EQ(runner.count("DELETE", "/v1/permissions/rules/r2"), 1);
    EXPECT_EQ(section.group().card().row(u"r1"_s), kept) << "a kept rule's row was made anew";

    // Picking a mode goes to the feed; the select shows the feed's mode until it changes.
    section.modeSelect().openMenu();
    // The menu's actions are found by their text, so this doesn't depend on the order of the
    // modes.
    for (QAction *action : section.modeSelect().menu()->actions())
        if (action->text() == u"Plan"_s)
            action->trigger();
    EXPECT_EQ(section.modeSelect().faceText(), u"Accept edits"_s);
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    // One entry and no more: a single pick has to save once.
    EXPECT_EQ(saved, QList<RunnerMode>{RunnerMode::plan});
}

// Shows what the section makes of a runner without permission rules and of one whose list is
// empty. A 404 is an ordinary answer here and not a problem to report, and the mode row depends on
// the feed having a mode.
TEST_F(RunnerSections, PermissionsStates)
{
    struct Case
    {
        const char *name;
        std::optional<RunnerMode> mode;
        FakeAnswer answer;
        QStringList rows;
        bool noRules;
        // Null saves no picture for that case.
        const char *screen;
    };
    const Case cases[] = {
        {"404 with a mode: the mode row only",
         RunnerMode::ask,
         FakeAnswer::json(404, "{}"),
         {u"Default mode"_s},
         false,
         "settings-permissions-404"},
        {"404 without a mode",
         std::nullopt,
         FakeAnswer::json(404, "{}"),
         {u"This runner doesn't ask before agents act."_s},
         false,
         nullptr},
        {"no rules",
         RunnerMode::ask,
         FakeAnswer::json(200, "[]"),
         {u"Default mode"_s},
         true,
         "settings-permissions-empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a runner of its own, so its requests start from zero and the wait below
        // can ask for exactly one.
        FakeRunner here;
        here.on("GET", "/v1/permissions/rules", c.answer);
        source.setURL(here.base().toString());
        // The new address is followed by the switch, so the source leaves the runner of the case
        // before.
        source.switchRunner();
        store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.defaultMode = c.mode; });
        PermissionsModel model(source, store, {});
        PermissionsSection section(model);
        section.resize(560, 300);
        section.show();
        // The request is counted before its answer has been read. Waiting for the client to leave
        // as well means that a wrongly reported problem would have had its chance to show.
        ASSERT_TRUE(waitUntil([&] { return here.requests().size() == 1 && here.isEveryClientGone(); }));
        EXPECT_EQ(rowLabels(section.group()), c.rows);
        EXPECT_FALSE(section.group().problem());
        bool noRulesShown = false;
        // The sentence is a label outside the setting rows, so the list of row labels can't show
        // whether it is there.
        for (QLabel *label : section.findChildren<QLabel *>())
            noRulesShown = noRulesShown || (label->text() == u"No saved rules"_s && label->isVisibleTo(&section));
        EXPECT_EQ(noRulesShown, c.noRules);
        if (c.screen)
            saveScreen(&section, QString::fromLatin1(c.screen));
    }
}

// Writes one routine as the runner would send it. Without a next run the key is left out, not sent
// as null. The texts go in unescaped, so they have to be free of quotes and backslashes.
QByteArray routine(const char *id, const char *name, bool enabled, const char *next)
{
    return QByteArray(R"({"id":")") + id + R"(","name":")" + name
        + R"(","repo":"acme/web","kind":"task","task":"t","when":"Weekdays 9:00","zone":"UTC","enabled":)"
        + (enabled ? "true" : "false") + (next ? QByteArray(R"(,"nextRun":")") + next + "\"" : QByteArray()) + "}";
}

TEST_F(RunnerSections, RoutinesListRunDeleteAndPause)
{
    // The second routine is the paused one, which gives the test a switch for each direction:
    // Resume for it and Pause for the other two.
    const QByteArray three = "[" + routine("t1", "Review pull requests", true, "2026-03-03T09:00:00Z") + ","
        + routine("t2", "Tidy branches", false, "2026-03-04T09:00:00Z") + ","
        + routine("t3", "Weekly notes", true, "2026-03-06T16:00:00Z") + "]";
    runner.on("GET", "/v1/routines", FakeAnswer::json(200, three));
    runner.on("POST", "/v1/routines/t1/run", FakeAnswer(204));
    runner.on("DELETE", "/v1/routines/t3", FakeAnswer(204));
    RoutinesModel model(source, store);
    RoutinesSection section(model, [this] { return now; });
    section.resize(620, 420);
    section.show();
    ASSERT_TRUE(waitUntil([&] { return model.routines().has_value(); }));
    saveScreen(&section, u"settings-routines"_s);

    // The switch is named for what a click would do, not for the state it is in.
    ASSERT_TRUE(named<SetSwitch>(section, u"Resume Tidy branches"_s));
    ASSERT_TRUE(named<SetSwitch>(section, u"Pause Review pull requests"_s));
    named<QPushButton>(section, u"Run Review pull requests now"_s)->click();
    // The first request came from showing the section; the second shows that the list is read
    // again after a run. The run itself has to have been sent by then, so its count needs no wait
    // of its own.
    ASSERT_TRUE(waitUntil([&] { return runner.count("GET", "/v1/routines") == 2; }));
    EXPECT_EQ(runner.count("POST", "/v1/routines/t1/run"), 1);

    // Cancel sends nothing; Delete sends one request.
    named<QPushButton>(section, u"Delete Weekly notes"_s)->click();
    QMessageBox *box = openBox(section);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Delete Weekly notes?"_s);
    box->button(QMessageBox::Cancel)->click();
    // Nothing can be waited for when nothing should happen. A later request that has gone through
    // shows that a removal sent by Cancel would have arrived by now.
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("DELETE", "/v1/routines/t3"), 0);
    named<QPushButton>(section, u"Delete Weekly notes"_s)->click();
    box = openBox(section);
    ASSERT_TRUE(box);
    // Found by its role, because the order of the buttons differs between platforms.
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    // Waits for at least one and checks for exactly one after a later request. Waiting for exactly
    // one alone would pass before a second request had time to arrive.
    ASSERT_TRUE(waitUntil([&] { return runner.count("DELETE", "/v1/routines/t3") >= 1; }));
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("DELETE", "/v1/routines/t3"), 1);
}

// Checks the two sentences that take the place of routines. Each is a row in the card, so it
// appears among the row labels.
TEST_F(RunnerSections, RoutinesMessages)
{
    runner.on("GET", "/v1/routines", FakeAnswer::json(200, "[]"));
    RoutinesModel model(source, store);
    RoutinesSection section(model, [this] { return now; });
    section.resize(560, 200);
    section.show();
    ASSERT_TRUE(waitUntil([&] { return model.routines().has_value(); }));
    EXPECT_EQ(rowLabels(section.group()), QStringList{u"No routines yet"_s});
    saveScreen(&section, u"settings-routines-empty"_s);

    source.setURL(std::nullopt);
    source.switchRunner();
    // The edit changes nothing in the state. It makes the store tell its listeners, and the
    // section then finds that the runner has no address. The row is checked without a wait, so the
    // change has to come through at once.
    store.edit(FeedArea::runner, [](FeedState &) {});
    EXPECT_EQ(rowLabels(section.group()), QStringList{u"Set the runner's address first."_s});
}

// A runner that refused this device at first and lets it in since: once it answers, the pages
// that showed its refusal ask it again, and the refusal goes.
TEST_F(RunnerSections, PagesRefusedBeforeTheRunnerAnswersAskAgainOnceItDoes)
{
    runner.on("GET", "/v1/permissions/rules", FakeAnswer::json(401, ""));
    runner.on("GET", "/v1/routines", FakeAnswer::json(401, ""));
    // Offline to begin with, so that going live later is a real change for the sections to notice.
    store.edit(FeedArea::runner, [](FeedState &state) {
        state.runner.connection = RunnerConnection::offline(u"The runner didn't let this device in."_s);
    });
    PermissionsModel permissions(source, store, {});
    PermissionsSection permissionsSection(permissions);
    permissionsSection.show();
    RoutinesModel routines(source, store);
    RoutinesSection routinesSection(routines, [this] { return now; });
    routinesSection.show();
    // Both refusals have to be on screen before the answers are changed. Otherwise a first request
    // still on its way could get the 200, and nothing would have been asked again.
    ASSERT_TRUE(waitUntil([&] { return permissionsSection.group().problem().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return routinesSection.group().problem().has_value(); }));

    runner.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, rules));
    runner.on("GET", "/v1/routines", FakeAnswer::json(200, "[]"));
    // Nothing is clicked here: the change of the connection alone has to bring the sections to ask
    // again.
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    EXPECT_TRUE(waitUntil([&] { return !permissionsSection.group().problem().has_value(); }))
        << permissionsSection.group().problem().value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !routinesSection.group().problem().has_value(); }))
        << routinesSection.group().problem().value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return rowLabels(routinesSection.group()) == QStringList{u"No routines yet"_s}; }));
    // One refused request and one after the runner went live make 2.
    EXPECT_EQ(runner.count("GET", "/v1/routines"), 2) << "asked once more, not on every change of the mirror";
}

TEST_F(RunnerSections, UpcomingCardSaysWhenItStarts)
{
    RunnerRoutine routine;
    routine.id = u"t1"_s;
    routine.name = u"Review the open pull requests"_s;
    // The slash at the end is deliberate: the card shows the last part that has a name, so
    // "acme/site/" has to come out as "site" and not as an empty text.
    routine.repo = u"acme/site/"_s;
    routine.when = u"Weekdays 9:00"_s;
    routine.enabled = true;
    // Tuesday at 9:00, 23 hours after the fixture's now.
    routine.nextRun = QDateTime(QDate(2026, 3, 3), QTime(9, 0), QTimeZone::utc());
    UpcomingRoutineCard card(routine, [this] { return now; });
    // Just the first word is checked, which leaves the wording of the time free.
    EXPECT_TRUE(card.startsText().startsWith(u"Starts "_s));
    EXPECT_TRUE(card.accessibleName().contains(u"site · Weekdays 9:00"_s));
    card.resize(360, card.sizeHint().height());
    saveScreen(&card, u"settings-upcoming-routine"_s);

    // A start is shown for an enabled routine with a next run. Each half is taken away in turn,
    // and the same card has to drop its text when it is given the changed routine.
    routine.enabled = false;
    card.setRoutine(routine);
    EXPECT_TRUE(card.startsText().isEmpty());
    routine.enabled = true;
    routine.nextRun.reset();
    card.setRoutine(routine);
    EXPECT_TRUE(card.startsText().isEmpty());
}

// Four memories in three groups, with the two of acme/web apart from each other, so that grouping
// has something to bring together. The suggestion has three sources, one with a web address and
// two with addresses that must not become links.
const QByteArray memory =
    R"({"memories":[)"
    R"({"id":"m1","scope":"repo","repo":"acme/web","kind":"k","title":"Run the linter first","text":"Before a push.","from":"From 3 conversations","created":"2026-01-01T00:00:00Z"},)"
    R"({"id":"m2","scope":"user","kind":"k","title":"Answers in short sentences","text":"Keep it brief.","from":"From you","created":"2026-01-01T00:00:00Z"},)"
    R"({"id":"m3","scope":"repo","repo":"acme/api","kind":"k","title":"Migrations go last","text":"In every pull request.","from":"From a review","created":"2026-01-01T00:00:00Z"},)"
    R"({"id":"m4","scope":"repo","repo":"acme/web","kind":"k","title":"Screens in the description","text":"For every change of a view.","from":"From 2 reviews","created":"2026-01-01T00:00:00Z"}],)"
    R"("suggestions":[{"id":"s1","scope":"repo","repo":"acme/web","title":"Use the staging database","text":"Never the live one.","from":"From 2 conversations",)"
    R"("sources":[{"quote":"use staging, not prod","place":"Conversation of May 3","link":"https://example.com/c/1"},)"
    R"({"quote":"again: staging","place":"Local notes","link":"file:///etc/passwd"},)"
    R"({"quote":"staging only","place":"Talvo link","link":"talvo://job/1"}]}]})";

TEST_F(RunnerSections, MemoryGroupsFindAndLinks)
{
    runner.on("GET", "/v1/memory", FakeAnswer::json(200, memory));
    // Holds back the answer until the test has looked at the page in the middle of a search.
    // Without it the answer could arrive before the button is read.
    bool findingShown = false;
    runner.on("POST", "/v1/memory/find",
              FakeAnswer::json(200, R"({"suggestions":[],"read":{"conversations":1,"pullRequests":0},"problems":[]})")
                  .delayUntil([&] { return findingShown; }));
    MemoryModel model(source, store);
    MemorySettingsView view(model);
    view.resize(620, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return model.list().has_value(); }));
    // Groups come in the order in which each first appears: acme/web with m1, the memory without a
    // repository with m2, acme/api with m3. The memory m4 joins the first group and doesn't open a
    // fourth.
    EXPECT_EQ(view.groupTitles(), (QStringList{u"acme/web"_s, u"About you"_s, u"acme/api"_s}));
    EXPECT_EQ(rowLabels(*view.memoryGroup(u"acme/web"_s)),
              (QStringList{u"Run the linter first"_s, u"Screens in the description"_s}));
    view.resize(620, view.sizeHint().height());
    saveScreen(&view, u"settings-memory"_s);

    // Only the https source is a link; the others are grey text and open nothing.
    QList<QPushButton *> links;
    // Source links are the flat buttons in this group, which sets them apart from the buttons that
    // answer the suggestion.
    for (QPushButton *button : view.suggestionsGroup().findChildren<QPushButton *>())
        if (button->isFlat())
            links.append(button);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first()->toolTip(), u"https://example.com/c/1"_s);
    test::FakeXdgOpen desktop(0);
    links.first()->click();
    EXPECT_TRUE(waitUntil([&] { return desktop.opened() == QStringList{u"https://example.com/c/1"_s}; }));

    ASSERT_TRUE(named<QPushButton>(view, u"Remember Use the staging database"_s));
    ASSERT_TRUE(named<QPushButton>(view, u"Don't remember Use the staging database"_s));

    view.findButton().click();
    // The button changes within the click, so its text and its disabled state are read without
    // waiting.
    EXPECT_EQ(view.findButton().text(), u"Looking…"_s);
    EXPECT_FALSE(view.findButton().isEnabled());
    saveScreen(&view, u"settings-memory-finding"_s);
    // Lets the delayed answer go. The button has to be enabled by the model's end of the search,
    // not by the click.
    findingShown = true;
    ASSERT_TRUE(waitUntil([&] { return !model.isFinding(); }));
    EXPECT_EQ(view.findButton().text(), u"Find"_s);
    EXPECT_EQ(model.looked(), u"Read 1 conversation and 0 pull requests: nothing came up more than once."_s);
}

// The sections need both the settings in the feed and the options. The test adds the options in
// two steps, first without Cursor and then with it, to see which sections show and where the
// footer goes.
TEST_F(RunnerSections, ModelsShowOnlyWithOptionsAndSettings)
{
    // Claude's third value is left unset on purpose, for the check on the complex effort below.
    ModelSettings models;
    models.claude = {u"opus"_s, u"high"_s, std::nullopt};
    models.codex = {u"gpt-5"_s, u"xhigh"_s, u"medium"_s};
    store.edit(FeedArea::settings, [&](FeedState &state) { state.settings.models = models; });
    QList<ModelSettings> saved;
    // This isn't a coroutine itself: it notes the settings as soon as it is called and then
    // returns a task that has nothing left to do.
    AgentModelsModel model(store, [&](ModelSettings settings) -> QCoro::Task<> {
        saved.append(settings);
        return []() -> QCoro::Task<> { co_return; }();
    });
    RunnerModelsSections sections(model, u"on this computer"_s, u"The runner on this computer uses these."_s);
    sections.resize(560, 700);
    sections.show();
    EXPECT_FALSE(sections.claude().isVisibleTo(&sections)) << "nothing shows before the options";

    ModelOptions options;
    // Claude's efforts are given once for the tool, with none on its models, while the Codex model
    // brings its own list. Both ways have to fill an effort select.
    options.claude.models = {{u"opus"_s, u"Opus"_s, std::nullopt}, {u"sonnet"_s, u"Sonnet"_s, std::nullopt}};
    options.claude.efforts = QList<QString>{u"low"_s, u"medium"_s, u"high"_s};
    options.codex.models = {{u"gpt-5"_s, u"GPT-5"_s, QList<QString>{u"low"_s, u"medium"_s, u"xhigh"_s}}};
    model.setOptions(options);
    EXPECT_TRUE(sections.claude().isVisibleTo(&sections));
    EXPECT_FALSE(sections.cursor().isVisibleTo(&sections));
    EXPECT_TRUE(sections.codex().footer()) << "without Cursor, Codex closes the page";
    EXPECT_EQ(sections.select(AgentModelsModel::Field::codexEffort)->faceText(), u"Extra high"_s);
    // No complex effort is set for Claude, so the select shows the ordinary one, "high".
    EXPECT_EQ(sections.select(AgentModelsModel::Field::claudeComplexEffort)->faceText(), u"High"_s);
    EXPECT_EQ(sections.select(AgentModelsModel::Field::codexModel)->accessibleName(), u"Codex model"_s);

    options.cursor =
        ModelOptions::Tool{{{u"auto"_s, u"Auto (runner)"_s, std::nullopt}, {u"fast"_s, u"Fast"_s, std::nullopt}},
                           std::nullopt,
                           std::nullopt};
    model.setOptions(options);
    EXPECT_TRUE(sections.cursor().isVisibleTo(&sections));
    // The footer belongs to the last section that shows, so it leaves Codex as soon as Cursor
    // appears below it.
    EXPECT_FALSE(sections.codex().footer());
    // The option is called "Auto (runner)", but the closed select shows the short form.
    EXPECT_EQ(sections.select(AgentModelsModel::Field::cursorModel)->faceText(), u"Auto"_s);
    sections.resize(560, sections.sizeHint().height());
    saveScreen(&sections, u"settings-models"_s);

    SetSelect<QString> *select = sections.select(AgentModelsModel::Field::claudeModel);
    select->openMenu();
    for (QAction *action : select->menu()->actions())
        if (action->text() == u"Sonnet"_s)
            action->trigger();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    // The whole settings are saved, not the one field, so the new model is read out of the first
    // set that was recorded.
    EXPECT_EQ(saved.first().claude.model, u"sonnet"_s);
}

TEST(MemoryLinks, OnlyWebAddressesWithAHostOpen)
{
    const struct
    {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://example.com/a", true}, {"http://example.com", true}, {"HTTPS://example.com", true},
        {"file:///etc/passwd", false},   {"talvo://job/1", false},     {"https:///nohost", false},
        {"javascript:alert(1)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MemorySettingsView::openable(QUrl(QString::fromLatin1(c.link))).has_value(), c.opens) << c.link;
    EXPECT_FALSE(MemorySettingsView::openable(std::nullopt));
}

// Memories are grouped by repository in the order of first appearance, and those without one go
// under "About you".
TEST(MemoryGroups, ByRepositoryInFirstOrder)
{
    const auto make = [](const char *id, std::optional<QString> repo) {
        RunnerMemory memory;
        memory.id = QString::fromLatin1(id);
        memory.repo = std::move(repo);
        return memory;
    };
    // The same name written two ways, with é as one character and as e with a combining accent.
    // QString compares them as different, so grouping has to treat them as equal itself.
    const QString composed = u"caf\u00e9"_s;
    const QString decomposed = u"cafe\u0301"_s;
    const QList<MemoryModel::Group> groups =
        MemoryModel::groups({make("1", u"a"_s), make("2", std::nullopt), make("3", u"b"_s), make("4", u"a"_s),
                             make("5", composed), make("6", decomposed)});
    QStringList seen;
    for (const MemoryModel::Group &group : groups) {
        QStringList ids;
        for (const RunnerMemory &memory : group.memories)
            ids.append(memory.id);
        seen.append(group.title + u':' + ids.join(u','));
    }
    // The group keeps the spelling it met first, so 5 and 6 stand under the composed title. Memory
    // 4 joins "a" although "b" came in between.
    EXPECT_EQ(seen, (QStringList{u"a:1,4"_s, u"About you:2"_s, u"b:3"_s, composed + u":5,6"_s}));
}

// Each of the three numbers picks its own singular or plural, and 0 takes the plural. With 12, 1
// and 3 the sentence has conversations, one pull request and things. No suggestions at all gives
// "nothing" in place of "0 things".
TEST(MemoryFound, ResultSentences)
{
    const struct
    {
        qint64 conversations, pullRequests;
        int suggestions;
        QString sentence;
    } cases[] = {
        {1, 0, 0, u"Read 1 conversation and 0 pull requests: nothing came up more than once."_s},
        {2, 3, 1, u"Read 2 conversations and 3 pull requests: 1 thing came up more than once."_s},
        {12, 1, 3, u"Read 12 conversations and 1 pull request: 3 things came up more than once."_s},
    };
    for (const auto &c : cases) {
        RunnerMemoryFound found;
        found.read = {c.conversations, c.pullRequests};
        // Adds empty suggestions, since the sentence depends on how many there are and not on what
        // they say.
        found.suggestions.resize(c.suggestions);
        EXPECT_EQ(MemoryModel::resultSentence(found), c.sentence);
    }
}

} // namespace
} // namespace talvo::test
