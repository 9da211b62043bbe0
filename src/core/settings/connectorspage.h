#pragma once

// The connectors page: the lists it loads from the runner (when it shows and whenever the
// connection or the runner changes; a load overtaken by a later one is dropped), the rows made
// from them and the feed, the search, the removal waiting for confirmation, the problem
// sentence under each row and the count of actions under way, which keeps the row buttons
// disabled until every one has ended. The Plexum and GitHub sign-ins run on this state
// through SignInPage; what they start from a row is handed to them through `SignIns`.

#include "core/settings/connectors.h"
#include "core/settings/keyedloader.h"
#include "core/settings/signinpage.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class RunnerSource;
class Settings;

class ConnectorsPage
    : public QObject
    , public SignInPage
{
    Q_OBJECT
public:
    struct Parts
    {
        const RunnerSource &source;
        const FeedStore &store;
        Settings &settings; // "showEverything"
        std::function<QString()> placeName;
        // Writes the feed's Plexum status while the runner of `askedAt` is still followed.
        std::function<void(PlexumStatus status, qint64 askedAt)> setPlexum;
        // Removes an app connection with this computer's signed approval.
        std::function<QCoro::Task<>(QString connection, Runner runner)> disconnect;
        // Shows the accounts page.
        std::function<void()> openAccounts;
    };

    // What the sign-ins do for a row's button; a hook not set does nothing.
    struct SignIns
    {
        std::function<void(PlexumStatus::Server server, QString key)> connectPlexum;
        std::function<void(QString plugin)> askPluginAddress;
        std::function<void()> askOtherPlexum;
        std::function<void(Runner runner, QString key)> reopenPlexum;
        std::function<void(Runner runner, QString key)> cancelPlexum;
        std::function<void(Runner runner, QString key)> signInGitHub;
    };

    static constexpr auto everythingKey = "showEverything";

    explicit ConnectorsPage(Parts parts, QObject *parent = nullptr);

    void setSignIns(SignIns signIns) { m_signIns = std::move(signIns); }

    // Loads while shown.
    void setShown(bool shown) { m_loader.setShown(shown); }

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool everything() const;
    const Connectors::Lists &lists() const { return m_lists; }

    // The runner-side facts, only while a runner is set and its stream is live.
    std::optional<Connectors::RunnerState> runnerState() const;
    // The rows the page shows, before the search.
    QList<Connector> rows() const;
    // The rows the search leaves, grouped.
    QList<Connectors::Group> groups() const;
    // What the header says while a runner is set but its stream is not live.
    std::optional<QString> waitingText() const;

    bool isBusy() const { return m_actions > 0; }
    const QMap<QString, QString> &problems() const { return m_problems; }
    std::optional<QString> problem(const QString &key) const;

    // Carries out a row's button for the row `connector`.
    void perform(const Connector::Action &action, const Connector &connector);

    // The connector whose removal waits for the user's word; closing the question clears it.
    const std::optional<Connector> &confirming() const { return m_confirming; }
    void setConfirming(std::optional<Connector> connector);
    // What the question says of removing `connector`; none without a removal action.
    std::optional<QString> removalMessage(const Connector &connector) const;
    // The user said yes.
    void confirmRemoval(const Connector &connector);

    // SignInPage
    void beginAction() override;
    void endAction() override;
    void setProblem(const QString &key, std::optional<QString> sentence) override;
    std::optional<Runner> runner() const override;
    bool isLocal() const override;
    QString placeName() const override;
    qint64 runnerChanges() const override;
    std::optional<PlexumStatus> plexum() const override;
    void setPlexum(PlexumStatus status, qint64 askedAt) override;
    QCoro::Task<> setPlugin(Runner runner, QString plugin, bool enabled, std::optional<QMap<QString, QString>> config,
                            QString key) override;
    void setGitHubLogin(std::optional<GitHubLogin> login) override;

    // The two removals, their outcome under the row `key`.
    QCoro::Task<> removeConnection(Runner runner, QString name, QString key);
    QCoro::Task<> disconnectPlexum(Runner runner, QString key);

Q_SIGNALS:
    // The rows, the header or the problems changed.
    void changed();
    void busyChanged();
    void confirmingChanged();

private:
    // Loads the lists from `runner`; they land only while this is the latest load and the
    // runner the same.
    QCoro::Task<> loadLists(Runner runner);
    void dropLists();
    QString connectionKey() const;

    Parts m_parts;
    SignIns m_signIns;
    KeyedLoader m_loader;
    QString m_query;
    Connectors::Lists m_lists;
    quint64 m_generation = 0; // of the latest load, or of the emptying that overtook it
    QMap<QString, QString> m_problems;
    std::optional<Connector> m_confirming;
    int m_actions = 0;
};

} // namespace talvo
