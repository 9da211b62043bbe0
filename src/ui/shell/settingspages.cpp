/*
 * Builds the settings pages and registers a maker for each with the chat window, so that a page's
 * models come into being only when its maker is called. Most makers follow one pattern: create the
 * models without a parent, build the view over them, then hand them to the view, which deletes
 * them with itself. Data comes from the feed's followed runner and store, while several changes go
 * back through the feed's actions. Pages that need the controller get by with a null or a shared
 * fallback when there is none.
 */
#include "ui/shell/settingspages.h"

#include "core/app/chatstate.h"
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/feed/feedactions.h"
#include "core/feed/macsharing.h"
#include "core/feed/runnerfeed.h"
#include "core/mac/macchecks.h"
#include "core/platform/notificationaccess.h"
#include "core/platform/vault.h"
#include "core/remote/macdevice.h"
#include "core/remote/pairing/pairingpage.h"
#include "core/remote/remoteaccess.h"
#include "core/settings/accountssettingsmodel.h"
#include "core/settings/connectorspage.h"
#include "core/settings/githubsigninflow.h"
#include "core/settings/memorymodel.h"
#include "core/settings/modelssettingsmodel.h"
#include "core/settings/openatlogin.h"
#include "core/settings/permissionsmodel.h"
#include "core/settings/plexumsigninflow.h"
#include "core/settings/routinesmodel.h"
#include "core/settings/runnersettingsmodel.h"
#include "core/settings/sharingmodel.h"
#include "core/settings/vaultsettingsmodel.h"
#include "core/sphere/spheremodel.h"
#include "core/sphere/spheresettingsmodel.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/remote/pairingview.h"
#include "ui/settings/aboutsettingsview.h"
#include "ui/settings/accountssettingsview.h"
#include "ui/settings/connectorssettingsview.h"
#include "ui/settings/connectorssigninsheets.h"
#include "ui/settings/generalsettingsview.h"
#include "ui/settings/memorysettingsview.h"
#include "ui/settings/modelssettingsview.h"
#include "ui/settings/permissionssection.h"
#include "ui/settings/remoteaccesssettingsview.h"
#include "ui/settings/routinessection.h"
#include "ui/settings/runnersettingsview.h"
#include "ui/settings/sharingsettingsview.h"
#include "ui/settings/vaultsettingsview.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"

#include <QDBusConnection>
#include <QPointer>
#include <QVBoxLayout>

namespace talvo {

namespace {

// The runner page's pairing view, over the feed and this computer's remote access.
QWidget *makePairingView(RunnerFeed &feed, RemoteAccess *remote, ChatState &state)
{
    // The runner is asked for at each call instead of being stored, so the page follows a change
    // of runner. The feed must outlive the page.
    PairingFeed pairing{[&feed] { return feed.followed().runner(); }, [&feed] { return feed.state().runner.local; },
                        [&feed](QString sentence) { return feed.followed().requireRunner(sentence); }, &feed.device()};
    auto *page = new PairingPage(std::move(pairing), remote);
    auto *view = new PairingView(*page, &feed.store(), &state);
    // The page had to exist before the view; as the view's child it is now deleted with it.
    page->setParent(view);
    if (remote) {
        // The page is the receiver, so both connections end when it is deleted, even though the
        // remote access lives on.
        QObject::connect(remote, &RemoteAccess::onChanged, page, &PairingPage::remoteAccessChanged);
        QObject::connect(remote, &RemoteAccess::hostnameChanged, page, &PairingPage::remoteAccessChanged);
    }
    return view;
}

// The workspace page, over the followed runner.
QWidget *makeSphereView(RunnerFeed &feed, const std::function<bool(const QUrl &)> &openURL)
{
    SphereSettingsModel::Parts parts;
    parts.runner = [&feed] { return feed.followed().runner(); };
    // An empty function is not copied over, so the model's parts keep their own default for
    // opening links.
    if (openURL)
        parts.openURL = openURL;
    return new SphereSettingsView(std::move(parts));
}

} // namespace

void wireSettingsPages(ChatWindow &window, SettingsPagesParts parts)
{
    // Taken out of `parts`, which is gone when this function returns, while the makers run later.
    // Capturing these references binds to the objects they name, so the feed, settings, login item
    // and controller must outlive the window's use of the makers.
    RunnerFeed &feed = parts.feed;
    Settings &settings = parts.settings;
    RunnerLoginItem &loginItem = parts.loginItem;
    IslandController *island = parts.island;
    const std::function<bool(const QUrl &)> openURL = parts.openURL;
    window.setSettingsView(SettingsPage::runner, [&feed, &settings, &loginItem, island](ChatState &state) {
        // Only the controller has these, so without one the runner page is built with neither
        // availability nor remote access.
        MacAvailability *availability = island ? &island->availability() : nullptr;
        return makeRunnerSettingsView(feed, settings, loginItem, availability,
                                      makePairingView(feed, island ? &island->remote() : nullptr, state));
    });
    window.setSettingsView(SettingsPage::general,
                           [&settings](ChatState &) { return makeGeneralSettingsView(settings); });
    window.setSettingsView(SettingsPage::sharing, [&feed](ChatState &) { return makeSharingSettingsView(feed); });
    window.setSettingsView(SettingsPage::memory, [&feed](ChatState &) { return makeMemorySettingsView(feed); });
    window.setSettingsView(SettingsPage::models, [&feed](ChatState &) { return makeModelsSettingsView(feed); });
    window.setSettingsView(SettingsPage::connectors, [&feed, &settings](ChatState &state) {
        return makeConnectorsSettingsView(feed, settings, state);
    });
    window.setSettingsView(SettingsPage::accounts,
                           [&feed, &settings](ChatState &) { return makeAccountsSettingsView(feed, settings); });
    window.setSettingsView(SettingsPage::vault, [island](ChatState &) {
        // Looked up when the page is made, not when it is wired. Without a controller, or when its
        // model has no vault, the shared one is shown.
        Vault *vault = island ? island->model().vault() : nullptr;
        return makeVaultSettingsView(vault ? *vault : Vault::shared());
    });
    window.setSettingsView(SettingsPage::sphere,
                           [&feed, openURL](ChatState &) { return makeSphereView(feed, openURL); });
    window.setSettingsView(SettingsPage::remote, [island](ChatState &state) {
        return makeRemoteAccessSettingsView(island ? island->model().remote() : nullptr, state);
    });
    window.setSettingsView(SettingsPage::about, [island](ChatState &) {
        return makeAboutSettingsView(island ? &island->updater() : nullptr);
    });
    // The workspace's settings pane holds a settings page of its own, on its own model.
    QObject::connect(&window, &ChatWindow::windowMade, &window, [&feed, openURL](QWidget *made) {
        // Other kinds of widget may be announced here; only a chat view has this pane.
        if (auto *view = qobject_cast<ChatView *>(made))
            view->setSphereSettingsMaker([&feed, openURL](ChatState &) { return makeSphereView(feed, openURL); });
    });
}

QWidget *makeGeneralSettingsView(Settings &settings)
{
    // Made without a parent because the view that will own them needs them in its constructor. Qt
    // deletes children after the view's own destructor has run, so the view can still use them
    // there.
    auto *openAtLogin = new OpenAtLogin;
    auto *notifications = new DesktopNotificationAccess(QDBusConnection::sessionBus());
    auto *view = new GeneralSettingsView(*openAtLogin, settings, *notifications);
    openAtLogin->setParent(view);
    notifications->setParent(view);
    return view;
}

QWidget *makeSharingSettingsView(RunnerFeed &feed)
{
    // This page has a workspace model of its own, which the sharing model refers to; both
    // therefore go to the view.
    auto *sphere = new SphereModel([&feed] { return feed.followed().runner(); });
    auto *model = new SharingModel(feed.followed(), feed.store(), *sphere);
    auto *view = new SharingSettingsView(*model);
    sphere->setParent(view);
    model->setParent(view);
    return view;
}

QWidget *makeModelsSettingsView(RunnerFeed &feed)
{
    FeedActions *actions = &feed.actions();
    // Saving goes through the feed's actions and hands their result back to the model. The
    // captured pointer belongs to the feed, which must outlive the page.
    auto *model = new ModelsSettingsModel(
        feed.followed(), feed.store(), [actions](ModelSettings settings) { return actions->saveModels(settings); },
        [actions] { return actions->placeName(); });
    auto *view = new ModelsSettingsView(*model);
    model->setParent(view);
    return view;
}

QWidget *makeConnectorsSettingsView(RunnerFeed &feed, Settings &settings, ChatState &state)
{
    FeedActions *actions = &feed.actions();
    MacDevice *device = &feed.device();
    // The page may be used after its window's state is gone; the guarded pointer then turns the
    // link to the accounts page into nothing.
    QPointer<ChatState> window(&state);
    ConnectorsPage::Parts parts{feed.followed(), feed.store(), settings};
    parts.placeName = [actions] { return actions->placeName(); };
    parts.setPlexum = [actions](PlexumStatus status, qint64 askedAt) {
        actions->setPlexum(std::move(status), askedAt);
    };
    // The device's own result is returned, so the page model can follow how the disconnection
    // goes.
    parts.disconnect = [device](QString connection, Runner runner) {
        return device->disconnect(std::move(connection), std::move(runner));
    };
    parts.openAccounts = [window] {
        if (window)
            window->openSettings(SettingsPage::accounts);
    };
    auto *model = new ConnectorsPage(std::move(parts));
    auto *view = new ConnectorsSettingsView(*model);
    model->setParent(view);
    // The sign-ins act on the page model and die with it; their sheets open over the page.
    auto *plexum = new PlexumSignInFlow(*model, {}, model);
    auto *gitHub = new GitHubSignInFlow(*model, {}, model);
    new ConnectorsSignInSheets(view, *plexum, *gitHub);
    // The flows take the model in their constructors, so the model can't be given them in its own;
    // the callbacks are collected here and set last. Plain pointers are enough, as the flows are
    // the model's children and are deleted only after its members, these callbacks included.
    ConnectorsPage::SignIns signIns;
    signIns.connectPlexum = [plexum](PlexumStatus::Server server, QString key) {
        plexum->beginPlexumSignIn(std::move(server), std::move(key));
    };
    signIns.askPluginAddress = [plexum](QString plugin) { plexum->askPluginAddress(std::move(plugin)); };
    signIns.askOtherPlexum = [plexum] { plexum->askOtherPlexum(); };
    signIns.reopenPlexum = [plexum](Runner runner, QString key) {
        plexum->resumePlexumSignIn(std::move(runner), std::move(key));
    };
    signIns.cancelPlexum = [plexum](Runner runner, QString key) {
        plexum->abandonPlexumSignIn(std::move(runner), std::move(key));
    };
    signIns.signInGitHub = [gitHub](Runner runner, QString key) {
        gitHub->beginGitHubSignIn(std::move(runner), std::move(key));
    };
    model->setSignIns(std::move(signIns));
    return view;
}

QWidget *makeAccountsSettingsView(RunnerFeed &feed, Settings &settings)
{
    FeedActions *actions = &feed.actions();
    // Filled by position, so the order must match the fields of Parts: the failover switch first,
    // then the place's name.
    AccountsSettingsModel::Parts parts{feed.followed(), feed.store(), settings,
                                       [actions](bool on) { return actions->saveAccountFailover(on); },
                                       [actions] { return actions->placeName(); }};
    auto *model = new AccountsSettingsModel(std::move(parts));
    auto *view = new AccountsSettingsView(*model);
    model->setParent(view);
    return view;
}

QWidget *makeVaultSettingsView(Vault &vault)
{
    // The model works on the caller's vault, which has to outlive the page.
    auto *model = new VaultSettingsModel(vault);
    auto *view = new VaultSettingsView(*model);
    model->setParent(view);
    return view;
}

QWidget *makeMemorySettingsView(RunnerFeed &feed)
{
    // Needs no actions from the feed: the model is given just the followed runner and the store.
    auto *model = new MemoryModel(feed.followed(), feed.store());
    auto *view = new MemorySettingsView(*model);
    model->setParent(view);
    return view;
}

QWidget *makeRunnerSettingsView(RunnerFeed &feed, Settings &settings, RunnerLoginItem &loginItem,
                                MacAvailability *availability, QWidget *pairing)
{
    // Held as a pointer for the callback below, which may run long after this function has
    // returned.
    MacSharing *sharing = &feed.macSharing();
    RunnerSettingsModel::Parts parts{feed.followed(), feed.store(), settings};
    parts.device = &feed.device();
    parts.registerThisMac = [sharing] { sharing->registerThisMac(std::nullopt); };
    // Read once, when the page is built; a later change shows only on a page made anew.
    parts.checksCapable = feed.checks().isCapable();
    auto *model = new RunnerSettingsModel(std::move(parts));
    FeedActions *actions = &feed.actions();
    auto *permissions = new PermissionsModel(feed.followed(), feed.store(),
                                             [actions](RunnerMode mode) { return actions->saveDefaultMode(mode); });
    auto *routines = new RoutinesModel(feed.followed(), feed.store());
    // The view takes the finished sections and the pairing widget together, so all of them must
    // exist before it does.
    RunnerSettingsView::Parts viewParts{*model, loginItem};
    viewParts.availability = availability;
    viewParts.permissions = new PermissionsSection(*permissions);
    viewParts.routines = new RoutinesSection(*routines);
    viewParts.pairing = pairing;
    auto *view = new RunnerSettingsView(viewParts);
    // The list's type is spelled out because the three models have different classes and no common
    // type would be deduced. Only the models are parented here; the section widgets went to the
    // view through its parts.
    for (QObject *owned : std::initializer_list<QObject *>{model, permissions, routines})
        owned->setParent(view);
    return view;
}

QWidget *stackedPage(const QList<QWidget *> &parts)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // No margins and no spacing, so the parts join into one page and bring their own distances.
    // Adding a part to the layout makes it a child of the page, which then owns it.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *part : parts)
        column->addWidget(part);
    return page;
}

QWidget *makeRemoteAccessSettingsView(RemoteAccess *remote, ChatState &state)
{
    // Null without remote access, so a caller must be ready to get no page.
    return remote ? new RemoteAccessSettingsView(*remote, &state) : nullptr;
}

// As above, null when there is no updater, which is the case without a controller.
QWidget *makeAboutSettingsView(Updater *updater) { return updater ? new AboutSettingsView(*updater) : nullptr; }

} // namespace talvo
