#pragma once

// What the first-launch window's agents and GitHub steps show, as plain values: the state
// of one agent and its row (detail line and trailing control), the git row, the GitHub
// page's state, and the small texts those pages share. Pure; the pages and the model use it.

#include "core/records/account.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

struct GitHubLogin;
struct GitHubSignIn;
struct RunnerRepo;
class Settings;

// The agents the agents step shows, in their order.
QList<QString> firstLaunchAgents();

// How far one agent is from running jobs.
struct FirstLaunchAgent
{
    enum class Kind {
        connected, // signed-in accounts while the engine is live: `names`
        signIn, // the engine knows accounts of it, none signed in: the first, `account`
        missing, // its tool is not installed
        outdated, // Cursor without its "acp" command
        waiting, // the tool is there, the engine is not live yet
        connect, // the tool is there, the engine is live, no account
    };

    Kind kind = Kind::missing;
    QList<QString> names;
    Account account;

    bool operator==(const FirstLaunchAgent &) const = default;
};

// A signed-in account wins over the tool checks; an engine not live hides every account.
FirstLaunchAgent agentState(const QString &agent, bool installed, bool cursorHasACP, bool live,
                            const QList<AccountState> &accounts);

// The detail line of a missing agent: the command to run in a terminal, and what it needs.
QString notInstalledHint(const QString &command, const QString &agent);

// An agent row's one detail line for its state.
QString agentDetail(const FirstLaunchAgent &state, const QString &agent);

// The control at the end of a setup row.
struct SetupControl
{
    enum class Kind {
        label, // a green label with a tick: "Connected", "Installed"
        button,
    };
    enum class Action {
        none,
        signIn, // opens the sign-in sheet of `account`
        copy, // puts `copyText` on the clipboard
        connect, // adds a "Personal" account for the agent
    };

    Kind kind = Kind::label;
    QString text;
    QString accessibleName; // names the row, so a list of buttons reads apart
    bool enabled = true;
    Action action = Action::none;
    QString copyText;
    Account account;

    bool operator==(const SetupControl &) const = default;
};

// The agent row's control; `title` is the row's title.
SetupControl agentControl(const FirstLaunchAgent &state, const QString &agent, const QString &title);

// The git row: git stands in for the command-line tools the agents' jobs need. Nothing is
// installed from here; the row copies the command.
QString gitDetail(bool installed);
SetupControl gitControl(bool installed);
inline const QString gitInstallCommand = QStringLiteral("sudo apt install git");

// The repositories line: "No repositories yet", "1 repository ready", "12 repositories ready".
QString repositoryCountText(qsizetype count);

// A code as a screen reader should spell it: "Code A B C D - 1 2 3 4".
QString spelledCode(const QString &code);

// What the GitHub step shows, first match wins.
enum class GitHubPageState {
    engineNotice, // the engine is not live
    signedIn,
    code, // a device sign-in waits for the code
    notConnected,
};

GitHubPageState gitHubPageState(bool live, const std::optional<GitHubLogin> &gitHub,
                                const std::optional<GitHubSignIn> &signIn);

// The signed-in card's lines: who, then the repositories (or that they are being found).
QList<QString> signedInLines(const GitHubLogin &gitHub, const std::optional<QList<RunnerRepo>> &repos);

// The first task offered in the home composer once GitHub lists repositories: one about
// the first repository, by its name alone; none without a usable name.
std::optional<QString> homeDraftSeed(const QList<RunnerRepo> &repos);

// Writes `text` as the home composer's draft unless the user has a live draft there.
void seedHomeDraft(const QString &text, Settings &settings, const QDateTime &now);

} // namespace talvo
