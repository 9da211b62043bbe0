/*
 * Ties the feed, the optional island controller, the tray and the windows together for the life of
 * the application. The constructor builds the tray and the alert responder, whose callbacks lead
 * back here; launch() then runs the start-up steps in order and chooses the first window. The chat
 * window, the first-launch owner and the engine line are built on first use. Without a controller
 * the same code runs over the feed alone. Links that arrive before the launch is through are
 * stored, and the first window picks them up.
 */
#include "ui/shell/appdelegate.h"
#include "ui/design/alertlook.h"
#include "ui/design/announcer.h"

#include "core/app/alertresponder.h"
#include "core/app/appversion.h"
#include "core/app/enginedownline.h"
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/app/updater.h"
#include "core/composer/tray.h"
#include "core/feed/alertcenter.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedinbox.h"
#include "core/feed/jobalerts.h"
#include "core/feed/runnerfeed.h"
#include "core/models/feedmodels.h"
#include "core/platform/desktopopen.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/processgroup.h"
#include "core/platform/settings.h"
#include "core/platform/websignin.h"
#include "core/records/modeldefaults.h"
#include "core/remote/remoteaccess.h"
#include "core/sphere/openedinvite.h"
#include "ui/app/talkpillpanel.h"
#include "ui/composer/regionpicker.h"
#include "ui/design/browseropen.h"
#include "ui/design/dialoganswer.h"
#include "ui/shell/artifactopening.h"
#include "ui/shell/firstlaunch.h"
#include "ui/shell/settingspages.h"
#include "ui/shell/talvotray.h"
#include "ui/shell/traylines.h"
#include "ui/shell/updatecheckmessage.h"
#include "ui/shell/windowactions.h"
#include "ui/shell/windowpages.h"
#include "ui/window/chatwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>

#include <QCoroSignal>

namespace talvo {

// The artifact opener reads the member m_parts, not the parameter that was moved from, so m_parts
// has to stay declared ahead of it.
AppDelegate::AppDelegate(LaunchOptions options, Parts parts, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_parts(std::move(parts))
    , m_artifacts(std::make_unique<ArtifactOpening>(m_parts.feed.followed(), m_parts.feed.store()))
{
    // The callbacks below hold this guarded pointer and test it first, so one that runs after the
    // shell is gone does nothing.
    QPointer<AppDelegate> self(this);
    // The four callbacks are matched to the members of Shell by position, so their order here has
    // to follow its declaration. The ones that only touch the island's model do nothing without a
    // controller.
    m_responder = std::make_unique<AlertResponder>(
        m_parts.feed,
        AlertResponder::Shell{
            [self](const AlertPlace &place, const std::optional<QString> &draft) {
                if (self)
                    self->open(place, draft);
            },
            [self](const QString &job) {
                if (!self)
                    return;
                // The job's page reads it and asks for the approval there.
                if (self->m_parts.island)
                    self->m_parts.island->model().setPublishing(job);
                self->chat().open(job, false);
            },
            [self] {
                if (self && self->m_parts.island)
                    self->m_parts.island->model().setPublishing(std::nullopt);
            },
            [self](const QString &option, const QString &said, const QString &question) {
                if (self && self->m_parts.island)
                    self->m_parts.island->model().answer(option, said, question);
            },
        });

    // These are matched by position as well: a new tray action must go in at the same place here
    // as in TalvoTray::Actions. m_updateCheck is looked up when the action runs, since it is built
    // further down, and only with a controller.
    m_tray = std::make_unique<TalvoTray>(TalvoTray::Actions{
        [self] {
            if (self)
                self->chat().open(std::nullopt, false);
        },
        [self] {
            if (self && self->m_parts.island)
                runDetached(showScreen(self), Logger::voice(), QStringLiteral("capturing the screen failed: "));
        },
        [self] {
            if (self && self->m_parts.island)
                self->m_parts.island->stopAllAgents();
        },
        [self] {
            if (self)
                self->chat().openSettings(std::nullopt);
        },
        [self] {
            if (self)
                self->firstLaunch().open(FirstLaunch::Step::hello, true);
        },
        [self] {
            if (self && self->m_parts.island)
                self->m_parts.island->updater().restartNow();
        },
        [self] {
            if (self && self->m_updateCheck)
                self->m_updateCheck->checkNow();
        },
        [self] {
            if (self)
                self->reportProblem();
        },
        [self] {
            if (self)
                self->quitRequested();
        },
    });
    m_tray->setVersion(appVersionText());
    if (m_parts.island) {
        equipTray(m_parts.island->model().tray(), nullptr);
        m_pill = std::make_unique<TalkPillPanel>(m_parts.island->model());
        m_parts.island->setPill(m_pill.get());
        // What arrives is said wherever the focus is: the feed's news, and a reply that comes
        // whole into the conversation the window shows.
        IslandModel &island = m_parts.island->model();
        connect(&island, &IslandModel::arrived, this, [](const QString &sentence) { announce(sentence); });
        connect(&m_parts.feed.conversation(), &ConversationModel::replyArrived, this, [&island](const Turn &turn) {
            // Said only when the turn names a conversation and the window shows that very one; a
            // reply to another conversation is not spoken here.
            if (turn.conversation && island.windowShows(AlertPlace::conversation(*turn.conversation)))
                announce(tr("Talvo: %1", "a reply that came into the conversation on screen").arg(turn.text));
        });
        // Tells whether the About page is on screen. It looks at m_chat directly, so asking never
        // builds the window.
        m_updateCheck = std::make_unique<UpdateCheckMessage>(m_parts.island->updater(), [self] {
            return self && self->m_chat && self->m_chat->isShowingSettings(SettingsPage::about);
        });
        connect(&m_parts.island->updater(), &Updater::pageNotOpened, this,
                [](const QUrl &page) { tellNoBrowser(QApplication::activeWindow(), page); });
    }

    // After the models are built: what they read while being built finds no fallback.
    QVariantHash fallbacks;
    for (auto it = modelDefaults().cbegin(); it != modelDefaults().cend(); ++it)
        fallbacks.insert(it.key(), it.value());
    m_parts.settings.registerFallbacks(fallbacks);
}

// The controller still holds a plain pointer to the pill. It is cleared in the body, which runs
// before m_pill is destroyed as a member.
AppDelegate::~AppDelegate()
{
    if (m_parts.island)
        m_parts.island->setPill(nullptr);
}

// With a controller its model's view is used. Otherwise the shell's own models are built at the
// first call and kept, so the reference stays good for later callers.
const FeedView &AppDelegate::view()
{
    if (m_parts.island)
        return m_parts.island->model().view();
    if (!m_models)
        m_models = std::make_unique<FeedModels>(m_parts.feed.view());
    return m_models->view();
}

// Static and given a guarded pointer, because the shell may go away while the screenshot is being
// taken. The first line uses the pointer untested: the caller has to have checked both the shell
// and the controller, as the tray action does.
QCoro::Task<> AppDelegate::showScreen(QPointer<AppDelegate> self)
{
    // The picture waits in the conversation's tray: the window opens on it.
    co_await self->m_parts.island->model().tray().attachScreenshot();
    if (self)
        self->chat().open(std::nullopt, false);
}

// Builds the window at the first call and wires it once; later calls return the same one. Building
// it also builds the engine line, and it needs the tray for its menu. Code that only wants to know
// what is on screen should test m_chat instead, since a call here creates the window.
ChatWindow &AppDelegate::chat()
{
    if (!m_chat) {
        m_chat = std::make_unique<ChatWindow>(
            view(), windowActions(m_parts.feed, m_parts.island ? &m_parts.island->model() : nullptr), &engineLine(),
            &m_parts.settings);
        m_chat->setMenuActions(m_tray->windowMenu());
        wireSettingsPages(
            *m_chat,
            SettingsPagesParts{m_parts.feed, m_parts.settings, m_parts.loginItem, m_parts.island, m_parts.openURL});
        wireWindowPages(*m_chat, m_parts.feed, m_parts.settings, m_parts.island);
        // The tray's shortcuts work in the window too, where a tray menu takes no keys.
        connect(m_chat.get(), &ChatWindow::windowMade, this,
                [this](QWidget *window) { window->addActions(m_tray->windowActions()); });
    }
    return *m_chat;
}

// The voice model and the talk key exist only with a controller; without one those two parts keep
// their defaults. The new owner goes through setFirstLaunch() so that its closing is wired in the
// same way as one handed in from outside.
FirstLaunch &AppDelegate::firstLaunch()
{
    if (!m_firstLaunch) {
        FirstLaunch::Parts parts{m_parts.feed, m_parts.settings, m_parts.loginItem};
        if (m_parts.island) {
            parts.voice = &m_parts.island->model().voice();
            parts.talkKey = &m_parts.island->talkKey();
        }
        setFirstLaunch(std::make_unique<FirstLaunch>(std::move(parts)));
    }
    return *m_firstLaunch;
}

// Takes the place of an earlier owner. The closing callback is set here and nowhere else, so an
// owner put into m_firstLaunch directly would close without leading on to a window.
void AppDelegate::setFirstLaunch(std::unique_ptr<FirstLaunch> firstLaunch)
{
    m_firstLaunch = std::move(firstLaunch);
    QPointer<AppDelegate> self(this);
    // Closing the first-launch window leads on to a waiting link's page, else the conversation.
    m_firstLaunch->setClosed([self] {
        if (!self)
            return;
        if (OpenedInvite::shared().hasLink())
            self->openSphereSettings();
        else
            self->chat().open(std::nullopt, false);
    });
}

QMessageBox *AppDelegate::updateMessage() const { return m_updateCheck ? m_updateCheck->message() : nullptr; }

TalvoTray &AppDelegate::tray() { return *m_tray; }

// An opener given in the parts answers at once, and false brings up the message. Without one the
// desktop is asked, and the message is passed along as a callback.
void AppDelegate::reportProblem()
{
    const QUrl report = TalvoTray::problemReport(appVersionText(), QSysInfo::prettyProductName());
    const auto tell = [this, report] {
        Logger::runner().log(u"error", QStringLiteral("no web browser opened the problem report"));
        // An earlier message is closed first, so repeated failures do not pile up boxes. The
        // pointer is guarded and reads null once its box is deleted.
        if (m_reportMessage)
            m_reportMessage->close();
        m_reportMessage = tellNoBrowser(nullptr, report);
    };
    if (!m_parts.openURL)
        openOnDesktop(report, this, tell);
    else if (!m_parts.openURL(report))
        tell();
}

// Built once from the standard setup, with the installed flag from the parts. The sleep function
// is replaced only when the parts bring a clock, so otherwise the standard one stays.
EngineDownLine &AppDelegate::engineLine()
{
    if (!m_line) {
        EngineDownLine::Setup setup = EngineDownLine::standardSetup();
        setup.installed = m_parts.installed;
        if (m_parts.lineClock)
            setup.sleep = m_parts.lineClock;
        m_line = std::make_unique<EngineDownLine>(m_parts.feed, m_parts.loginItem, std::move(setup));
    }
    return *m_line;
}

// Each step is announced before its work begins. The shell may be destroyed during a wait, so self
// is tested after a co_await before any member is used again; a new wait needs the same test.
QCoro::Task<> AppDelegate::launch()
{
    QPointer<AppDelegate> self(this);
    // The splash card is the first frame, before anything that waits and before the web
    // engine: a launch that will open the main window shows it at once and goes on once it
    // is on screen. At login the tray may be all there is to show; outside an install the
    // question comes first.
    if (m_parts.installed && !m_options.atLogin) {
        Q_EMIT launchStep(QStringLiteral("splash"));
        ChatWindow &window = chat();
        window.showSplash();
        // A card that is already drawn is not waited for, as its signal has passed and the wait
        // would last the full time. Where the card never gets drawn, the launch goes on after 1000
        // ms.
        if (!window.isSplashDrawn())
            co_await qCoro(&window, &ChatWindow::splashDrawn, splashDrawnWait);
        if (!self)
            co_return;
    }

    Q_EMIT launchStep(QStringLiteral("environment"));
    if (m_parts.followDesktop)
        m_parts.followDesktop();
    if (m_parts.warmEnvironment)
        m_parts.warmEnvironment();

    Q_EMIT launchStep(QStringLiteral("notifications"));
    if (m_parts.alerts) {
        // Connected before the controller or the feed is started further down, so an answer that
        // comes early finds its handler.
        connect(m_parts.alerts, &AlertCenter::answered, this,
                [this](const AlertAnswer &answer, const std::optional<QString> &typed, const AlertPlace &place) {
                    runDetached(respond(answer, typed, place), Logger::runner(),
                                QStringLiteral("answering a notification failed: "));
                });
    }

    Q_EMIT launchStep(QStringLiteral("window questions"));
    // The questions are in place before the controller starts, so it can ask from the beginning
    // what is on screen.
    installWindowQuestions();

    Q_EMIT launchStep(QStringLiteral("runner settings"));
    // Has to stay ahead of the start of the controller or the feed below.
    RunnerFeed::migrateRunnerDefaults(m_parts.settings);

    Q_EMIT launchStep(QStringLiteral("controller"));
    followTrayLines(*m_tray, m_parts.feed, m_parts.island);
    // True only if a tray is wanted and show() succeeded; with no tray wanted, show() is not
    // called at all. showFirstWindow() relies on this to decide whether a login launch may go
    // without a window.
    m_trayShown = m_parts.tray && m_tray->show();
    // One of the two starts, never both: the controller when there is one, else the function given
    // in the parts.
    if (m_parts.island)
        m_parts.island->start();
    else if (m_parts.startFeed)
        m_parts.startFeed();

    Q_EMIT launchStep(QStringLiteral("login item"));
    // Runs on each runner change, and tells the login item only while the connection is live.
    connect(&m_parts.feed.store(), &FeedStore::runnerChanged, this, [this] {
        if (m_parts.feed.state().runner.connection.isLive())
            m_parts.loginItem.runnerAnswered();
    });
    m_parts.loginItem.checkAtLaunch(m_parts.settings.boolValue(QStringLiteral("runnerOnThisMac")));

    if (!m_parts.installed) {
        Q_EMIT launchStep(QStringLiteral("install alert"));
        const bool quit = co_await askToQuitWhenNotInstalled();
        if (!self)
            co_return;
        // Quitting here leaves m_launched false, and neither the updater nor a first window is
        // started.
        if (quit) {
            quitRequested();
            co_return;
        }
    }

    // Outside an install the updater waits for "Check for Updates…".
    if (m_parts.installed && m_parts.island)
        m_parts.island->updater().start();

    // Set before the first window is chosen. From here openLinks() opens the page itself, while a
    // link stored earlier is found by showFirstWindow().
    m_launched = true;
    Q_EMIT launchStep(QStringLiteral("launched"));
    co_await showFirstWindow();
}

// Gives true only when Quit was clicked; "Not Now" and closing the box both give false.
QCoro::Task<bool> AppDelegate::askToQuitWhenNotInstalled()
{
    // Not modal: the tray and the runner's supervision go on while the question waits.
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Install Talvo"), tr("Install Talvo"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(RunnerLoginItem::notInstalledSentence);
    QPushButton *quit = box->addButton(tr("Quit"), QMessageBox::AcceptRole);
    box->addButton(tr("Not Now"), QMessageBox::RejectRole);
    box->setDefaultButton(quit);
    useAlertLook(*box);
    // The box deletes itself on closing, and this guarded pointer then reads null.
    m_installAlert = box;
    box->show();
    box->raise();
    box->activateWindow();

    // Lives in the coroutine's frame, which stays until the answer is in, so the callback may
    // write to it by reference. The clicked button is read inside the callback because the box
    // deletes itself once closed.
    bool quitting = false;
    // Held before it is awaited: g++ 12 destroys a lambda temporary of a co_await twice.
    QCoro::Task<int> answering = dialogAnswer(box, [quit, &quitting](QDialog &finished) {
        quitting = static_cast<QMessageBox &>(finished).clickedButton() == quit;
    });
    co_await std::move(answering);
    co_return quitting;
}

// The first case that fits decides: the first-launch window if it is still due, then a waiting
// link, then nothing for a login launch with a tray, else the main window. The link comes before
// the login test, so it opens its page even at login. For example, a login launch with no link
// opens no window when m_trayShown is true, but opens the main one when it is false.
QCoro::Task<> AppDelegate::showFirstWindow()
{
    QPointer<AppDelegate> self(this);
    if (!m_parts.settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone"))) {
        const bool shown = co_await firstLaunch().showIfNeeded();
        if (!self)
            co_return;
        if (shown) {
            // The first-launch window stands in for the main window the splash came before.
            if (m_chat)
                m_chat->dismissSplash(false, true);
            co_return;
        }
    }
    if (OpenedInvite::shared().hasLink()) {
        openSphereSettings();
        co_return;
    }
    // Without a tray nothing else would show that Talvo runs.
    if (m_options.atLogin && m_trayShown)
        co_return;
    chat().open(std::nullopt, true);
}

// The answers read m_chat and not chat(), so a question about the window never creates it: no
// window yet simply means no.
void AppDelegate::installWindowQuestions()
{
    // The front answers the feed's questions about the screen; without one the feed sees
    // nothing on screen.
    if (!m_parts.island)
        return;
    QPointer<AppDelegate> self(this);
    IslandModel &model = m_parts.island->model();
    model.setWindowOpen([self] { return self && self->m_chat && self->m_chat->isOpen(); });
    model.setWindowShows(
        [self](const AlertPlace &place) { return self && self->m_chat && self->m_chat->isShowing(place); });
    m_parts.island->setWindowShowsTalk([self] {
        if (!self)
            return false;
        if (self->m_chat && self->m_chat->isShowingHomeOrConversation())
            return true;
        // Unlike the tests of m_chat, this builds the first-launch owner if there is none yet.
        return self->firstLaunch().isShowing();
    });
    m_parts.island->setWindowShowsConversation(
        [self] { return self && self->m_chat && self->m_chat->isShowingConversation(); });
}

// m_chat is tested before it is asked, so a window that was never built goes to the second branch,
// which builds and opens it.
void AppDelegate::reopen()
{
    if (m_chat && m_chat->isOpen())
        m_chat->showWindow();
    else
        chat().open(std::nullopt, false);
}

// Sign-in callbacks are handed over and dropped; the rest is stored only if at least one of them
// is an invite or a claim link. Given a callback, an invite and an unrelated address, the callback
// is delivered and the other two are stored together. Given the unrelated address alone, nothing
// is stored and no window opens.
void AppDelegate::openLinks(const QStringList &urls)
{
    QList<QUrl> links;
    bool any = false;
    for (const QString &text : urls) {
        const QUrl url(text);
        // A sign-in's callback ends the sign-in that waits for it, and is nothing more.
        if (WebSignIn::deliver(url))
            continue;
        links.append(url);
        any = any || InviteLink::parseOpenedURL(url) || ClaimLink::parseOpenedURL(url);
    }
    if (!any)
        return;
    OpenedInvite::shared().store(links);
    if (!m_launched)
        return; // the first window finds it
    if (firstLaunch().isShowing())
        return; // its closing opens the page
    // While the first launch is still starting, the link just stays stored and no page is opened
    // over it.
    if (!firstLaunch().starting())
        openSphereSettings();
}

// The arguments are taken by value because the launch runs this detached from a signal handler,
// whose references may end before the first wait does.
QCoro::Task<> AppDelegate::respond(AlertAnswer answer, std::optional<QString> typed, AlertPlace place)
{
    auto responding = m_responder->respond(std::move(answer), std::move(typed), std::move(place));
    co_await responding;
}

void AppDelegate::open(const AlertPlace &place, const std::optional<QString> &draft)
{
    // Done first and for every kind of place, so the draft is already kept when a window opens.
    AlertResponder::keepDraft(place, draft, m_parts.settings, QDateTime::currentDateTimeUtc());
    switch (place.kind) {
    case AlertPlace::Kind::job:
        chat().open(place.id, false);
        break;
    case AlertPlace::Kind::conversation:
        chat().open(std::nullopt, false);
        // The window opens at once and the conversation follows as a detached task, so this method
        // returns before it is there. A failure goes to the log, not to the caller.
        runDetached(chat().openConversation(place.id), Logger::runner(),
                    QStringLiteral("opening a conversation failed: "));
        break;
    case AlertPlace::Kind::window:
        chat().open(std::nullopt, false);
        break;
    }
}

// Only a change between active and not active counts. Going from active to inactive and then to
// hidden refreshes the alerts once, as the second step finds m_active already false. It starts out
// false, so an inactive state reported before the first activation does nothing.
void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        // An unmasked service shows at once, without waiting for the feed.
        engineLine().activated();
        return;
    }
    // Notices held back while the window showed their place are due now.
    m_parts.feed.jobAlerts().refresh();
    m_parts.feed.inbox().deliverAlerts();
}

void AppDelegate::aboutToQuit()
{
    // The runner keeps running as its own service: remote access stops following it, and
    // only our own commands end with us.
    if (m_parts.island)
        m_parts.island->remote().stop();
    // Runs with or without a controller.
    ProcessGroup::stopEveryLiveGroup();
}

void AppDelegate::openSphereSettings() { chat().openSettings(SettingsPage::sphere); }

// Without a quit function in the parts this does nothing, so callers must not count on the process
// ending.
void AppDelegate::quitRequested()
{
    if (m_parts.quit)
        m_parts.quit();
}

} // namespace talvo
