#pragma once

// The runner page's state beyond the runner's user service and keep-awake: the stored
// choices it reads, the runner's status, the paired watches (loaded when the page shows and
// again when the connection or the runner changes; an answer of a runner left behind is
// dropped) with their removals, and this computer's publishing key.

#include "core/records/api/connections.h"
#include "core/records/api/status.h"
#include "core/settings/keyedloader.h"
#include "core/settings/runnertexts.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace talvo {

class FeedStore;
class MacDevice;
class RunnerSource;
class Settings;

class RunnerSettingsModel : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        const RunnerSource &source;
        const FeedStore &store;
        Settings &settings;
        const MacDevice *device = nullptr; // this computer as an approving device
        std::function<void()> registerThisMac; // with the runner followed now
        // Whether a keyring answers; the session bus's Secret Service unless given.
        std::function<QCoro::Task<bool>()> keyringAnswers;
        bool checksCapable = false; // this computer runs the runner's build checks
    };

    explicit RunnerSettingsModel(Parts parts, QObject *parent = nullptr);

    // The stored choices.
    bool everything() const;
    QString runnerURL() const;
    bool onThisMac() const;
    bool showsURL() const { return RunnerTexts::showsURL(everything(), runnerURL()); }
    // Stores the choice; whether it changed.
    bool setOnThisMac(bool on);
    // Stores an address once editing ends, unless it is refused.
    RunnerTexts::AddressCheck commitURL(const QString &typed);

    RunnerTexts::StatusValue status() const;
    // The runner's clean-up of job worktrees, when it reports one.
    const std::optional<RunnerStatus::Cleanup> &cleanup() const;
    bool showsRoutines() const;
    bool showsChecks() const;
    bool showsWatches() const { return everything(); }
    // Whether this computer runs the runner's merge checks and its build-and-test checks.
    bool mergeChecks() const;
    bool appleChecks() const;
    void setMergeChecks(bool on);
    void setAppleChecks(bool on);

    // Loads while shown.
    void setShown(bool shown);
    KeyedLoader &loader() { return m_loader; }

    const QList<PairedWatch> &watches() const { return m_watches; }
    const std::optional<QString> &watchProblem() const { return m_watchProblem; }
    // Whether a removal of `id` waits for the runner; a second one is not sent meanwhile.
    bool isRemoving(const QString &id) const { return m_removing.contains(id); }
    void removeWatch(const QString &id);

    QString publishingKeyValue() const;
    std::optional<QString> retryReason() const;
    void tryAgain();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> loadWatches(QPointer<RunnerSettingsModel> self, Runner runner, KeyedLoader::Ticket ticket);
    static QCoro::Task<> removing(QPointer<RunnerSettingsModel> self, Runner runner, QString id, KeyedLoader::Tag tag);
    static QCoro::Task<> askKeyring(QPointer<RunnerSettingsModel> self);
    QString connectionKey() const;

    Parts m_parts;
    KeyedLoader m_loader;
    QList<PairedWatch> m_watches;
    std::optional<QString> m_watchProblem;
    QSet<QString> m_removing;
    bool m_keyring = true; // until asked: no warning before there is reason for one
};

} // namespace talvo
