/*
 * Turns what a runner reports into the rows of a connectors page and decides which buttons each
 * row offers. load asks the runner its questions one after another, collecting answers and problem
 * sentences. list builds rows from a RunnerState, with placeholder rows when there is none, and
 * keeps one row per id. visible, matches and groups then narrow and sort those rows. A row holds
 * up to three ways, each a button with an Action or a text of steps; Connector's methods split the
 * buttons between the row itself and its menu.
 */
#include "core/settings/connectors.h"

#include "core/platform/error.h"
#include "core/records/agentnames.h"
#include "core/records/placename.h"
#include "core/records/weblinks.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

namespace talvo {

namespace {

// Free functions have no tr() of their own, so this supplies the "Connectors" translation context.
QString connectorsTr(const char *text) { return QCoreApplication::translate("Connectors", text); }

using Action = Connector::Action;
using State = Connector::State;
using Way = Connector::Way;

// These two ids do several jobs: row id, brand, and the test in visible(). The Plexum one is also
// compared with plug-in ids, so the spelling must match the runner's.
const QString plexumId = QStringLiteral("plexum");
const QString gitHubId = QStringLiteral("github");

// Plain pointers to literals; fixedRow translates name and about when a row is made, not when the
// tables are set up.
struct Fixed
{
    const char *id;
    const char *name;
    const char *about;
    const char *brand;
};

// Order matters: list() puts the first entry at the top of the page and the rest after the agents.
const Fixed comingSoon[] = {
    {"brindle", "Brindle Ops", "Projects, deploys and incidents", "brindle"},
    {"gmail", "Gmail", "Read and manage your email", "gmail"},
    {"meet", "Google Meet", "Join meetings and keep the notes", "meet"},
    {"zoom", "Zoom", "Join meetings and keep the notes", "zoom"},
};

// The id is compared with each account's agent in agentRow, so it must be spelled as the accounts
// spell it.
const Fixed agentTools[] = {
    {"claude", "Claude", "Run jobs in Claude Code", "claude"},
    {"codex", "ChatGPT", "Run jobs in Codex, ask ChatGPT", "openai"},
    {"cursor", "Cursor", "Run jobs in Cursor", "cursor"},
};

QString plexumAbout() { return connectorsTr("Project knowledge and blast radius"); }
QString holdsIt() { return connectorsTr("Talvo's runner holds it"); }

// Fills only what identifies a row. Callers add place, how, state and ways; a state they don't set
// stays at Connector's default.
Connector base(const QString &id, const QString &name, const QString &about, std::optional<QString> brand)
{
    Connector row;
    row.id = id;
    row.name = name;
    row.about = about;
    row.symbol = QStringLiteral("link");
    row.brand = std::move(brand);
    return row;
}

Connector fixedRow(const Fixed &fixed)
{
    return base(QString::fromLatin1(fixed.id), connectorsTr(fixed.name), connectorsTr(fixed.about),
                QString::fromLatin1(fixed.brand));
}

// The runner-side row while no runner answers yet.
Connector waiting(Connector row)
{
    row.place = thisComputerName();
    row.how = holdsIt();
    row.state = State::available;
    row.way = Way::steps(connectorsTr("Shows here once Talvo's runner answers (Settings › Runner)."));
    return row;
}

// The runner-side row of a runner too old to report its facts.
Connector olderRunner(Connector row, const QString &place)
{
    row.place = place;
    row.how = holdsIt();
    row.state = State::available;
    row.way = Way::steps(place + connectorsTr(" doesn't say: it needs a newer runner."));
    return row;
}

// Has no way, so the row gets no buttons, and detail() answers from the soon flag before it looks
// at how.
Connector soonRow(const Fixed &fixed)
{
    Connector row = fixedRow(fixed);
    row.place = thisComputerName();
    row.how = connectorsTr("Coming soon");
    row.soon = true;
    return row;
}

// One signed-in account is enough to count as connected. With "work" signed in and "home" not, the
// row names only "work"; with neither, it lists both as not signed in.
Connector agentRow(const Fixed &fixed, const std::optional<Connectors::RunnerState> &state)
{
    Connector row = fixedRow(fixed);
    row.place = thisComputerName();
    if (!state) {
        row.how = holdsIt();
        row.way = Way::steps(connectorsTr("Shows here once Talvo's runner answers (Settings › Runner)."));
        return row;
    }
    const QString agentName = agentDisplayName(row.id);
    QStringList mine;
    QStringList signedIn;
    for (const AccountState &account : state->accounts) {
        if (account.account.agent != row.id)
            continue;
        mine.append(account.account.name);
        if (account.isSignedIn())
            signedIn.append(account.account.name);
    }
    if (!signedIn.isEmpty()) {
        // The names are appended after arg() has run, so a "%1" inside an account name is left as
        // it is.
        row.how = connectorsTr("Signed in with %1's own login: ").arg(agentName) + signedIn.join(QStringLiteral(", "));
        row.state = State::connected;
        row.way = Way::button(connectorsTr("Manage Accounts…"), Action::plain(Action::Kind::accounts));
        return row;
    }
    row.how = mine.isEmpty() ? connectorsTr("No %1 account yet").arg(agentName)
                             : connectorsTr("Not signed in: ") + mine.join(QStringLiteral(", "));
    row.way = Way::button(connectorsTr("Connect"), Action::plain(Action::Kind::accounts));
    return row;
}

// Takes the most telling source first: Plexum's own status, then a plug-in with Plexum's id, and
// last the row for a runner that reports neither.
Connector plexumConnector(const std::optional<Connectors::RunnerState> &state)
{
    const Connector common = base(plexumId, QStringLiteral("Plexum"), plexumAbout(), plexumId);
    if (!state)
        return waiting(common);
    if (state->plexum)
        return Connectors::plexumRow(*state->plexum, state->name, state->local);
    if (state->plugins) {
        for (const RunnerPlugin &plugin : *state->plugins)
            if (plugin.id == plexumId)
                return Connectors::pluginRow(plugin, state->name);
    }
    return olderRunner(common, state->name);
}

Connector gitHubConnector(const std::optional<Connectors::RunnerState> &state)
{
    const Connector common =
        base(gitHubId, QStringLiteral("GitHub"), connectorsTr("Repos, pull requests and checks"), gitHubId);
    if (!state)
        return waiting(common);
    // The login report is preferred because it says whether anyone is signed in; the github word
    // says only which way the runner calls GitHub.
    if (state->gitHubLogin)
        return Connectors::gitHubRow(*state->gitHubLogin, state->name);
    if (state->github)
        return Connectors::gitHubAppRow(*state->github, state->checks, state->name);
    return olderRunner(common, state->name);
}

// The text a search compares: accents taken off and case folded, so that "é" finds "e".
QString folded(const QString &text)
{
    // Compatibility decomposition splits "é" into "e" and a combining mark, and the loop drops the
    // mark. It also opens up ligatures, so "ﬁ" is compared as "fi".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            bare.append(c);
    }
    return bare.toCaseFolded();
}

// Runs of white space, and any at either end, give no empty words: "  git  hub " gives "git" and
// "hub". A blank query gives an empty list.
QStringList words(const QString &query)
{
    QStringList found;
    QString word;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                found.append(std::exchange(word, QString()));
            continue;
        }
        word.append(c);
    }
    if (!word.isEmpty())
        found.append(word);
    return found;
}

// An address the row cannot take a host from is shown as written, less anything up to the last "@"
// of its authority (after "://", or from the start when there is none): a user and password stay off
// the screen whether or not the address parses.
QString withoutUserInfo(const QString &address)
{
    const qsizetype scheme = address.indexOf(QLatin1StringView("://"));
    qsizetype authority = scheme < 0 ? 0 : scheme + 3;
    // Extra slashes are skipped so that the authority doesn't come out empty when an address has
    // three or more.
    while (authority < address.size() && address[authority] == u'/')
        ++authority;
    qsizetype end = authority;
    while (end < address.size() && !QStringView(u"/?#\\").contains(address[end]))
        ++end;
    const qsizetype at = QStringView(address).sliced(authority, end - authority).lastIndexOf(u'@');
    return at < 0 ? address : address.left(authority) + address.mid(authority + at + 1);
}

} // namespace

// The factories below fill only the fields their kind uses and leave the others at their defaults,
// so read kind before any other field.
Action Action::connectPlexum(PlexumStatus::Server server)
{
    Action made;
    made.kind = Kind::connectPlexum;
    made.server = std::move(server);
    return made;
}

// needsURL marks a plug-in that has to be given an address when it is turned on; pluginRow sets it
// for Plexum alone.
Action Action::enablePlugin(QString id, bool needsURL)
{
    Action made;
    made.kind = Kind::enablePlugin;
    made.target = std::move(id);
    made.needsURL = needsURL;
    return made;
}

Action Action::disablePlugin(QString id)
{
    Action made;
    made.kind = Kind::disablePlugin;
    made.target = std::move(id);
    return made;
}

Action Action::disconnect(QString name)
{
    Action made;
    made.kind = Kind::disconnect;
    made.target = std::move(name);
    return made;
}

// For kinds that carry no data. A kind that needs a server, an id or a name has its own factory
// above.
Action Action::plain(Kind kind)
{
    Action made;
    made.kind = kind;
    return made;
}

// removal() relies on this list, so a new kind that takes a connection away has to be added here.
// Cancelling a sign-in doesn't count, as nothing is connected yet.
bool Action::isRemoval() const
{
    return kind == Kind::disablePlugin || kind == Kind::disconnect || kind == Kind::disconnectPlexum;
}

Way Way::button(QString title, Action action) { return {Kind::button, std::move(title), std::move(action)}; }

// The action stays at its default and means nothing here; check isButton() before using it.
Way Way::steps(QString text) { return {Kind::steps, std::move(text), {}}; }

QString Connector::detail() const
{
    if (soon)
        return connectorsTr("Talvo can't connect %1 yet.").arg(name);
    // A connected row whose way is steps has no button for it, so the steps go on a second line,
    // as with gh auth logout for GitHub.
    if (state == State::connected && way && !way->isButton())
        return how + u'\n' + way->text;
    return how;
}

// The order way, also, more sets the priority: inlineButton takes the first of these, so a row's
// main action belongs in way.
QList<Way> Connector::buttons() const
{
    QList<Way> found;
    for (const std::optional<Way> *candidate : {&way, &also, &more})
        if (*candidate && (*candidate)->isButton())
            found.append(**candidate);
    return found;
}

// A connected row shows no button of its own; its buttons are left to menuButtons.
std::optional<Way> Connector::inlineButton() const
{
    if (state == State::connected)
        return std::nullopt;
    const QList<Way> all = buttons();
    return all.isEmpty() ? std::nullopt : std::optional<Way>(all.constFirst());
}

// Gives the buttons that the row doesn't already show. A failing Plexum connection shows Reconnect
// and leaves Disconnect… here. Buttons are told apart by text, so the texts within one row must
// differ.
QList<Way> Connector::menuButtons() const
{
    const std::optional<Way> shown = inlineButton();
    QList<Way> found;
    for (const Way &button : buttons())
        if (!shown || button.text != shown->text)
            found.append(button);
    return found;
}

// Takes the first button that removes something. Rows that can be disconnected only by following
// steps give nullopt.
std::optional<Action> Connector::removal() const
{
    for (const Way &button : buttons())
        if (button.action.isRemoval())
            return button.action;
    return std::nullopt;
}

namespace Connectors {

// Each question has its own try, so one that fails leaves its part unset and the rest are still
// asked. Failures don't leave this coroutine; they end as sentences in problems, in the order
// asked. The runner and place are taken by value because they are needed after the first
// suspension.
QCoro::Task<Lists> load(Runner runner, QString place)
{
    Lists lists;
    try {
        auto asking = runner.plugins();
        lists.plugins = co_await asking;
    } catch (const std::exception &error) {
        lists.problems.append(connectorsTr("Couldn't read the plug-ins on %1: ").arg(placeInSentence(place))
                              + problemSentence(error));
    }
    try {
        auto asking = runner.connections();
        lists.connections = co_await asking;
    } catch (const std::exception &error) {
        lists.problems.append(connectorsTr("Couldn't read the connections on %1: ").arg(placeInSentence(place))
                              + problemSentence(error));
    }
    try {
        auto asking = runner.gitHubLogin();
        lists.gitHub = co_await asking;
    } catch (const std::exception &) {
        // An older runner, or one without GitHub: its row says so without a problem.
    }
    try {
        auto asking = runner.plexumStatus();
        lists.plexum = co_await asking;
    } catch (const std::exception &error) {
        lists.problems.append(connectorsTr("Couldn't read Plexum on %1: ").arg(placeInSentence(place))
                              + problemSentence(error));
    }
    co_return lists;
}

// The order of appending is the order on the page: the first coming-soon row, Plexum, GitHub, the
// agents, the other coming-soon rows, then the runner's plug-ins and connections. Where ids repeat
// the earlier row wins.
QList<Connector> list(const std::optional<RunnerState> &state)
{
    QList<Connector> rows;
    rows.append(soonRow(comingSoon[0]));
    rows.append(plexumConnector(state));
    rows.append(gitHubConnector(state));
    for (const Fixed &agent : agentTools)
        rows.append(agentRow(agent, state));
    for (qsizetype i = 1; i < qsizetype(std::size(comingSoon)); ++i)
        rows.append(soonRow(comingSoon[i]));
    // Without a runner there are only the nine built-in rows, whose ids all differ, so the pass
    // for duplicates can be skipped.
    if (!state)
        return rows;
    // The "plexum" plug-in is the Plexum row when it shows at all, never a second row.
    if (state->plugins) {
        for (const RunnerPlugin &plugin : *state->plugins)
            if (plugin.id != plexumId)
                rows.append(pluginRow(plugin, state->name));
    }
    if (state->connections) {
        for (const ConnectedApp &app : *state->connections)
            rows.append(connectionRow(app, state->name));
    }
    // A row's id names it on the page: two plug-ins of one id, or two connections of one name,
    // are one row, the first.
    QList<Connector> unique;
    unique.reserve(rows.size());
    QSet<QString> seen;
    for (Connector &row : rows) {
        if (!seen.contains(row.id)) {
            // The id is recorded before the row is moved from, as the move may leave it empty.
            seen.insert(row.id);
            unique.append(std::move(row));
        }
    }
    return unique;
}

// With everything off, only rows whose id is exactly Plexum's or GitHub's pass; prefixed plug-in
// and connection ids don't.
QList<Connector> visible(const QList<Connector> &rows, bool everything)
{
    if (everything)
        return rows;
    QList<Connector> shown;
    for (const Connector &row : rows)
        if (row.id == gitHubId || row.id == plexumId)
            shown.append(row);
    return shown;
}

// Each word must occur somewhere in the name or description, in any order and also inside a word:
// "pull hub" finds GitHub. A blank query has no words and so matches every row.
bool matches(const Connector &row, const QString &query)
{
    const QString text = folded(row.name + u' ' + row.about);
    for (const QString &word : words(query))
        if (!text.contains(folded(word)))
            return false;
    return true;
}

// Only State::connected goes under Connected; broken and unconfirmed rows are listed under
// Available. Rows keep their order, and a group without rows is left out, so a search that finds
// nothing gives an empty list.
QList<Group> groups(const QList<Connector> &rows, const QString &query)
{
    Group connected{connectorsTr("Connected"), {}};
    Group available{connectorsTr("Available"), {}};
    for (const Connector &row : rows) {
        if (!matches(row, query))
            continue;
        (row.state == State::connected ? connected : available).items.append(row);
    }
    QList<Group> found;
    for (Group *group : {&connected, &available})
        if (!group->items.isEmpty())
            found.append(std::move(*group));
    return found;
}

// A live connection gives nullopt, so there is no text to show.
std::optional<QString> waitingText(const QString &place, const RunnerConnection &connection)
{
    const QString after = connectorsTr(" Its accounts, GitHub, plug-ins and connections show here once it answers.");
    switch (connection.state) {
    case RunnerConnection::State::live:
        return std::nullopt;
    case RunnerConnection::State::connecting:
        return connectorsTr("Connecting to %1…").arg(placeInSentence(place)) + after;
    case RunnerConnection::State::offline:
        break;
    }
    // Ends the problem with one full stop: "timed out" gets one added, "Timed out." is left as it
    // is.
    const QString stop = connection.problem.endsWith(u'.') ? QString() : QStringLiteral(".");
    return place + connectorsTr(" isn't answering: ") + connection.problem + stop + after;
}

// Judges the form of the address alone: https in any letter case, a host, and no user or password.
// Nothing is contacted.
bool isSecureURL(const QString &text)
{
    if (!text.toLower().startsWith(QLatin1StringView("https://")))
        return false;
    // The address goes into the plug-in's configuration as typed: a control, a line or
    // paragraph separator or a space (U+0085, U+2028, a no-break space) would go with it,
    // though QUrl reads past them.
    for (const uint c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    // Strict mode makes QUrl refuse malformed text that its default mode would quietly correct.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && !hasUserInfo(url);
}

// Works in two steps: first the state from the status and its error, then the ways, which depend
// on the state and on whether the runner is this machine.
Connector plexumRow(const PlexumStatus &status, const QString &place, bool local)
{
    Connector row = base(plexumId, QStringLiteral("Plexum"), plexumAbout(), plexumId);
    row.how = status.detail();
    row.place = place;
    // Kept in a local because the pointers taken from it below point into it.
    const PlexumStatus::State current = status.state();
    const bool failing = status.error.has_value();
    const auto *connectedTo = std::get_if<PlexumStatus::Connected>(&current);
    const auto *signingIn = std::get_if<PlexumStatus::SigningIn>(&current);
    const std::optional<PlexumStatus::Server> server = status.server();
    // An error makes a row broken whether connected or idle, but not during a sign-in, which stays
    // unconfirmed until it ends.
    if (connectedTo)
        row.state = failing ? State::broken : State::connected;
    else if (signingIn)
        row.state = State::unconfirmed;
    else
        row.state = failing ? State::broken : State::available;

    // State and how are already set, so a remote runner's row still tells how things stand; it
    // just offers no buttons.
    if (!local) {
        // Plexum's sign-in comes back to the machine the runner runs on.
        row.way =
            Way::steps(connectorsTr("Connect or disconnect it on %1 itself, with Talvo there: Plexum's sign-in comes "
                                    "back to that machine.")
                           .arg(place));
        return row;
    }
    const Way disconnect = Way::button(connectorsTr("Disconnect…"), Action::plain(Action::Kind::disconnectPlexum));
    const Way another = Way::button(connectorsTr("Another Plexum…"), Action::plain(Action::Kind::connectOtherPlexum));
    // The order of the cases matters. A connection or running sign-in is dealt with first, then a
    // failed but known server, which Reconnect tries again. After that only the presets decide,
    // and they must be tested for empty before the first is taken.
    if (connectedTo) {
        if (failing) {
            row.way = Way::button(connectorsTr("Reconnect"), Action::connectPlexum(connectedTo->server));
            row.also = disconnect;
        } else {
            row.way = disconnect;
        }
    } else if (signingIn) {
        row.way = Way::button(connectorsTr("Open the Page Again"), Action::plain(Action::Kind::reopenPlexumSignIn));
        row.also = Way::button(connectorsTr("Cancel"), Action::plain(Action::Kind::cancelPlexumSignIn));
    } else if (server && failing) {
        row.way = Way::button(connectorsTr("Reconnect"), Action::connectPlexum(*server));
        row.also = another;
    } else if (status.presets.isEmpty()) {
        row.way = Way::button(connectorsTr("Connect…"), Action::plain(Action::Kind::connectOtherPlexum));
    } else {
        row.way = Way::button(connectorsTr("Connect"), Action::connectPlexum(status.presets.constFirst()));
        row.also = another;
    }
    return row;
}

// The "plugin-" prefix keeps a plug-in whose id is, say, "github" from being dropped by list() as
// a second GitHub row.
Connector pluginRow(const RunnerPlugin &plugin, const QString &place)
{
    const bool isPlexum = plugin.id == plexumId;
    Connector row = base(QStringLiteral("plugin-") + plugin.id, plugin.name,
                         isPlexum ? plexumAbout() : kindsText(plugin.kinds),
                         isPlexum ? std::optional<QString>(plexumId) : std::nullopt);
    row.symbol = QStringLiteral("puzzlepiece.extension");
    row.place = place;
    QString word;
    // The runner's state words are compared exactly: "Ready" is not "ready".
    if (!plugin.enabled) {
        word = connectorsTr("Off");
        row.state = State::available;
    } else if (plugin.state == QLatin1StringView("ready")) {
        word = connectorsTr("Ready");
        row.state = State::connected;
    } else if (plugin.state == QLatin1StringView("failed")) {
        word = plugin.lastError ? connectorsTr("Failed: ") + *plugin.lastError
                                : connectorsTr("Failed, and talvid didn't say why");
        row.state = State::broken;
    } else if (plugin.state == QLatin1StringView("starting")) {
        word = connectorsTr("Starting");
        row.state = State::unconfirmed;
    } else {
        // A word not known here is shown as the runner wrote it, and the row claims neither
        // success nor failure.
        word = connectorsTr("talvid says “%1”").arg(plugin.state);
        row.state = State::unconfirmed;
    }
    row.how = connectorsTr("A plug-in of talvid's")
        + (plugin.version ? QStringLiteral(" (") + *plugin.version + u')' : QString()) + QStringLiteral(" · ") + word;
    // Depends on enabled, not on the state: a failed or starting plug-in can still be turned off.
    // The action carries the plug-in's own id, without the row's prefix.
    row.way = plugin.enabled ? Way::button(connectorsTr("Disconnect"), Action::disablePlugin(plugin.id))
                             : Way::button(connectorsTr("Connect…"), Action::enablePlugin(plugin.id, isPlexum));
    return row;
}

// Three cases: signed in, GitHub CLI present but not signed in, and no CLI. Only the middle one
// gets a button, since the first is undone in a terminal and the last has nothing to sign in with.
Connector gitHubRow(const GitHubLogin &login, const QString &place)
{
    Connector row = base(gitHubId, QStringLiteral("GitHub"), connectorsTr("Repos, pull requests and checks"), gitHubId);
    row.place = place;
    if (login.signedIn) {
        row.how = connectorsTr("Signed in with GitHub's own login")
            + (login.user ? connectorsTr(" as ") + *login.user : QString())
            + connectorsTr(". Talvo clones, pushes and opens pull requests with it.");
        row.state = State::connected;
        row.way = Way::steps(connectorsTr("To disconnect it, run gh auth logout on %1.").arg(placeInSentence(place)));
    } else if (login.gh) {
        row.how = connectorsTr(
            "Not signed in: Talvo can't clone private repositories, push or open pull requests. Signing in "
            "uses GitHub's own page.");
        row.way = Way::button(connectorsTr("Sign In…"), Action::plain(Action::Kind::signInGitHub));
    } else {
        row.how = place + connectorsTr(" has no GitHub CLI for Talvo to sign in with.");
        row.state = State::broken;
    }
    return row;
}

// Used when the runner gives only a word for how it reaches GitHub. "app" counts as connected; any
// other word is taken as the gh login, which stays unconfirmed because the runner doesn't check
// it.
Connector gitHubAppRow(const QString &github, const std::optional<QString> &checks, const QString &place)
{
    Connector row = base(gitHubId, QStringLiteral("GitHub"), connectorsTr("Repos, pull requests and checks"), gitHubId);
    row.place = place;
    const bool app = github == QLatin1StringView("app");
    row.how = app
        ? connectorsTr("Talvo's GitHub app, whose last token request worked, for the runner's own calls. Pushing "
                       "and opening pull requests use your gh login, which the runner doesn't check.")
        : connectorsTr("Acts as your gh login on %1. The runner doesn't check that it's signed in.")
              .arg(placeInSentence(place));
    // An unset value equals none of these words, so it adds no sentence, and neither does a word
    // not listed.
    if (checks == QLatin1StringView("ok"))
        row.how += u' ' + connectorsTr("Check runs reach pull requests.");
    else if (checks == QLatin1StringView("missing permission"))
        row.how += u' ' + connectorsTr("Check runs need the app's Checks permission.");
    else if (checks == QLatin1StringView("no app"))
        row.how += u' ' + connectorsTr("No check runs: they need the GitHub app.");
    row.state = app ? State::connected : State::unconfirmed;
    row.way = Way::steps(
        app ? connectorsTr(
                  "To disconnect the app, unset TALVO_GITHUB_APP_ID on %1 and restart the runner: its calls then go as "
                  "your gh login. gh auth logout there signs that out too, and then Talvo can't clone, push or open "
                  "pull requests.")
                  .arg(placeInSentence(place))
            : connectorsTr(
                  "To disconnect it, run gh auth logout on %1. Talvo can't clone, push or open pull requests until you "
                  "sign in again with gh auth login.")
                  .arg(placeInSentence(place)));
    return row;
}

// The MCP address is used when there is one, then the API address. The row shows just the host
// where one can be read, so a path, query or password in the address doesn't appear.
Connector connectionRow(const ConnectedApp &app, const QString &place)
{
    const QString address = app.mcp ? *app.mcp : app.api.value_or(QString());
    const QUrl url(address);
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : withoutUserInfo(address);
    std::optional<QString> header = app.header;
    // A header named Authorization, in any letter case, is described like no header at all, with
    // the Bearer wording; only other names are spelled out.
    if (header && header->compare(QLatin1StringView("authorization"), Qt::CaseInsensitive) == 0)
        header.reset();

    // The prefix keeps a connection named "github" apart from the built-in row and from a plug-in
    // of that name.
    Connector row = base(QStringLiteral("connection-") + app.name, app.name,
                         (app.mcp ? connectorsTr("MCP server at ") : connectorsTr("API at ")) + host, std::nullopt);
    row.place = place;
    if (app.secretSaved) {
        row.how = connectorsTr("The vault secret %1, ").arg(app.secret)
            + (header ? connectorsTr("in the header ") + *header : connectorsTr("as Authorization: Bearer"));
        row.state = State::connected;
    } else {
        // The text holds %1 twice and one arg() fills both, so the command can be copied with the
        // secret's name in it.
        row.how = connectorsTr(
                      "Its vault secret %1 is missing, so agents' calls fail: add it on the runner with talvo-runner "
                      "vault add %1")
                      .arg(app.secret);
        row.state = State::broken;
    }
    // Offered with or without the secret, so a broken connection can still be removed. The action
    // takes the app's name, not the row id.
    row.way = Way::button(connectorsTr("Disconnect…"), Action::disconnect(app.name));
    return row;
}

// Kinds not known here are passed over, and if none is left the text is a plain "A plug-in". The
// phrases keep the order given: "events", "context" reads "Events in your inbox, context for
// jobs".
QString kindsText(const QList<QString> &kinds)
{
    QStringList phrases;
    for (const QString &kind : kinds) {
        if (kind == QLatin1StringView("context"))
            phrases.append(connectorsTr("context for jobs"));
        else if (kind == QLatin1StringView("events"))
            phrases.append(connectorsTr("events in your inbox"));
        else if (kind == QLatin1StringView("agent-mcp"))
            phrases.append(connectorsTr("tools for agents"));
    }
    if (phrases.isEmpty())
        return connectorsTr("A plug-in");
    QString text = phrases.join(QStringLiteral(", "));
    // Only the first letter of the joined text is raised, as the phrases are written for
    // mid-sentence use. The early return above means there is at least one phrase by now.
    text[0] = text.at(0).toUpper();
    return text;
}

} // namespace Connectors

} // namespace talvo
