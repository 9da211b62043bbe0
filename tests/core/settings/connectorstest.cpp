#include "core/settings/connectors.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using State = Connector::State;
using Kind = Connector::Action::Kind;

QStringList names(const QList<Connector> &rows)
{
    QStringList found;
    for (const Connector &row : rows)
        found.append(row.name);
    return found;
}

QStringList ids(const QList<Connector> &rows)
{
    QStringList found;
    for (const Connector &row : rows)
        found.append(row.id);
    return found;
}

QStringList titles(const QList<Connector::Way> &ways)
{
    QStringList found;
    for (const Connector::Way &way : ways)
        found.append(way.text);
    return found;
}

const Connector &byId(const QList<Connector> &rows, const QString &id)
{
    for (const Connector &row : rows)
        if (row.id == id)
            return row;
    throw std::runtime_error("no row " + id.toStdString());
}

Connectors::RunnerState liveState(const QString &place = u"build-box"_s, bool local = false)
{
    Connectors::RunnerState state;
    state.name = place;
    state.local = local;
    return state;
}

RunnerPlugin plugin(const QString &id, bool enabled, const QString &state)
{
    RunnerPlugin made;
    made.id = id;
    made.name = id.toUpper();
    made.enabled = enabled;
    made.state = state;
    return made;
}

PlexumStatus::Server preset(const QString &id, const QString &name)
{
    return {id, name, QUrl(u"https://"_s + id + u".example/mcp"_s)};
}

TEST(Connectors, WithoutARunnerNineAvailablePlaceholdersInOneGroup)
{
    const QList<Connector> rows = Connectors::list(std::nullopt);
    EXPECT_EQ(names(rows),
              QStringList({u"Brindle Ops"_s, u"Plexum"_s, u"GitHub"_s, u"Claude"_s, u"ChatGPT"_s, u"Cursor"_s,
                           u"Gmail"_s, u"Google Meet"_s, u"Zoom"_s}));
    for (const Connector &row : rows) {
        EXPECT_EQ(row.state, State::available) << row.id.toStdString();
        EXPECT_TRUE(row.buttons().isEmpty()) << row.id.toStdString();
        EXPECT_EQ(row.place, u"This computer"_s);
    }
    const QList<Connectors::Group> groups = Connectors::groups(rows, QString());
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0).title, u"Available"_s);
    EXPECT_EQ(groups.at(0).items, rows);
    EXPECT_EQ(byId(rows, u"plexum"_s).way,
              Connector::Way::steps(u"Shows here once Talvo's runner answers (Settings › Runner)."_s));
    EXPECT_EQ(byId(rows, u"zoom"_s).detail(), u"Talvo can't connect Zoom yet."_s);
}

TEST(Connectors, SearchMatchesEveryWordInNameAndAboutIgnoringCaseAndAccents)
{
    const QList<Connector> rows = Connectors::list(std::nullopt);
    const QStringList everyName = names(rows);
    QStringList butCursor = everyName;
    butCursor.removeAll(u"Cursor"_s); // "Cursor Run jobs in Cursor" holds no e
    const struct
    {
        QString query;
        QStringList found;
    } cases[] = {
        {u"GIT"_s, {u"GitHub"_s}},
        {u"  git\t"_s, {u"GitHub"_s}},
        {u" \t  "_s, everyName},
        {QString(), everyName},
        {u"google zoom"_s, {}},
        {u"zoom notes"_s, {u"Zoom"_s}},
        {u"meet notes"_s, {u"Google Meet"_s, u"Zoom"_s}},
        {u"MÉET"_s, {u"Google Meet"_s, u"Zoom"_s}},
        {u"é"_s, butCursor},
        {u"holds"_s, {}}, // only in the placeholders' status
        {u"computer"_s, {}}, // only in the place
    };
    for (const auto &c : cases) {
        QStringList found;
        for (const Connectors::Group &group : Connectors::groups(rows, c.query))
            found += names(group.items);
        EXPECT_EQ(found, c.found) << c.query.toStdString();
    }
}

TEST(Connectors, GroupsPutConnectedFirstAndNeverEmpty)
{
    Connectors::RunnerState state = liveState();
    state.plugins = QList<RunnerPlugin>{plugin(u"lens"_s, true, u"ready"_s), plugin(u"notes"_s, false, u"ready"_s)};
    const QList<Connector> rows = Connectors::list(state);

    const QList<Connectors::Group> all = Connectors::groups(rows, QString());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).title, u"Connected"_s);
    EXPECT_EQ(ids(all.at(0).items), QStringList{u"plugin-lens"_s});
    EXPECT_EQ(all.at(1).title, u"Available"_s);

    const QList<Connectors::Group> lens = Connectors::groups(rows, u"lens"_s);
    ASSERT_EQ(lens.size(), 1);
    EXPECT_EQ(lens.at(0).title, u"Connected"_s);
}

TEST(Connectors, OnlyGitHubAndPlexumShowUnlessEverything)
{
    Connectors::RunnerState state = liveState();
    state.plugins = QList<RunnerPlugin>{plugin(u"plexum"_s, false, u"ready"_s), plugin(u"lens"_s, true, u"ready"_s)};
    const QList<Connector> withPlugin = Connectors::list(state);
    EXPECT_EQ(ids(Connectors::visible(withPlugin, false)), QStringList{u"github"_s})
        << "the Plexum row made from the plug-in is not the Plexum row";
    EXPECT_EQ(Connectors::visible(withPlugin, true), withPlugin);

    state.plexum = PlexumStatus{};
    EXPECT_EQ(ids(Connectors::visible(Connectors::list(state), false)), QStringList({u"plexum"_s, u"github"_s}));
}

TEST(Connectors, ThePlexumPlugInIsListedOnce)
{
    Connectors::RunnerState state = liveState();
    state.plugins = QList<RunnerPlugin>{plugin(u"lens"_s, true, u"ready"_s), plugin(u"plexum"_s, false, u"ready"_s)};
    const QList<Connector> asPlugin = Connectors::list(state);
    EXPECT_EQ(ids(asPlugin).count(u"plugin-plexum"_s), 1);
    EXPECT_EQ(ids(asPlugin).indexOf(u"plugin-plexum"_s), 1) << "in the Plexum row's place";
    const Connector &row = byId(asPlugin, u"plugin-plexum"_s);
    EXPECT_EQ(row.about, u"Project knowledge and blast radius"_s);
    EXPECT_EQ(row.brand, u"plexum"_s);
    EXPECT_EQ(row.way, Connector::Way::button(u"Connect…"_s, Connector::Action::enablePlugin(u"plexum"_s, true)));

    state.plexum = PlexumStatus{};
    const QList<Connector> asStatus = Connectors::list(state);
    EXPECT_FALSE(ids(asStatus).contains(u"plugin-plexum"_s));
    EXPECT_EQ(ids(asStatus).count(u"plexum"_s), 1);
    EXPECT_EQ(ids(asStatus).last(), u"plugin-lens"_s);
}

TEST(Connectors, PlugInRows)
{
    const auto withError = [] {
        RunnerPlugin failed = plugin(u"lens"_s, true, u"failed"_s);
        failed.lastError = u"The index is gone."_s;
        failed.version = u"1.2"_s;
        return failed;
    }();
    const struct
    {
        RunnerPlugin plugin;
        QString how;
        State state;
        QString button;
    } cases[] = {
        {plugin(u"lens"_s, false, u"ready"_s), u"A plug-in of talvid's · Off"_s, State::available, u"Connect…"_s},
        {plugin(u"lens"_s, true, u"ready"_s), u"A plug-in of talvid's · Ready"_s, State::connected, u"Disconnect"_s},
        {withError, u"A plug-in of talvid's (1.2) · Failed: The index is gone."_s, State::broken, u"Disconnect"_s},
        {plugin(u"lens"_s, true, u"failed"_s), u"A plug-in of talvid's · Failed, and talvid didn't say why"_s,
         State::broken, u"Disconnect"_s},
        {plugin(u"lens"_s, true, u"starting"_s), u"A plug-in of talvid's · Starting"_s, State::unconfirmed,
         u"Disconnect"_s},
        {plugin(u"lens"_s, true, u"Ready"_s), u"A plug-in of talvid's · talvid says “Ready”"_s, State::unconfirmed,
         u"Disconnect"_s},
    };
    for (const auto &c : cases) {
        const Connector row = Connectors::pluginRow(c.plugin, u"build-box"_s);
        SCOPED_TRACE(c.how.toStdString());
        EXPECT_EQ(row.id, u"plugin-lens"_s);
        EXPECT_EQ(row.how, c.how);
        EXPECT_EQ(row.state, c.state);
        ASSERT_TRUE(row.way);
        EXPECT_EQ(row.way->text, c.button);
        EXPECT_EQ(row.way->action,
                  c.plugin.enabled ? Connector::Action::disablePlugin(u"lens"_s)
                                   : Connector::Action::enablePlugin(u"lens"_s, false));
        EXPECT_EQ(row.symbol, u"puzzlepiece.extension"_s);
    }
}

TEST(Connectors, KindsText)
{
    const struct
    {
        QList<QString> kinds;
        QString text;
    } cases[] = {
        {{}, u"A plug-in"_s},
        {{u"watch"_s}, u"A plug-in"_s},
        {{u"context"_s}, u"Context for jobs"_s},
        {{u"events"_s, u"nope"_s, u"agent-mcp"_s}, u"Events in your inbox, tools for agents"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Connectors::kindsText(c.kinds), c.text);
}

TEST(Connectors, PlexumRowsOnThisComputer)
{
    const PlexumStatus::Server first = preset(u"team"_s, u"Team Plexum"_s);
    const auto status = [&](bool connected, bool signingIn, std::optional<QString> error, bool presets) {
        PlexumStatus made;
        made.connected = connected;
        if (connected || signingIn || error) {
            made.url = first.url;
            made.preset = first.preset;
        }
        if (signingIn)
            made.signIn = PlexumSignIn{QUrl(u"https://team.example/login"_s), std::nullopt, first.url};
        made.error = std::move(error);
        if (presets)
            made.presets = {first, preset(u"other"_s, u"Other"_s)};
        return made;
    };
    const QString problem = u"The token expired."_s;
    const struct
    {
        const char *name;
        PlexumStatus status;
        State state;
        QStringList buttons;
        Kind first;
    } cases[] = {
        {"connected",
         status(true, false, std::nullopt, true),
         State::connected,
         {u"Disconnect…"_s},
         Kind::disconnectPlexum},
        {"connected, failing",
         status(true, false, problem, true),
         State::broken,
         {u"Reconnect"_s, u"Disconnect…"_s},
         Kind::connectPlexum},
        {"signing in",
         status(false, true, std::nullopt, true),
         State::unconfirmed,
         {u"Open the Page Again"_s, u"Cancel"_s},
         Kind::reopenPlexumSignIn},
        {"failed with a server",
         status(false, false, problem, true),
         State::broken,
         {u"Reconnect"_s, u"Another Plexum…"_s},
         Kind::connectPlexum},
        {"no presets",
         status(false, false, std::nullopt, false),
         State::available,
         {u"Connect…"_s},
         Kind::connectOtherPlexum},
        {"presets",
         status(false, false, std::nullopt, true),
         State::available,
         {u"Connect"_s, u"Another Plexum…"_s},
         Kind::connectPlexum},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Connector row = Connectors::plexumRow(c.status, u"This computer"_s, true);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.how, c.status.detail());
        EXPECT_EQ(titles(row.buttons()), c.buttons);
        ASSERT_TRUE(row.way);
        EXPECT_EQ(row.way->action.kind, c.first);
        if (c.first == Kind::connectPlexum) {
            EXPECT_EQ(row.way->action.server, first);
        }

        // With the runner elsewhere the same status offers no button, only where to go.
        const Connector elsewhere = Connectors::plexumRow(c.status, u"build-box"_s, false);
        EXPECT_EQ(elsewhere.state, c.state);
        EXPECT_TRUE(elsewhere.buttons().isEmpty());
        ASSERT_TRUE(elsewhere.way);
        EXPECT_TRUE(elsewhere.way->text.startsWith(u"Connect or disconnect it on build-box itself"_s));
    }
}

TEST(Connectors, ConnectedRowsOfferEveryButtonInTheMenu)
{
    PlexumStatus failing;
    failing.connected = true;
    failing.url = QUrl(u"https://team.example/mcp"_s);
    failing.error = u"The token expired."_s;
    const Connector broken = Connectors::plexumRow(failing, u"This computer"_s, true);
    EXPECT_EQ(broken.inlineButton()->text, u"Reconnect"_s);
    EXPECT_EQ(titles(broken.menuButtons()), QStringList{u"Disconnect…"_s});
    EXPECT_EQ(broken.removal(), Connector::Action::plain(Kind::disconnectPlexum));

    failing.error.reset();
    const Connector connected = Connectors::plexumRow(failing, u"This computer"_s, true);
    EXPECT_FALSE(connected.inlineButton());
    EXPECT_EQ(titles(connected.menuButtons()), QStringList{u"Disconnect…"_s});
}

TEST(Connectors, GitHubRows)
{
    GitHubLogin signedIn{true, true, u"octo"_s, std::nullopt};
    const Connector local = Connectors::gitHubRow(signedIn, u"This computer"_s);
    EXPECT_EQ(local.how,
              u"Signed in with GitHub's own login as octo. Talvo clones, pushes and opens pull requests "
              "with it."_s);
    EXPECT_EQ(local.state, State::connected);
    EXPECT_EQ(local.detail(), local.how + u"\nTo disconnect it, run gh auth logout on this computer."_s);

    const Connector noCLI = Connectors::gitHubRow(GitHubLogin{}, u"This computer"_s);
    EXPECT_EQ(noCLI.how, u"This computer has no GitHub CLI for Talvo to sign in with."_s);
    EXPECT_EQ(noCLI.state, State::broken);
    EXPECT_FALSE(noCLI.way);

    const Connector signIn = Connectors::gitHubRow(GitHubLogin{true, false, std::nullopt, std::nullopt}, u"box"_s);
    EXPECT_EQ(signIn.state, State::available);
    EXPECT_EQ(signIn.way, Connector::Way::button(u"Sign In…"_s, Connector::Action::plain(Kind::signInGitHub)));

    const Connector app = Connectors::gitHubAppRow(u"app"_s, u"missing permission"_s, u"box"_s);
    EXPECT_EQ(app.state, State::connected);
    EXPECT_TRUE(app.how.endsWith(u"doesn't check. Check runs need the app's Checks permission."_s));
    EXPECT_TRUE(app.way->text.startsWith(u"To disconnect the app, unset TALVO_GITHUB_APP_ID on box and"_s));

    const Connector gh = Connectors::gitHubAppRow(u"gh"_s, u"unknown word"_s, u"This computer"_s);
    EXPECT_EQ(gh.state, State::unconfirmed);
    EXPECT_EQ(gh.how, u"Acts as your gh login on this computer. The runner doesn't check that it's signed in."_s);

    Connectors::RunnerState old = liveState();
    EXPECT_EQ(byId(Connectors::list(old), u"github"_s).way,
              Connector::Way::steps(u"build-box doesn't say: it needs a newer runner."_s));
}

TEST(Connectors, AgentRowsCountTheRunnersSignIn)
{
    const auto account = [](const QString &agent, const QString &name, std::optional<bool> signedIn,
                            std::optional<QString> label) {
        AccountState state;
        state.account.agent = agent;
        state.account.name = name;
        state.runnerSignedIn = signedIn;
        state.label = std::move(label);
        return state;
    };
    Connectors::RunnerState state = liveState();
    state.accounts = {account(u"claude"_s, u"Work"_s, std::nullopt, u"me@work"_s),
                      account(u"claude"_s, u"Home"_s, true, std::nullopt),
                      account(u"codex"_s, u"Lab"_s, false, u"lab@x"_s)};
    const QList<Connector> rows = Connectors::list(state);

    const Connector &claude = byId(rows, u"claude"_s);
    EXPECT_EQ(claude.how, u"Signed in with Claude Code's own login: Work, Home"_s);
    EXPECT_EQ(claude.state, State::connected);
    EXPECT_EQ(claude.way->text, u"Manage Accounts…"_s);

    const Connector &codex = byId(rows, u"codex"_s);
    EXPECT_EQ(codex.how, u"Not signed in: Lab"_s);
    EXPECT_EQ(codex.state, State::available);
    EXPECT_EQ(codex.way, Connector::Way::button(u"Connect"_s, Connector::Action::plain(Kind::accounts)));

    EXPECT_EQ(byId(rows, u"cursor"_s).how, u"No Cursor account yet"_s);
}

TEST(Connectors, ConnectionRows)
{
    ConnectedApp saved{
        u"Linear"_s, u"https://mcp.linear.example/sse"_s, std::nullopt, u"LINEAR"_s, u"Authorization"_s, true,
        std::nullopt};
    const Connector row = Connectors::connectionRow(saved, u"box"_s);
    EXPECT_EQ(row.id, u"connection-Linear"_s);
    EXPECT_EQ(row.about, u"MCP server at mcp.linear.example"_s);
    EXPECT_EQ(row.how, u"The vault secret LINEAR, as Authorization: Bearer"_s);
    EXPECT_EQ(row.state, State::connected);
    EXPECT_EQ(row.way, Connector::Way::button(u"Disconnect…"_s, Connector::Action::disconnect(u"Linear"_s)));

    ConnectedApp missing{u"Ops"_s, std::nullopt, std::nullopt, u"OPS_KEY"_s, u"X-Key"_s, false, std::nullopt};
    const Connector broken = Connectors::connectionRow(missing, u"box"_s);
    EXPECT_EQ(broken.about, u"API at "_s);
    EXPECT_EQ(broken.state, State::broken);
    EXPECT_EQ(broken.how,
              u"Its vault secret OPS_KEY is missing, so agents' calls fail: add it on the runner with "
              "talvo-runner vault add OPS_KEY"_s);

    missing.secretSaved = true;
    missing.api = u"not a url"_s;
    const Connector header = Connectors::connectionRow(missing, u"box"_s);
    EXPECT_EQ(header.about, u"API at not a url"_s);
    EXPECT_EQ(header.how, u"The vault secret OPS_KEY, in the header X-Key"_s);
}

TEST(Connectors, AConnectionRowNeverShowsAUserOrPassword)
{
    const struct
    {
        const char *address;
        const char *about;
    } cases[] = {
        {"https://bob:hunter22@mcp.example.com/x", "MCP server at mcp.example.com"},
        {"https://bob:hunter22@mcp.exampl`.com/x", "MCP server at https://mcp.exampl`.com/x"},
        {"https://bob:hun@ter22@mcp.exampl`.com/x", "MCP server at https://mcp.exampl`.com/x"},
        {"https://bob:hunter22@mcp.exampl`.com?a@b", "MCP server at https://mcp.exampl`.com?a@b"},
        {"https://bob@", "MCP server at https://"},
        {"bob:hunter22@mcp.exampl`.com/x", "MCP server at mcp.exampl`.com/x"},
        {"//bob:hunter22@mcp exampl.com/x", "MCP server at //mcp exampl.com/x"},
        {"https://mcp.exampl`.com/x@y", "MCP server at https://mcp.exampl`.com/x@y"},
        {"not a url", "MCP server at not a url"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const ConnectedApp app{
            u"Ops"_s, QString::fromUtf8(c.address), std::nullopt, u"OPS_KEY"_s, std::nullopt, true, std::nullopt};
        const Connector row = Connectors::connectionRow(app, u"box"_s);
        EXPECT_EQ(row.about, QString::fromUtf8(c.about));
        EXPECT_FALSE(row.about.contains(u"hunter"_s) || row.detail().contains(u"hunter"_s));
    }
}

TEST(Connectors, WaitingText)
{
    const QString after = u" Its accounts, GitHub, plug-ins and connections show here once it answers."_s;
    EXPECT_EQ(Connectors::waitingText(u"box"_s, RunnerConnection::live()), std::nullopt);
    EXPECT_EQ(Connectors::waitingText(u"box"_s, RunnerConnection::connecting()), u"Connecting to box…"_s + after);
    EXPECT_EQ(Connectors::waitingText(u"box"_s, RunnerConnection::offline(u"Refused."_s)),
              u"box isn't answering: Refused."_s + after);
    EXPECT_EQ(Connectors::waitingText(u"box"_s, RunnerConnection::offline(u"Refused"_s)),
              u"box isn't answering: Refused."_s + after);
}

TEST(Connectors, SecureAddressRefusesUserInfoControlsAndSpaces)
{
    const struct
    {
        QString text;
        bool secure;
    } cases[] = {
        {u"https://plexum.example/mcp"_s, true},
        {u"HTTPS://Plexum.Example"_s, true},
        {u"https://plexum.example/mcp?team=1#top"_s, true},
        {u"http://plexum.example"_s, false},
        {u"https://"_s, false},
        {u"https:///path"_s, false},
        {u"plexum.example"_s, false},
        {u"https://user:pass@plexum.example/mcp"_s, false},
        {u"https://user@plexum.example"_s, false},
        {u"https://@plexum.example"_s, false},
        {u"https://plexum.example/caf\u00e9/\U0001F600"_s, true},
        // Controls, separators and spaces anywhere, which the plug-in's configuration would keep.
        {u"https://plexum.example/a\u0085b"_s, false},
        {u"https://plexum.example/a\u009eb"_s, false},
        {u"https://plexum.example/a\u2028b"_s, false},
        {u"https://plexum.example/a\u2029b"_s, false},
        {u"https://plexum.example/a\u00a0b"_s, false},
        {u"https://plexum.example/a\u2003b"_s, false},
        {u"https://plexum.example/a\u3000b"_s, false},
        {u"https://plexum.example/a b"_s, false},
        {u"https://plexum.example/a\tb"_s, false},
        {u"https://plexum.example/mcp\u007f"_s, false},
        {u"https://plexum.example\u0000/mcp"_s, false},
        {u"https://plexum.example/mcp?team=\u0001"_s, false},
        {u"https://plexum.example/mcp#\u001b"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Connectors::isSecureURL(c.text), c.secure) << c.text.toStdString();
}

TEST(Connectors, LoadAsksFourTimesInOrderAndNamesWhatFailed)
{
    FakeRunner runner;
    runner.on("GET", "/v1/talvid/plugins",
              FakeAnswer::json(200, R"([{"id":"lens","name":"Lens","kinds":[],"enabled":true,"state":"ready"}])"));
    runner.on("GET", "/v1/connections", FakeAnswer::json(500, R"({"error":"The vault is locked."})"));
    runner.on("GET", "/v1/github", FakeAnswer::json(500, R"({"error":"gh crashed."})"));
    runner.on("GET", "/v1/plexum", FakeAnswer::json(200, R"({"connected":true,"url":"https://team.example/mcp"})"));
    const Connectors::Lists lists = awaitTask(Connectors::load(runner.runner(), u"build-box"_s));
    ASSERT_TRUE(lists.plugins);
    EXPECT_EQ(lists.plugins->at(0).id, u"lens"_s);
    EXPECT_FALSE(lists.connections);
    EXPECT_FALSE(lists.gitHub);
    ASSERT_TRUE(lists.plexum);
    EXPECT_TRUE(lists.plexum->connected);
    EXPECT_EQ(lists.problems, QStringList{u"Couldn't read the connections on build-box: The vault is locked."_s});
    QList<QByteArray> asked;
    for (const RecordedRequest &request : runner.requests())
        asked.append(request.target);
    EXPECT_EQ(asked, QList<QByteArray>({"/v1/talvid/plugins", "/v1/connections", "/v1/github", "/v1/plexum"}));

    FakeRunner older; // answers 404 to everything: no facts and no problems
    const Connectors::Lists none = awaitTask(Connectors::load(older.runner(), u"old"_s));
    EXPECT_EQ(none, Connectors::Lists());
}

} // namespace
} // namespace talvo::test
