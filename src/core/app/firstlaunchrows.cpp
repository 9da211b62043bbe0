/*
 * Turns plain facts about tools, accounts and GitHub into the texts, buttons and page states that
 * the first-launch window shows. The functions keep no state; the caller passes in what is known
 * and asks again when it changes. For an agent row, agentState() picks a kind first, and
 * agentDetail() and agentControl() then turn that same value into the sentence and the control, so
 * the two agree. The last two functions make a starting text from the repository list and save it
 * as the home draft.
 */
#include "core/app/firstlaunchrows.h"

#include "core/app/firstlaunchstep.h"
#include "core/app/tools.h"
#include "core/feed/drafts.h"
#include "core/records/api/connections.h"
#include "core/records/api/signin.h"

#include <QCoreApplication>

namespace talvo {

namespace {

// Free functions have no tr() of their own, so the translation context is named here; translations
// for these texts must be filed under it.
QString firstLaunchRowTr(const char *text) { return QCoreApplication::translate("FirstLaunch", text); }

SetupControl tickLabel(const QString &text)
{
    SetupControl control;
    control.kind = SetupControl::Kind::label;
    control.text = text;
    control.accessibleName = text;
    return control;
}

// Leaves account, copyText and enabled at their defaults; the callers that need them set them on
// the returned control.
SetupControl button(const QString &text, const QString &accessibleName, SetupControl::Action action)
{
    SetupControl control;
    control.kind = SetupControl::Kind::button;
    control.text = text;
    control.accessibleName = accessibleName;
    control.action = action;
    return control;
}

} // namespace

// These strings are also the keys compared with an account's agent and looked up in the install
// commands, so they must match them exactly.
QList<QString> firstLaunchAgents()
{
    return {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cursor")};
}

// The first rule that holds wins. A signed-in account on a live engine shows as connected even
// when the tool was not found or lacks ACP. With the engine away, the same account on an
// installed, current tool shows as waiting, since the accounts are then not relied on.
FirstLaunchAgent agentState(const QString &agent, bool installed, bool cursorHasACP, bool live,
                            const QList<AccountState> &accounts)
{
    // All of the agent's accounts are kept, and apart from them the names of the signed-in ones:
    // one signed-in account is enough for connected, and any account at all turns connect into
    // sign in.
    QList<AccountState> mine;
    QList<QString> signedNames;
    for (const AccountState &state : accounts) {
        if (state.account.agent != agent)
            continue;
        mine.append(state);
        if (countsAsSignedIn(state))
            signedNames.append(state.account.name);
    }
    FirstLaunchAgent result;
    if (live && !signedNames.isEmpty()) {
        result.kind = FirstLaunchAgent::Kind::connected;
        result.names = signedNames;
    } else if (!installed) {
        result.kind = FirstLaunchAgent::Kind::missing;
    } else if (agent == QStringLiteral("cursor") && !cursorHasACP) {
        result.kind = FirstLaunchAgent::Kind::outdated;
    } else if (!live) {
        result.kind = FirstLaunchAgent::Kind::waiting;
    } else if (!mine.isEmpty()) {
        result.kind = FirstLaunchAgent::Kind::signIn;
        // With several signed-out accounts, the first in the engine's order is the one offered.
        result.account = mine.first().account;
    } else {
        result.kind = FirstLaunchAgent::Kind::connect;
    }
    return result;
}

// Each piece is filled in before it is joined on, so a percent sign in the command cannot be
// mistaken for a later placeholder. An agent without an entry in the needs table gets the sentence
// without the part in brackets.
QString notInstalledHint(const QString &command, const QString &agent)
{
    QString hint = firstLaunchRowTr("Not installed. Run `%1` in a terminal").arg(command);
    const auto need = Tools::needs().constFind(agent);
    if (need != Tools::needs().constEnd())
        hint += firstLaunchRowTr(" (it needs %1)").arg(*need);
    return hint + firstLaunchRowTr(", and Talvo finds it.");
}

QString agentDetail(const FirstLaunchAgent &state, const QString &agent)
{
    // The switch has no default, so a compiler with switch warnings on points out a kind added
    // later without a text.
    switch (state.kind) {
    case FirstLaunchAgent::Kind::connected:
        return state.names.join(QStringLiteral(", "));
    case FirstLaunchAgent::Kind::signIn:
        return firstLaunchRowTr("%1: signed out").arg(state.account.name);
    case FirstLaunchAgent::Kind::missing:
        return notInstalledHint(Tools::installCommands().value(agent), agent);
    case FirstLaunchAgent::Kind::outdated:
        return firstLaunchRowTr("Update the Cursor CLI: `cursor-agent update`. Talvo needs its `acp` command.");
    case FirstLaunchAgent::Kind::waiting:
        return firstLaunchRowTr("Found on this computer.");
    case FirstLaunchAgent::Kind::connect:
        return firstLaunchRowTr("Found. Connect an account so Talvo can send it jobs.");
    }
    return {};
}

SetupControl agentControl(const FirstLaunchAgent &state, const QString &agent, const QString &title)
{
    switch (state.kind) {
    case FirstLaunchAgent::Kind::connected:
        return tickLabel(firstLaunchRowTr("Connected"));
    case FirstLaunchAgent::Kind::signIn: {
        SetupControl control = button(firstLaunchRowTr("Sign In"), firstLaunchRowTr("Sign In to %1").arg(title),
                                      SetupControl::Action::signIn);
        // Carries the account to the button's action, which has to know which one to sign in.
        control.account = state.account;
        return control;
    }
    case FirstLaunchAgent::Kind::missing:
    case FirstLaunchAgent::Kind::outdated: {
        SetupControl control = button(firstLaunchRowTr("Copy Command"),
                                      firstLaunchRowTr("Copy Command for %1").arg(title), SetupControl::Action::copy);
        // The update command also stands in the sentence from agentDetail(), so change both
        // together. A missing tool gets its install command instead.
        control.copyText = state.kind == FirstLaunchAgent::Kind::outdated ? QStringLiteral("cursor-agent update")
                                                                          : Tools::installCommands().value(agent);
        return control;
    }
    case FirstLaunchAgent::Kind::waiting: {
        SetupControl control =
            button(firstLaunchRowTr("Connect"), firstLaunchRowTr("Connect %1").arg(title), SetupControl::Action::none);
        // The button keeps the look and name it will have once the engine is live, but cannot be
        // pressed and has no action.
        control.enabled = false;
        return control;
    }
    case FirstLaunchAgent::Kind::connect:
        return button(firstLaunchRowTr("Connect"), firstLaunchRowTr("Connect %1").arg(title),
                      SetupControl::Action::connect);
    }
    return {};
}

QString gitDetail(bool installed)
{
    return installed ? firstLaunchRowTr("Installed")
                     : firstLaunchRowTr(
                         "Git, which your agents\u2019 jobs need. Install it with your system\u2019s package manager.");
}

SetupControl gitControl(bool installed)
{
    if (installed)
        return tickLabel(firstLaunchRowTr("Installed"));
    SetupControl control =
        button(firstLaunchRowTr("Copy Command"), firstLaunchRowTr("Copy Command for Git"), SetupControl::Action::copy);
    control.copyText = gitInstallCommand;
    return control;
}

// Zero and one have sentences of their own; 2 gives "2 repositories ready".
QString repositoryCountText(qsizetype count)
{
    if (count == 0)
        return firstLaunchRowTr("No repositories yet");
    if (count == 1)
        return firstLaunchRowTr("1 repository ready");
    return firstLaunchRowTr("%1 repositories ready").arg(count);
}

// Puts a space between all characters, the dash included: AB-12 becomes "Code A B - 1 2".
QString spelledCode(const QString &code)
{
    QStringList characters;
    for (const QChar character : code)
        characters.append(QString(character));
    return firstLaunchRowTr("Code %1").arg(characters.join(QLatin1Char(' ')));
}

// The order decides. A lost engine hides even a known login, and a login hides a code that is
// still stored, so an old code is not shown to someone already signed in.
GitHubPageState gitHubPageState(bool live, const std::optional<GitHubLogin> &gitHub,
                                const std::optional<GitHubSignIn> &signIn)
{
    if (!live)
        return GitHubPageState::engineNotice;
    if (gitHub && gitHub->signedIn)
        return GitHubPageState::signedIn;
    if (signIn)
        return GitHubPageState::code;
    return GitHubPageState::notConnected;
}

// Gives two lines, the login and the repositories. An unset list means they are still being looked
// for, while an empty list is an answer and reads "No repositories yet".
QList<QString> signedInLines(const GitHubLogin &gitHub, const std::optional<QList<RunnerRepo>> &repos)
{
    return {gitHub.user ? firstLaunchRowTr("Signed in as %1").arg(*gitHub.user) : firstLaunchRowTr("Signed in"),
            repos ? repositoryCountText(repos->size()) : firstLaunchRowTr("Finding your repositories\u2026")};
}

// Uses the last part of the first repository's path: owner/tool gives "Find a small bug in tool
// and fix it". Empty parts are skipped, so a trailing slash changes nothing, and a path with no
// parts left gives no text instead of reading the last item of an empty list.
std::optional<QString> homeDraftSeed(const QList<RunnerRepo> &repos)
{
    if (repos.isEmpty())
        return std::nullopt;
    const QStringList pieces = repos.first().repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return firstLaunchRowTr("Find a small bug in %1 and fix it").arg(pieces.last());
}

// The same moment serves for judging the old draft's age and for stamping the new one.
void seedHomeDraft(const QString &text, Settings &settings, const QDateTime &now)
{
    // The user's own draft is never replaced; one older than a week no longer counts.
    if (!draftText(Drafts::homeKey(), settings, now).isEmpty())
        return;
    saveDraft(text, Drafts::homeKey(), settings, now);
}

} // namespace talvo
