/*
 * Hands the main window the functions and parts from which its session panes, conversation page,
 * home page and task pages are built. The page makers run later, when a page is opened, so they
 * capture pointers to the feed, the settings and the application model, and those objects must
 * outlive the window's use of the makers. What the user does on a page goes back through the same
 * functions, either to the feed's actions and the runner or to the model, while moves between
 * pages go through the window's state.
 */
#include "ui/shell/windowpages.h"

#include "core/app/chatstate.h"
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/app/pinwatch.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedfollow.h"
#include "core/feed/livesession.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/platform/vault.h"
#include "core/records/modeldefaults.h"
#include "core/sphere/profile.h"
#include "ui/pages/conversation/conversationpage.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/task/taskpage.h"
#include "ui/pages/transcript/sessionpane.h"
#include "ui/pages/workspace/keychangecard.h"
#include "ui/shell/composers.h"
#include "ui/window/chatwindow.h"

namespace talvo {

namespace {

// How the answer cards of Home's deck and of the conversation reach the runner.
CardActions cardActions(FeedActions *act)
{
    // The closures hold the bare pointer, so the feed's actions must live as long as the cards
    // that carry these functions. Arguments are taken by value and moved on, which leaves an
    // asynchronous answer with no reference to the card that started it.
    CardActions cards;
    cards.answerInbox = [act](QString id, std::optional<QString> answer, std::optional<QDateTime> later) {
        return act->answerInbox(std::move(id), std::move(answer), std::nullopt, std::move(later));
    };
    cards.answerPermission = [act](QString job, RunnerPermission::Decision decision, std::optional<QString> message) {
        return act->answerPermission(std::move(job), decision, std::move(message));
    };
    cards.snoozePermission = [act](const QString &record) { act->snoozePermission(record); };
    cards.answerNotice = [act](QString id, std::optional<QString> answer, std::optional<QDateTime> later) {
        return act->answerWatchNotice(std::move(id), std::move(answer), std::move(later));
    };
    return cards;
}

} // namespace

void wireWindowPages(ChatWindow &window, RunnerFeed &feed, Settings &settings, IslandController *island)
{
    // Runs for a job's session pane when its parts are asked for. The controller is held weakly
    // because it may be null from the start or gone by then; the composer is then made with a null
    // model. The feed and settings are bare pointers without such a check.
    window.setSessionParts(
        [feed = &feed, settings = &settings, island = QPointer<IslandController>(island)](const QString &job) {
            SessionPane::Parts parts;
            parts.session = LiveSession::forJob(feed->followed(), feed->jobs(), *feed, job);
            parts.setLive = [feed](LiveSession *session) { feed->following().setLiveSession(session); };
            parts.live = [feed] { return feed->following().liveSession(); };
            // The shared pointer keeps the leaks alive while they are copied into the parts. A
            // null one leaves the parts' own default in place.
            if (const std::shared_ptr<const Leaks> leaks = Vault::shared().knownLeaks())
                parts.leaks = *leaks;
            parts.actions = TaskActions(feed, job);
            parts.composer = composerParts(island ? &island->model() : nullptr, *settings, false);
            return parts;
        });
    if (!island)
        return;
    IslandModel *model = &island->model();
    RunnerFeed *feedPointer = &feed;
    Settings *drafts = &settings;
    // The controller is captured as a bare pointer here, unlike in the session parts, and is
    // dereferenced when the page is made, so it must still exist then. The state is captured by
    // reference in the page's actions and must outlive the page.
    window.setConversationView([island, model, feed = feedPointer, drafts](ChatState &state) -> QWidget * {
        ConversationPage::Actions actions;
        actions.openJob = [&state](const QString &job) { state.go(WindowStep::job(job)); };
        actions.stopJob = [model](QString job) { return model->stopJob(std::move(job)); };
        actions.back = [&state] { state.back(); };
        actions.loadOlder = [feed] { return feed->conversation().loadOlder(); };
        actions.lookUpArtifact = [feed](QString id, CancellationToken cancel) {
            return feed->conversation().artifact(std::move(id), std::move(cancel));
        };
        actions.placeName = [feed] { return feed->actions().placeName(); };
        actions.cards = cardActions(&feed->actions());
        // Takes the back action as an argument, so that action has to be assigned before this
        // line; earlier it would pass on an empty function.
        actions.calls = ConversationPageController::Calls::wire(*model, *feed, actions.back);
        actions.composer = composerParts(model, *drafts, true);
        // Set after the composer's parts are assigned, since that assignment replaces the whole
        // object and would drop the function.
        actions.composer.openAccounts = [&state] { state.openSettings(SettingsPage::accounts); };
        actions.state = &state;
        return new ConversationPage(*model, &island->talkKey(), std::move(actions));
    });
    HomeComposer home;
    home.box = composerParts(model, settings, true);
    home.startNew = [feed = feedPointer] { feed->conversations().startNew(); };
    home.cancelTalk = [model] { model->cancelTalk(); };
    home.cards = cardActions(&feed.actions());
    // The window is the watch's parent and so deletes it; the home parts and the connection below
    // merely point to it.
    home.pins = new PinWatch(PinWatch::Source::over(feed.followed()), feed.store(), &window);
    home.profile = &Profile::shared();
    home.keyCard = [feed = feedPointer](const SpherePin &pin, QWidget *head, std::function<void()> later,
                                        std::function<void()> done) -> QWidget * {
        KeyChangeCard::Actions card;
        // Looked up at each call, not when the card is made, so a runner set while the card is
        // open counts.
        card.hasRunner = [feed] { return feed->followed().runner().has_value(); };
        card.trust = [feed](QString owner, QString fingerprint) {
            return feed->followed()
                .requireRunner(QObject::tr("Set the runner\u2019s URL in Settings first."))
                .trustPin(std::move(owner), std::move(fingerprint));
        };
        card.later = std::move(later);
        card.done = std::move(done);
        return new KeyChangeCard(pin, head, std::move(card));
    };
    // Joining, leaving or making a workspace changes whose keys are pinned.
    QObject::connect(&window.state(), &ChatState::sphereChangedChanged, home.pins, &PinWatch::reload);
    // Comes last because it moves the parts away: the connection above still needs the pins from
    // them.
    window.setHomeComposer(std::move(home));
    window.setTaskPageParts([model, feed = feedPointer, drafts](const QString &job) {
        TaskPageParts parts;
        parts.actions = TaskActions(feed, job);
        parts.composer = composerParts(model, *drafts, false);
        if (Vault *vault = model->vault(); vault && vault->knownLeaks())
            parts.leaks = *vault->knownLeaks();
        // The runner may answer a note with another job (a follow-up): the conversation to
        // move on to is the one of the job whose page took the note.
        parts.onTold = [model, job](const Job &) {
            // False tells the view that nothing took over and the page stays. True makes it go on
            // to the talk page, for which the conversation has to be opened first.
            if (!model->hasConversation(job))
                return false;
            model->openConversation(job);
            return true;
        };
        // A setting counts when it is stored as a string. A missing key or a value of another type
        // gives no value, so a stored number is not turned into text.
        parts.models = modelCatalogue([drafts](const QString &key) -> std::optional<QString> {
            const QVariant value = drafts->value(key);
            return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
        });
        return parts;
    });
}

} // namespace talvo
