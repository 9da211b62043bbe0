#include "ui/shell/settingspages.h"

#include "core/app/chatstate.h"
#include "core/feed/feedactions.h"
#include "core/feed/macsharing.h"
#include "core/feed/runnerfeed.h"
#include "core/mac/macchecks.h"
#include "core/platform/notificationaccess.h"
#include "core/remote/macdevice.h"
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

#include <QDBusConnection>
#include <QPointer>
#include <QVBoxLayout>

namespace talvo {

QWidget *makeGeneralSettingsView(Settings &settings)
{
    auto *openAtLogin = new OpenAtLogin;
    auto *notifications = new DesktopNotificationAccess(QDBusConnection::sessionBus());
    auto *view = new GeneralSettingsView(*openAtLogin, settings, *notifications);
    openAtLogin->setParent(view);
    notifications->setParent(view);
    return view;
}

QWidget *makeSharingSettingsView(RunnerFeed &feed)
{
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
    QPointer<ChatState> window(&state);
    ConnectorsPage::Parts parts{feed.followed(), feed.store(), settings};
    parts.placeName = [actions] { return actions->placeName(); };
    parts.setPlexum = [actions](PlexumStatus status, qint64 askedAt) {
        actions->setPlexum(std::move(status), askedAt);
    };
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
    auto *model = new VaultSettingsModel(vault);
    auto *view = new VaultSettingsView(*model);
    model->setParent(view);
    return view;
}

QWidget *makeMemorySettingsView(RunnerFeed &feed)
{
    auto *model = new MemoryModel(feed.followed(), feed.store());
    auto *view = new MemorySettingsView(*model);
    model->setParent(view);
    return view;
}

QWidget *makeRunnerSettingsView(RunnerFeed &feed, Settings &settings, RunnerLoginItem &loginItem,
                                MacAvailability *availability, QWidget *pairing)
{
    MacSharing *sharing = &feed.macSharing();
    RunnerSettingsModel::Parts parts{feed.followed(), feed.store(), settings};
    parts.device = &feed.device();
    parts.registerThisMac = [sharing] { sharing->registerThisMac(std::nullopt); };
    parts.checksCapable = feed.checks().isCapable();
    auto *model = new RunnerSettingsModel(std::move(parts));
    FeedActions *actions = &feed.actions();
    auto *permissions = new PermissionsModel(feed.followed(), feed.store(),
                                             [actions](RunnerMode mode) { return actions->saveDefaultMode(mode); });
    auto *routines = new RoutinesModel(feed.followed(), feed.store());
    RunnerSettingsView::Parts viewParts{*model, loginItem};
    viewParts.availability = availability;
    viewParts.permissions = new PermissionsSection(*permissions);
    viewParts.routines = new RoutinesSection(*routines);
    viewParts.pairing = pairing;
    auto *view = new RunnerSettingsView(viewParts);
    for (QObject *owned : std::initializer_list<QObject *>{model, permissions, routines})
        owned->setParent(view);
    return view;
}

QWidget *stackedPage(const QList<QWidget *> &parts)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *part : parts)
        column->addWidget(part);
    return page;
}

QWidget *makeRemoteAccessSettingsView(RemoteAccess *remote, ChatState &state)
{
    return remote ? new RemoteAccessSettingsView(*remote, &state) : nullptr;
}

QWidget *makeAboutSettingsView(Updater *updater) { return updater ? new AboutSettingsView(*updater) : nullptr; }

} // namespace talvo
