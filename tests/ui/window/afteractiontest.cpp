// What follows the user's act, on the pages as the application builds them over a loopback
// runner: a failure's sentence comes into view, whatever the window's size and where the page
// was scrolled, and a removal leaves the keys where a second Space removes nothing.
#include "core/app/chatstate.h"
#include "core/app/pinwatch.h"
#include "core/app/taskactions.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/feedviewfixture.h"
#include "support/layouts.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/wholewindow.h"
#include "ui/design/askcard.h"
#include "ui/design/optionpill.h"
#include "ui/design/pillbutton.h"
#include "ui/pages/github/githubcard.h"
#include "ui/pages/github/grouppane.h"
#include "ui/pages/home/homedecisions.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/task/taskpage.h"
#include "ui/pages/task/tasksections.h"
#include "ui/pages/workspace/keychangecard.h"
#include "ui/remote/pairingview.h"
#include "ui/settings/connectorrow.h"
#include "ui/settings/connectorssettingsview.h"
#include "ui/settings/modelssettingsview.h"
#include "ui/settings/runnermodelssections.h"
#include "ui/settings/runnersettingsview.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setselect.h"
#include "ui/settings/settingspane.h"
#include "ui/window/chatview.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using test::FakeAnswer;
using test::waitUntil;

// Whether the whole of `line` lies inside every box around it, up to its window: no scrolling
// area and no window edge cuts any of it.
bool inView(const QWidget *line)
{
    // A wrapped label squeezed below the height its text needs at this width would cut its own
    // sentence, so that counts as out of view. A widget with no height for its width answers -1
    // here and passes the test.
    if (!line->isVisible() || line->height() < line->heightForWidth(line->width()))
        return false;
    // The walk passes through each scrolling area's viewport, and that is where a scrolled-off
    // line fails: the page inside the area still holds the whole line, but the viewport does not.
    // One box that cuts a single pixel is enough for false.
    for (const QWidget *box = line->parentWidget(); box; box = box->parentWidget())
        if (!box->rect().contains(QRect(line->mapTo(box, QPoint()), line->size())))
            return false;
    return true;
}

// Whether `a` and `b` fit together in the innermost scrolling area around both.
bool fitTogether(const QWidget *a, const QWidget *b)
{
    // An area that holds only `a`, or holds `b` outside its viewport, is passed over, so the size
    // that counts is that of the nearest viewport both scroll in.
    for (const QWidget *around = a->parentWidget(); around; around = around->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(around);
        if (!area || !area->viewport()->isAncestorOf(b))
            continue;
        const QWidget *viewport = area->viewport();
        // The box around both includes the gap between them, and its size does not depend on where
        // the area is scrolled. A control from y 400 to 430 and a line from 660 to 700 make a box
        // 300 high, which fits a viewport of 520 but not one of 250.
        const QRect both =
            QRect(a->mapTo(viewport, QPoint()), a->size()).united(QRect(b->mapTo(viewport, QPoint()), b->size()));
        return both.height() <= viewport->height() && both.width() <= viewport->width();
    }
    // With no scrolling area in common, no viewport limits the pair, so they count as fitting.
    return true;
}

// Where every scrolling area around `widget` stands.
QList<int> scrolledTo(const QWidget *widget)
{
    // Two numbers for each area, the vertical one first, from the innermost area outwards. Two
    // such lists can be compared only when both were taken from the same widget.
    QList<int> at;
    for (const QWidget *around = widget->parentWidget(); around; around = around->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(around))
            at << area->verticalScrollBar()->value() << area->horizontalScrollBar()->value();
    return at;
}

// The shown label that says `sentence` inside `top`.
QLabel *lineSaying(const QWidget *top, const QString &sentence)
{
    // The text must match to the letter. A label scrolled out of the viewport still counts as
    // visible to Qt, so this also finds lines the user can't see yet; inView() is the one that
    // tells them apart.
    for (QLabel *label : top->findChildren<QLabel *>())
        if (label->text() == sentence && label->isVisible())
            return label;
    return nullptr;
}

// Scrolls every area around `widget` so that its bottom edge is the last line in view.
void scrollToBottomEdge(QWidget *widget)
{
    // The areas are scrolled from the innermost outwards, and the widget's place is measured anew
    // for each, because moving an inner area also moves the widget within the outer ones.
    for (QWidget *around = widget->parentWidget(); around; around = around->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(around);
        if (!area || !area->viewport()->isAncestorOf(widget))
            continue;
        // The widget's bottom edge, measured from the top of the viewport as it is scrolled now;
        // below the fold it is greater than the viewport's height.
        const int bottom = widget->mapTo(area->viewport(), QPoint(0, widget->height())).y();
        QScrollBar *bar = area->verticalScrollBar();
        // With the bar at 100, the bottom edge at 650 and a viewport 520 high, the bar goes to 230
        // and the edge lands on 520. The bar keeps the value within its range, so a control near
        // the top of a page may stay above the viewport's last line.
        bar->setValue(bar->value() + bottom - area->viewport()->height());
    }
}

// The user's press of `control`, by the pointer.
void press(QWidget *control) { QTest::mouseClick(control, Qt::LeftButton); }

// What one case puts on screen: whatever it owns, the window, and the act that fails.
struct Stage
{
    // The builders hand stages back as pointers to this base, so the destructor must be virtual
    // for the runner, the settings and the pages of the derived stages to go with them.
    virtual ~Stage() = default;
    // Both pointers are borrowed from what the derived stage owns. A builder that fails midway
    // returns its stage without an act, and the tests assert on that before they go on.
    QWidget *window = nullptr;
    QWidget *control = nullptr; // what the user presses
    // It may run more than once on one stage, so it must find its control again in a state to be
    // pressed.
    std::function<void()> act;
};

// The application's window over a loopback runner, its settings pages as the application
// makes them, with this computer's runner turned off.
struct AppStage
    : Stage
    , test::WholeWindow
{
    AppStage()
        : WholeWindow({.folder = u"inview"_s, .settings = {{u"showEverything"_s, true}}})
    {
        pointAtRunner();
        feed.following().goLive();
    }

    // The window made by its first page, at `size`.
    void showAt(QSize size)
    {
        // This also fills the stage's `window`, which the `ready` checks and the tests read, so it
        // has to run before either of them.
        window = chat.window();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Shows `page` at `size` once its rows are in.
    template<typename View>
    View *openSettings(SettingsPage page, QSize size, const std::function<bool(View &)> &ready)
    {
        // The page is opened first, because showAt() takes the window that the first page makes.
        chat.openSettings(page);
        showAt(size);
        View *view = nullptr;
        // The view is looked up again at each try, since it may not be there at the first. `ready`
        // may give back a pointer in place of a bool: null then means not yet.
        const bool shown = waitUntil([&] {
            view = chat.window()->findChild<View *>();
            return view && view->isVisible() && ready(*view);
        });
        EXPECT_TRUE(shown) << "the page's rows never came";
        EXPECT_TRUE(test::settleLayouts());
        // A view whose rows never came is not handed out, even if it exists. The callers then
        // leave the stage without an act instead of reaching for a row that is missing.
        return shown ? view : nullptr;
    }

    // The request the act sends, and the sentence the page makes of the runner's words.
    void route(QByteArray method, QByteArray target, std::function<QString(const QString &)> saying = {})
    {
        // This must come before refuseWith(), which answers for the request kept here. Without
        // `saying`, the page is expected to show the runner's words unchanged.
        actMethod = std::move(method);
        actTarget = std::move(target);
        said = saying ? std::move(saying) : [](const QString &words) { return words; };
    }
    // The runner refuses the act's next request in `words`.
    void refuseWith(const QString &words)
    {
        // The words travel as the runner's error body: "The models are locked." is sent as
        // {"error":"The models are locked."} with status 500. It can be called again before a
        // further act to change the words.
        runner.on(
            actMethod, actTarget,
            FakeAnswer::json(500, QJsonDocument(QJsonObject{{u"error"_s, words}}).toJson(QJsonDocument::Compact)));
    }

    // The request is kept so that a test can count how often the act reached the runner, which
    // tells a new failure from an old sentence still on screen.
    QByteArray actMethod;
    QByteArray actTarget;
    std::function<QString(const QString &)> said;
};

// The ids are padded to four digits and the names are not: number 1 is w-0001 and "Watch 1",
// number 40 is w-0040 and "Watch 40". The tests build their targets, button names and sentences on
// this.
QByteArray watches(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{u"id"_s, u"w-%1"_s.arg(i, 4, 10, QLatin1Char('0'))},
                                {u"name"_s, u"Watch %1"_s.arg(i)},
                                {u"registered"_s, u"2026-03-01T12:00:00Z"_s}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A task's page over the same feed, alone in a window of the size asked.
struct TaskStage : AppStage
{
    // As a member of the derived stage, the page is destroyed before the feed and the runner in
    // the base, which it works on.
    std::unique_ptr<TaskPage> page;
};

// Here the request itself succeeds with status 200 and the failure comes from reading its body,
// which is not JSON. A later refuseWith() uses the same method and target, so the same button can
// also be made to fail by a refusal.
std::unique_ptr<Stage> readReport(QSize size)
{
    auto stage = std::make_unique<TaskStage>();
    Job job = test::makeJob(Job::Status::done);
    // Twelve repeats make the summary long, so that the page has something to scroll in a low
    // window.
    job.summary = u"The retry now backs off between tries, and the sheet says when the next one comes. "_s.repeated(12);
    job.report = true;
    stage->feed.jobs().put(job);
    stage->route("GET", "/v1/jobs/" + job.id.toUtf8() + "/report");
    stage->runner.on(stage->actMethod, stage->actTarget, FakeAnswer::json(200, "<html>Not here</html>"));
    TaskPageParts parts;
    parts.actions = TaskActions(&stage->feed, job.id);
    stage->page = std::make_unique<TaskPage>(job, stage->view(), std::move(parts));
    stage->window = stage->page.get();
    stage->page->resize(size);
    stage->page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(stage->page.get()));
    // The layouts must come to rest before the scroll below, which is worked out from the button's
    // place at that moment.
    EXPECT_TRUE(test::settleLayouts());
    QAbstractButton *read = stage->page->sections()->readReportButton();
    scrollToBottomEdge(read);
    stage->control = read;
    stage->act = [read] { press(read); };
    return stage;
}

// Forty rows make a list far longer than the window. The page counts as ready only when the button
// of w-0040 exists, so rows still arriving don't shift the first one after it has been scrolled
// to.
std::unique_ptr<Stage> removeFirstWatch(QSize size)
{
    auto stage = std::make_unique<AppStage>();
    stage->runner.on("GET", "/v1/watches", FakeAnswer::json(200, watches(40)));
    // The page puts its own words before the runner's, so the sentence to look for is "Couldn't
    // remove Watch 1. The watch registry is locked."
    stage->route("DELETE", "/v1/watches/w-0001",
                 [](const QString &words) { return u"Couldn't remove Watch 1. "_s + words; });
    stage->refuseWith(u"The watch registry is locked."_s);
    RunnerSettingsView *view = stage->openSettings<RunnerSettingsView>(
        SettingsPage::runner, size, [](RunnerSettingsView &shown) { return shown.removeButton(u"w-0040"_s); });
    if (!view)
        return stage;
    QPushButton *remove = view->removeButton(u"w-0001"_s);
    scrollToBottomEdge(remove);
    stage->control = remove;
    stage->act = [remove] { press(remove); };
    return stage;
}

std::unique_ptr<Stage> pickAModel(QSize size)
{
    auto stage = std::make_unique<AppStage>();
    RunnerStatus status;
    status.models = ModelSettings{
        {u"opus"_s, u"high"_s, std::nullopt}, {u"gpt"_s, u"low"_s, std::nullopt}, CursorModelChoice{u"auto"_s}};
    // The chosen models come from the runner's status and the choices from the options request
    // below. Both are in place before the page opens.
    stage->feed.following().applyStatus(status, std::nullopt);
    stage->runner.on("GET", "/v1/settings/models/options",
                     FakeAnswer::json(200,
                                      R"({"claude":{"models":[{"id":"opus","name":"Opus"},)"
                                      R"({"id":"sonnet","name":"Sonnet"}],"efforts":["low","high"]},)"
                                      R"("codex":{"models":[{"id":"gpt","name":"GPT","efforts":["low"]}]},)"
                                      R"("cursor":{"models":[{"id":"auto","name":"Auto"}]}})"));
    stage->route("PUT", "/v1/settings/models");
    stage->refuseWith(u"The models are locked."_s);
    ModelsSettingsView *view =
        stage->openSettings<ModelsSettingsView>(SettingsPage::models, size, [](ModelsSettingsView &shown) {
            const auto *sections = shown.findChild<RunnerModelsSections *>();
            return sections && sections->claude().isVisible();
        });
    if (!view)
        return stage;
    SetSelect<QString> *pick = view->findChild<RunnerModelsSections *>()->select(AgentModelsModel::Field::claudeModel);
    scrollToBottomEdge(pick);
    // The pick is the scrolled control as well as the owner of the menu, so the test can check
    // that it stays in view with the sentence.
    stage->control = pick;
    // Each pick another model than the last, picked from the menu the press opened.
    stage->act = [pick, next = 1]() mutable {
        // The press must return with the menu open, as the pick is then triggered by code.
        // Triggering an action this way does not close its menu, hence the close() after it.
        // `next` lives inside the stored function and runs 1, 0, 1 over three acts.
        press(pick);
        pick->menu()->actions().at(next)->trigger();
        pick->menu()->close();
        next = 1 - next;
    };
    return stage;
}

// A plug-in switched on from its row, which the runner refuses, the row the last in view.
std::unique_ptr<Stage> switchOnAPlugin(QSize size)
{
    auto stage = std::make_unique<AppStage>();
    QByteArray plugins = "[";
    // The comma goes before each entry but the first, which keeps the list valid JSON. One arg(i)
    // fills both places marked %1, so entry 3 gets the id p3 and the name "Plug-in 3".
    for (int i = 1; i <= 12; ++i)
        plugins += (i > 1 ? "," : "")
            + u"{\"id\":\"p%1\",\"name\":\"Plug-in %1\",\"kinds\":[\"agent-mcp\"],\"enabled\":false,"
              "\"state\":\"ready\"}"_s.arg(i)
                  .toUtf8();
    plugins += "]";
    stage->runner.on("GET", "/v1/talvid/plugins", FakeAnswer::json(200, plugins));
    stage->runner.on("GET", "/v1/connections", FakeAnswer::json(200, "[]"));
    stage->route("PUT", "/v1/talvid/plugins/p12");
    stage->refuseWith(u"The plug-in store is locked."_s);
    ConnectorsSettingsView *view =
        stage->openSettings<ConnectorsSettingsView>(SettingsPage::connectors, size, [](ConnectorsSettingsView &shown) {
            // The row must be there and its button enabled: a disabled button ignores the click,
            // and the act would then send nothing.
            const ConnectorRow *row = shown.row(u"plugin-p12"_s);
            return row && row->inlineButton() && row->inlineButton()->isEnabled();
        });
    if (!view)
        return stage;
    QPushButton *on = view->row(u"plugin-p12"_s)->inlineButton();
    scrollToBottomEdge(on);
    stage->control = on;
    stage->act = [on] { press(on); };
    return stage;
}

// No refusal is set up with route() here, as the expected sentence is about the runner on this
// computer and not an answer from the loopback one. So this stage suits a single act, not the test
// that counts requests and changes the words.
std::unique_ptr<Stage> pairOnARemoteRunner(QSize size)
{
    auto stage = std::make_unique<AppStage>();
    // A workspace this computer joined gives a way to pair, whichever runner it follows.
    stage->runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, R"({"state":"joined","owner":"o"})"));
    PairingView *view = stage->openSettings<PairingView>(
        SettingsPage::runner, size, [](PairingView &shown) { return shown.inviteButton().isEnabled(); });
    if (!view)
        return stage;
    QPushButton *pair = &view->inviteButton();
    scrollToBottomEdge(pair);
    stage->control = pair;
    stage->act = [pair] { press(pair); };
    return stage;
}

// A teammate's new key on Home, confirmed against a runner that refuses it.
struct HomeStage : Stage
{
    HomeStage()
    {
        // One pin whose key changed is enough for one card; the confirmation for the same owner,
        // ann, is refused below.
        fake.on("GET", "/v1/talvid/sphere/pins",
                FakeAnswer::json(200, R"([{"owner":"ann","fingerprint":"a1","changedTo":"ed25519:a2"}])"));
        fake.on("POST", "/v1/talvid/sphere/pins/ann", FakeAnswer::json(500, R"({"error":"The pin store is locked."})"));
        HomeComposer composer;
        composer.pins = &pins;
        // The card is the real one, with its confirmation sent to the loopback runner. The runner
        // is captured by value, so the function does not depend on this constructor's scope. The
        // two callbacks handed in are left unused.
        composer.keyCard = [runner = runner](const SpherePin &pin, QWidget *head, std::function<void()>,
                                             std::function<void()>) -> QWidget * {
            KeyChangeCard::Actions actions;
            actions.hasRunner = [] { return true; };
            actions.trust = [runner](QString owner, QString fingerprint) {
                return runner.trustPin(std::move(owner), std::move(fingerprint));
            };
            return new KeyChangeCard(pin, head, std::move(actions));
        };
        // The chat maker gives a bare label, since this case needs Home alone.
        view = std::make_unique<ChatView>(
            state, feed.view(), WindowActions{}, settings, [](ChatState &) { return new QLabel; }, nullptr, nullptr,
            std::move(composer));
        window = view.get();
    }

    // The members are set up in this order before the constructor's body runs, and destroyed in
    // reverse. `runner` needs `fake`, `pins` needs `runner` and the feed's store, and the view,
    // which borrows from nearly all of them, stands last so that it goes first.
    QTemporaryDir folder{test::TestHome::path() + u"/inview-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture feed;
    test::FakeRunner fake;
    Runner runner = fake.runner();
    PinWatch pins{{[] { return true; }, [runner = runner] { return runner.spherePins(); }}, feed.store};
    ChatState state{settings};
    std::unique_ptr<ChatView> view;
};

std::unique_ptr<Stage> confirmAKey(QSize size)
{
    auto stage = std::make_unique<HomeStage>();
    stage->view->resize(size);
    stage->view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(stage->view.get()));
    KeyChangeCard *card = nullptr;
    // The first decision may be missing or of another kind at first; the cast then gives null and
    // the wait goes on.
    if (!waitUntil([&] { return card = qobject_cast<KeyChangeCard *>(stage->view->home()->decisions()->front()); }))
        return stage;
    EXPECT_TRUE(test::settleLayouts());
    OptionPill *matches = card->askCard()->pills().at(0);
    // Unlike the other stages, nothing is scrolled here: the sentence has to show on Home as it
    // stands when it opens.
    stage->control = matches;
    stage->act = [matches] { press(matches); };
    return stage;
}

// A GitHub group whose start fails, its cards below the fold.
struct GitHubStage : Stage
{
    // The pane is declared last so that it is destroyed before the feed and the settings it was
    // built on.
    QTemporaryDir folder{test::TestHome::path() + u"/inview-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture feed;
    std::unique_ptr<GroupPane> pane;
};

std::unique_ptr<Stage> startGitHubWork(QSize size)
{
    auto stage = std::make_unique<GitHubStage>();
    stage->feed.setRunner(RunnerConnection::live());
    // The work is written straight into the store, so no runner has to answer. Item 1 becomes pr-1
    // with number 41 and an address that ends in 41, and item 8 gets 48.
    stage->feed.store.edit(FeedArea::settings, [](FeedState &state) {
        GitHubWork work;
        work.signedIn = true;
        for (int i = 1; i <= 8; ++i) {
            GitHubWork::Item item;
            item.id = u"pr-%1"_s.arg(i);
            item.list = GitHubWork::Item::List::reviews;
            item.repo = u"acme/web"_s;
            item.number = 40 + i;
            item.title = u"Tidy the upload page, part %1"_s.arg(i);
            item.author = u"mira"_s;
            item.url = u"https://github.com/acme/web/pull/%1"_s.arg(40 + i);
            work.items.append(item);
        }
        state.settings.gitHubWork = work;
        state.settings.gitHubListed = true;
    });
    GroupPane::Actions actions;
    // This lambda has no co_await or co_return, so it is a plain function and throws at the call
    // itself, before there is a task to await. `refresh` has a co_return and is a coroutine that
    // ends without doing anything.
    actions.start = [](QString) -> QCoro::Task<> { throw Error(u"The runner couldn't start it."_s); };
    actions.refresh = []() -> QCoro::Task<> { co_return; };
    stage->pane = std::make_unique<GroupPane>(
        stage->feed.view(), stage->settings, WorkType{WorkType::Kind::review}, [] { return QList<GroupTask>{}; },
        std::move(actions));
    stage->window = stage->pane.get();
    stage->pane->resize(size);
    stage->pane->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(stage->pane.get()));
    stage->pane->placeWidgets();
    EXPECT_TRUE(test::settleLayouts());
    GitHubCard *card = stage->pane->card(u"pr-1"_s);
    if (!card)
        return stage;
    OptionPill *review = card->decision()->pills().at(0);
    scrollToBottomEdge(review);
    stage->control = review;
    stage->act = [review] { press(review); };
    return stage;
}

// The delimiter json is needed: the rule's text holds a closing bracket followed by a quote, which
// would end a plain raw string in the middle of the body.
const QByteArray twoRules = R"json([{"id":"r1","rule":"Bash(git push:*)","decision":"allow"},)json"
                            R"json({"id":"r2","rule":"WebFetch(domain:example.com)","decision":"deny"}])json";

// The first of two saved rules removed, its Remove the last line in view.
std::unique_ptr<Stage> removeARule(QSize size)
{
    auto stage = std::make_unique<AppStage>();
    stage->runner.on("GET", "/v1/permissions/rules", FakeAnswer::json(200, twoRules));
    stage->route("DELETE", "/v1/permissions/rules/r1");
    stage->refuseWith(u"The rule book is locked."_s);
    // The button is found by its accessible name, which holds the rule's own text. The same search
    // serves as the page's ready check and as the lookup after it.
    const auto removeButton = [](const QWidget &top) {
        for (QPushButton *button : top.findChildren<QPushButton *>())
            if (button->accessibleName() == u"Remove Bash(git push:*)"_s && button->isVisible())
                return button;
        // The cast gives both returns the same type, which a lambda without a declared return type
        // requires.
        return static_cast<QPushButton *>(nullptr);
    };
    SettingsPane *pane = stage->openSettings<SettingsPane>(
        SettingsPage::runner, size, [&](SettingsPane &shown) { return removeButton(shown) != nullptr; });
    if (!pane)
        return stage;
    QPushButton *remove = removeButton(*pane);
    scrollToBottomEdge(remove);
    stage->control = remove;
    stage->act = [remove] { press(remove); };
    return stage;
}

TEST(FailuresInView, ASentenceOfWhatTheUserDidShowsInView)
{
    const struct
    {
        const char *name;
        QSize window;
        std::function<std::unique_ptr<Stage>(QSize)> stage;
        QString sentence;
        QString screen;
    } cases[] = {
        {"Read report, the button the last line in view",
         {1000, 520},
         readReport,
         u"Talvo couldn't read the answer it got: it is not JSON."_s,
         u"failure-in-view-report"_s},
        {"removing the first of 40 watches",
         {1000, 700},
         removeFirstWatch,
         u"Couldn't remove Watch 1. The watch registry is locked."_s,
         u"failure-in-view-watch"_s},
        {"a model's pick at the window's first size",
         {994, 670},
         pickAModel,
         u"The models are locked."_s,
         u"failure-in-view-models"_s},
        {"a connector row's action",
         {994, 670},
         switchOnAPlugin,
         u"The plug-in store is locked."_s,
         u"failure-in-view-connector"_s},
        {"Home's key card at the window's first size",
         {994, 670},
         confirmAKey,
         u"The pin store is locked."_s,
         u"failure-in-view-key-card"_s},
        {"pairing on a runner elsewhere",
         {994, 670},
         pairOnARemoteRunner,
         u"Pairing needs the runner on this computer: turn on Settings \u203a Runner \u203a This computer first."_s,
         u"failure-in-view-pairing"_s},
        {"a GitHub card's start",
         {640, 520},
         startGitHubWork,
         u"The runner couldn't start it."_s,
         u"failure-in-view-github"_s},
    };
    // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT
    // lets the case go on to its saved screen.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Stage> stage = c.stage(c.window);
        ASSERT_TRUE(stage->window && stage->act);
        // Without this check, a sentence already on the page would pass for the act's result.
        ASSERT_EQ(lineSaying(stage->window, c.sentence), nullptr) << "no sentence before the click";
        stage->act();
        QLabel *line = nullptr;
        // The text after << is built only when the wait fails. It lists the visible labels, each
        // cut to 80 characters, to show what the page said instead.
        ASSERT_TRUE(waitUntil([&] { return (line = lineSaying(stage->window, c.sentence)); })) << [&] {
            QStringList shown;
            for (const QLabel *label : stage->window->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    shown.append(label->text().left(80));
            return shown.join(u" | "_s).toStdString();
        }();
        // The sentence can exist before the page has scrolled to it, so its place is polled and
        // not checked once.
        EXPECT_TRUE(waitUntil([&] { return inView(line); }))
            << "at " << line->mapTo(stage->window, QPoint()).y() << ", " << line->height() << " px high, in a window "
            << stage->window->height() << " px high";
        test::saveScreen(stage->window, c.screen);
    }
}

// A row removed from the keyboard hands the focus to its list, never to the next row's Remove,
// which would remove that row too at a second Space, without a question.
TEST(AfterARemoval, ASecondSpaceRemovesNothing)
{
    const struct
    {
        const char *name;
        SettingsPage page;
        QByteArray list;
        QByteArray listBody;
        QByteArray first;
        QByteArray second;
        QString remove; // the first row's Remove, by its name
    } cases[] = {
        {"watches", SettingsPage::runner, "/v1/watches", watches(2), "/v1/watches/w-0001", "/v1/watches/w-0002",
         u"Remove Watch 1"_s},
        {"rules", SettingsPage::runner, "/v1/permissions/rules",
         R"json([{"id":"r1","rule":"Bash(git push:*)","decision":"allow"},)json"
         R"json({"id":"r2","rule":"WebFetch(domain:example.com)","decision":"deny"}])json",
         "/v1/permissions/rules/r1", "/v1/permissions/rules/r2", u"Remove Bash(git push:*)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own stage, so the requests counted at the end hold none from the case
        // before.
        AppStage stage;
        stage.runner.on("GET", c.list, FakeAnswer::json(200, c.listBody));
        // The second row's removal is set to succeed too, so that a stray one goes through like a
        // real one and is found in the count.
        for (const QByteArray &target : {c.first, c.second})
            stage.runner.on("DELETE", target, FakeAnswer::json(200, R"({"removed":"x"})"));
        const auto removeButton = [&] {
            for (QPushButton *button : stage.window->findChildren<QPushButton *>())
                if (button->accessibleName() == c.remove && button->isVisible())
                    return button;
            return static_cast<QPushButton *>(nullptr);
        };
        // The result is dropped because the button is looked up by name below. The check can use
        // stage.window, as openSettings() sets it before the first try.
        stage.openSettings<SettingsPane>(c.page, {1000, 700}, [&](SettingsPane &) { return removeButton(); });
        ASSERT_NE(removeButton(), nullptr);
        // Qt reports a focus widget only in an active window, so without this the focus check
        // below would find null.
        QApplication::setActiveWindow(stage.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(stage.window));
        // The pointer turns null when the button is destroyed, and that is how the test learns
        // that the row is gone. A plain pointer would dangle here.
        const QPointer<QPushButton> remove = removeButton();
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return remove.isNull(); })) << "the row went";
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the keys stay in the window";
        // No button of any kind will do, as Space presses whichever one holds the focus.
        EXPECT_FALSE(qobject_cast<QAbstractButton *>(focused))
            << "on " << focused->metaObject()->className() << " \"" << focused->accessibleName().toStdString() << '"';
        QTest::keyClick(focused, Qt::Key_Space);
        ASSERT_TRUE(stage.runner.passLaterRequest()); // a second removal would be there by now
        qsizetype seconds = 0;
        // Each match adds one. Only the second row's target counts, since the first row's removal
        // is expected.
        for (const test::RecordedRequest &request : stage.runner.requests())
            seconds += request.method == "DELETE" && request.target == c.second;
        EXPECT_EQ(seconds, 0);
    }
}

// A second failure of the same act comes into view again, whether its words changed or not,
// after the user scrolled back to the control: the line moves by the least that shows it,
// with the control they pressed where both fit. A line that stands beside its control is in
// view already: then nothing moves.
TEST(FailuresInView, EverySentenceOfTheUsersActComesIntoViewWithTheControl)
{
    const struct
    {
        const char *name;
        QSize window;
        std::function<std::unique_ptr<Stage>(QSize)> stage;
    } cases[] = {
        {"the task page's Read report", {1000, 520}, readReport},
        {"a watch's Remove", {1000, 520}, removeFirstWatch},
        {"a model's pick", {994, 520}, pickAModel},
        {"a rule's Remove", {1000, 520}, removeARule},
        {"a connector row's button", {994, 520}, switchOnAPlugin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Stage> made = c.stage(c.window);
        // This cast holds because the five builders listed above each make an AppStage or the
        // TaskStage derived from it. A case built on HomeStage or GitHubStage, which derive from
        // Stage alone, must not be added here.
        auto *stage = static_cast<AppStage *>(made.get());
        ASSERT_TRUE(stage->window && stage->act && stage->control);
        QWidget *control = stage->control;
        const QStringList sayings{u"The store is busy."_s, u"The store is locked."_s, u"The store is locked."_s};
        QLabel *line = nullptr;
        for (int i = 0; i < sayings.size(); ++i) {
            SCOPED_TRACE(i == 0 ? "the first failure" : i == 1 ? "other words" : "the same words");
            const QString sentence = stage->said(sayings.at(i));
            // This comes before the act in each round, the first included, so the words set by the
            // builder are replaced by the ones looked for.
            stage->refuseWith(sayings.at(i));
            // In the first round there is no line yet, and the builder has already scrolled to the
            // control.
            if (line) {
                // Back to the control: the line out of sight below it, unless it stands beside it.
                scrollToBottomEdge(control);
                ASSERT_TRUE(test::settleLayouts());
            }
            ASSERT_TRUE(inView(control));
            // Measured before the act: a line from the round before that is still in view with the
            // control means that the page must stay put this time.
            const bool shown = line && inView(line);
            const QList<int> before = scrolledTo(control);
            // In the third round the sentence is the same as in the second, so finding it proves
            // nothing by itself. The count going up by one shows that this press reached the
            // runner.
            const qsizetype asked = stage->runner.count(stage->actMethod, stage->actTarget);
            stage->act();
            ASSERT_TRUE(
                waitUntil([&] { return stage->runner.count(stage->actMethod, stage->actTarget) == asked + 1; }));
            // The line is looked up again, as the page may show the new failure in another label.
            // The control being enabled again is needed for the next round's press.
            ASSERT_TRUE(
                waitUntil([&] { return (line = lineSaying(stage->window, sentence)) && control->isEnabled(); }));
            if (shown) {
                // A scroll may come only with the next layout, so the layouts settle before the
                // positions are compared.
                ASSERT_TRUE(test::settleLayouts());
                EXPECT_TRUE(inView(line));
                EXPECT_EQ(scrolledTo(control), before) << "the sentence was in view: nothing moves";
                continue;
            }
            const bool both = fitTogether(line, control);
            // The line must come into view in either case; the control is required too only where
            // the viewport has room for both.
            EXPECT_TRUE(waitUntil([&] { return inView(line) && (!both || inView(control)); }))
                << "the line " << (inView(line) ? "in view" : "out of view") << ", the control "
                << (inView(control) ? "in view" : "out of view") << (both ? ", which fit together" : "");
        }
    }
}

// Work the user did not ask for (a list the page loads as it shows) that fails says so in its
// group's line, where the page stands: the view does not move to it.
TEST(FailuresInView, ABackgroundFailureLeavesThePageWhereItIs)
{
    AppStage stage;
    bool answer = false;
    stage.runner.on("GET", "/v1/watches", FakeAnswer::json(200, watches(40)));
    // The refusal is held back until `answer` turns true, so that it arrives after the page has
    // been scrolled and not while it loads. The flag is captured by reference, which lets the test
    // release it.
    stage.runner.on(
        "GET", "/v1/permissions/rules",
        FakeAnswer::json(500, R"({"error":"The rule book is locked."})").delayUntil([&] { return answer; }));
    // Only the watches can be waited for, since the rules are still unanswered at this point.
    auto *pane = stage.openSettings<SettingsPane>(SettingsPage::runner, {1000, 520}, [](SettingsPane &shown) {
        const auto *view = shown.findChild<RunnerSettingsView *>();
        return view && view->removeButton(u"w-0040"_s);
    });
    ASSERT_NE(pane, nullptr);
    QPushButton *last = pane->findChild<RunnerSettingsView *>()->removeButton(u"w-0040"_s);
    scrollToBottomEdge(last);
    ASSERT_TRUE(test::settleLayouts());
    QScrollBar *bar = nullptr;
    // The loop stops at the first area found, the innermost one around the button.
    for (QWidget *around = last->parentWidget(); around && !bar; around = around->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(around))
            bar = area->verticalScrollBar();
    ASSERT_NE(bar, nullptr);
    const int at = bar->value();
    // At 0 the page would already be at its top, and a jump upwards could not be seen.
    ASSERT_GT(at, 0);

    answer = true;
    QLabel *line = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (line = lineSaying(stage.window, u"The rule book is locked."_s)); }));
    // The check waits for the layouts to rest, as a late scroll to the line would otherwise go
    // unnoticed.
    ASSERT_TRUE(test::settleLayouts());
    // The line is on the page but outside the viewport. The bar's value is checked as well,
    // because the page could also move without reaching the line.
    EXPECT_FALSE(inView(line)) << "the page went to the line";
    EXPECT_EQ(bar->value(), at);
}

} // namespace
} // namespace talvo
