#pragma once

// The settings pages the shell makes over the feed: each page's model is made with its view,
// belongs to it and goes with it.

#include <QList>

#include <functional>

class QUrl;
class QWidget;

namespace talvo {

class ChatWindow;
class IslandController;
class MacAvailability;
class RunnerFeed;
class RunnerLoginItem;
class Settings;
class Vault;
class ChatState;
class RemoteAccess;
class Updater;

// What the settings pages are made over.
struct SettingsPagesParts
{
    RunnerFeed &feed;
    Settings &settings;
    RunnerLoginItem &loginItem;
    // The root controller; without one (tests) the pages of the application front (keep-awake,
    // remote access, updates) are left out, and the vault is the shared one.
    IslandController *island = nullptr;
    std::function<bool(const QUrl &)> openURL; // false when nothing opened it; none: the default browser
};

// Gives `window` the maker of each settings page, the workspace pane's own page included.
void wireSettingsPages(ChatWindow &window, SettingsPagesParts parts);

// The names of the secrets in `vault`, adding and removing them.
QWidget *makeVaultSettingsView(Vault &vault);

// Whether Talvo opens at login, the voice language and whether notifications show.
QWidget *makeGeneralSettingsView(Settings &settings);

// The sharing page, with a workspace model of its own.
QWidget *makeSharingSettingsView(RunnerFeed &feed);
// The model and effort each coding agent uses.
QWidget *makeModelsSettingsView(RunnerFeed &feed);
// What agents reach through the runner; "Manage Accounts…" opens the accounts page of `state`.
QWidget *makeConnectorsSettingsView(RunnerFeed &feed, Settings &settings, ChatState &state);
// The accounts page; `settings` keeps the own logins the user took away.
QWidget *makeAccountsSettingsView(RunnerFeed &feed, Settings &settings);
// What the runner remembers.
QWidget *makeMemorySettingsView(RunnerFeed &feed);
// The runner page: where the runner is and how it stands, keep-awake (when given), the
// runner's permissions and routines, this computer's checks, watches and publishing key, and
// `pairing` at the end.
QWidget *makeRunnerSettingsView(RunnerFeed &feed, Settings &settings, RunnerLoginItem &loginItem,
                                MacAvailability *availability, QWidget *pairing);
// One page of `parts`, top to bottom.
QWidget *stackedPage(const QList<QWidget *> &parts);
// Remote access to this computer; none without remote access.
QWidget *makeRemoteAccessSettingsView(RemoteAccess *remote, ChatState &state);
// The version and the updates.
QWidget *makeAboutSettingsView(Updater *updater);

} // namespace talvo
