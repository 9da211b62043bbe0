#pragma once

// The connections list behind the connectors page: what the runner reports of the things an
// agent can reach (the agent tools' accounts, GitHub, Plexum, the runner's plug-ins, apps
// connected through the runner), plus a few services announced but not connectable yet, as one
// flat list of rows of one shape, with the page's filter, search and grouping. Everything
// here is a pure function of its arguments except `load`, which asks the runner.

#include "core/records/account.h"
#include "core/records/api/connections.h"
#include "core/records/api/signin.h"
#include "core/records/watch/plexumstatus.h"
#include "core/runner/runner.h"
#include "core/runner/runnerconnection.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

struct Connector
{
    enum class State {
        connected, // works now
        broken, // set up but failing
        unconfirmed, // may work, but nothing confirms it
        available, // can be connected, or is off
    };

    // What a row's button does; the page carries it out.
    struct Action
    {
        enum class Kind {
            connectPlexum, // `server`
            enablePlugin, // `target` is the plug-in id; `needsURL` asks for its MCP address first
            disablePlugin, // `target` is the plug-in id
            disconnect, // `target` is the connection's name
            accounts,
            connectOtherPlexum,
            reopenPlexumSignIn,
            cancelPlexumSignIn,
            disconnectPlexum,
            signInGitHub,
        };

        Kind kind = Kind::accounts;
        std::optional<PlexumStatus::Server> server;
        QString target;
        bool needsURL = false;

        static Action connectPlexum(PlexumStatus::Server server);
        static Action enablePlugin(QString id, bool needsURL);
        static Action disablePlugin(QString id);
        static Action disconnect(QString name);
        // One of the kinds without a payload.
        static Action plain(Kind kind);

        // Whether it removes something, and so asks first.
        bool isRemoval() const;

        bool operator==(const Action &) const = default;
    };

    // A button with its title and action, or a sentence telling the user what to do instead.
    struct Way
    {
        enum class Kind { button, steps };

        Kind kind = Kind::steps;
        QString text;
        Action action; // buttons only

        static Way button(QString title, Action action);
        static Way steps(QString text);
        bool isButton() const { return kind == Kind::button; }

        bool operator==(const Way &) const = default;
    };

    QString id;
    QString name;
    QString about;
    QString place; // where the connection lives
    QString how; // how it is connected, or why not
    State state = State::available;
    std::optional<Way> way;
    std::optional<Way> also;
    std::optional<Way> more;
    QString symbol; // shown when there is no brand
    std::optional<QString> brand; // the image "Brands/<brand>"
    bool soon = false; // announced, not connectable yet

    // The row's hover help.
    QString detail() const;
    // The button ways among `way`, `also` and `more`, in that order.
    QList<Way> buttons() const;
    // The button shown in the row itself: the first button, except on a connected row.
    std::optional<Way> inlineButton() const;
    // The buttons of the row's menu: all of them but those titled like the inline one.
    QList<Way> menuButtons() const;
    // The action of the first button that removes something.
    std::optional<Action> removal() const;

    bool operator==(const Connector &) const = default;
};

namespace Connectors {

// What the page loads from the runner; the empty value is where it starts.
struct Lists
{
    std::optional<QList<RunnerPlugin>> plugins;
    std::optional<QList<ConnectedApp>> connections;
    std::optional<GitHubLogin> gitHub;
    std::optional<PlexumStatus> plexum;
    QStringList problems; // sentences for the user, in the order of the calls

    bool operator==(const Lists &) const = default;
};

// The runner-side facts the rows are made from, while the runner's stream is live.
struct RunnerState
{
    QString name; // the runner's place name
    bool local = false;
    QList<AccountState> accounts;
    std::optional<QString> github; // "app" when the runner uses the GitHub app
    std::optional<QString> checks; // "ok", "missing permission", "no app"
    std::optional<GitHubLogin> gitHubLogin;
    std::optional<QList<RunnerPlugin>> plugins;
    std::optional<QList<ConnectedApp>> connections;
    std::optional<PlexumStatus> plexum; // the feed's, which the runner's events keep current

    bool operator==(const RunnerState &) const = default;
};

struct Group
{
    QString title;
    QList<Connector> items;

    bool operator==(const Group &) const = default;
};

// Asks the runner for its plug-ins, connections, GitHub login and Plexum status, one after
// another; a failure leaves its field none and, but for GitHub's, adds a problem sentence
// naming `place`. Never throws.
QCoro::Task<Lists> load(Runner runner, QString place);

// Every row in its fixed order; without a state, placeholders for the runner-side rows.
QList<Connector> list(const std::optional<RunnerState> &state);
// All rows with `everything`, else only GitHub and Plexum.
QList<Connector> visible(const QList<Connector> &rows, bool everything);
// Whether every blank-separated word of `query` occurs in the row's name and about, ignoring
// case and accents.
bool matches(const Connector &row, const QString &query);
// The matching rows as "Connected" then "Available", each left out when empty.
QList<Group> groups(const QList<Connector> &rows, const QString &query);
// What the page says while the runner's stream is not live; none once it is.
std::optional<QString> waitingText(const QString &place, const RunnerConnection &connection);
// Whether a typed MCP address may go into a plug-in's config: https, a host, and no user name
// or password, which would otherwise travel into the runner's config in plain text.
bool isSecureURL(const QString &text);

// The row makers and texts of `list`.
Connector plexumRow(const PlexumStatus &status, const QString &place, bool local);
Connector pluginRow(const RunnerPlugin &plugin, const QString &place);
Connector gitHubRow(const GitHubLogin &login, const QString &place);
Connector gitHubAppRow(const QString &github, const std::optional<QString> &checks, const QString &place);
Connector connectionRow(const ConnectedApp &app, const QString &place);
QString kindsText(const QList<QString> &kinds);

} // namespace Connectors

} // namespace talvo
