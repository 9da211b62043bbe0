/*
 * Assembles a complete chat window over one of two stacks, chosen by the options: a feed with its
 * item models, or an IslandController that brings its own feed. Whether island is null decides
 * which stack the rest of the class uses. Construction runs in the header's declaration order, and
 * later members refer to earlier ones.
 */
#include "support/wholewindow.h"

#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/models/feedmodels.h"
#include "support/inertloginitem.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/shell/settingspages.h"
#include "ui/shell/windowactions.h"
#include "ui/shell/windowpages.h"

namespace talvo::test {

using namespace Qt::StringLiterals;

void useStandIns(ChatWindow &chat)
{
    // A maker instead of one character: each call builds a new one with its own fake host.
    chat.setCharacterMaker(
        [] { return std::make_unique<TalvoCharacter>(u"embed&size=1.23"_s, std::make_unique<FakePageHost>()); });
    chat.setOpacityQuestion([] { return false; });
}

// island is built before the feed, models and chat, so makeIsland may use only what is declared
// above it, such as settings and alerts. actionsOf and view run last, when feed and models are
// ready.
WholeWindow::WholeWindow(Options options)
    : home(TestHome::path() + u'/' + options.folder + u"-XXXXXX"_s)
    , settings(home.filePath(u"settings.conf"_s))
    , island(makeIsland(options))
    , m_computer(island ? nullptr : std::make_unique<ThisComputer>(settings))
    , m_feed(island ? nullptr
                    : std::make_unique<RunnerFeed>(m_computer->checks, m_computer->device, nullptr, &settings))
    , feed(island ? island->feed() : *m_feed)
    , item(inertLoginItemSetup(home.path(), settings))
    , models(island ? nullptr : std::make_unique<FeedModels>(feed.view()))
    , chat(view(), actionsOf(options), nullptr, &settings)
{
    useStandIns(chat);
    // The callback claims that the address was opened but opens nothing.
    wireSettingsPages(chat, {feed, settings, item, island.get(), [](const QUrl &) { return true; }});
    if (island)
        wireWindowPages(chat, feed, settings, island.get());
}

WholeWindow::~WholeWindow() = default;

std::unique_ptr<IslandController> WholeWindow::makeIsland(const Options &options)
{
    // Written here because this runs before either kind of feed is made.
    for (auto written = options.settings.cbegin(); written != options.settings.cend(); ++written)
        settings.setValue(written.key(), written.value());
    if (options.over != Over::controller)
        return nullptr;
    IslandController::Parts parts;
    // The controller gets plain pointers to members declared before it, which are therefore
    // destroyed after it.
    parts.settings = &settings;
    parts.alerts = &alerts;
    return std::make_unique<IslandController>(std::move(parts));
}

WindowActions WholeWindow::actionsOf(const Options &options)
{
    if (!island && !options.actions)
        return {};
    return windowActions(feed, island ? &island->model() : nullptr);
}

const FeedView &WholeWindow::view() const { return island ? island->model().view() : models->view(); }

void WholeWindow::pointAtRunner()
{
    settings.setValue(u"runnerOnThisMac"_s, false);
    settings.setValue(u"runnerURL"_s, runner.base().toString());
    feed.following().point(runner.base().toString(), false);
}

} // namespace talvo::test
