#pragma once

#include "core/platform/cancellation.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class Settings;

// Looks after the runner (talvid) as a systemd user service of this user: registers and
// removes Talvo's unit, says its state in words, removes the older runner's unit, checks
// once per launch that the runner really runs, restarts one that still runs a program from
// before an update, and adopts a runner that the install script set up as a unit of its
// own. Main thread. Every systemctl run waits without blocking the event loop.
class RunnerLoginItem : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        notRegistered,
        enabled,
        requiresApproval, // the user masked the unit: left alone
        notFound, // no talvid beside Talvo or on the search path
    };

    // The part of the runner's status answer that the idle wait reads.
    struct Busy
    {
        qint64 running = 0;
        bool operator==(const Busy &) const = default;
    };

    // Where the item looks and how it waits; tests point each at their own.
    struct Setup
    {
        QString unitFolder; // the user's unit folder
        QString home; // the user's home folder
        QString program; // the running Talvo program, for the install-place test
        QString tokenFolder; // the runner's folder with its "api-token"
        QString configFile; // the runner's "config.json"
        QUrl localURL; // the runner on this computer
        std::function<std::optional<QString>()> findTalvid;
        std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)> sleep;
        std::function<QCoro::Task<std::optional<QString>>(QString service)> keyringRead;
        std::function<std::optional<QString>(qint64 pid)> programOf;
        std::function<std::optional<QDateTime>(qint64 pid)> startTimeOf;
        std::function<std::optional<QDateTime>(const QString &path)> changeTimeOf;
        Settings *settings = nullptr;
    };

    // This user's folders, the program beside Talvo or on PATH, real sleeps and the keyring.
    static Setup standardSetup();
    // The one item of the running application, made on first use.
    static RunnerLoginItem &shared();

    explicit RunnerLoginItem(Setup setup, QObject *parent = nullptr);
    ~RunnerLoginItem() override;

    static const QString unitName; // Talvo's own runner
    static const QString olderUnitName; // the runner that talvid replaces
    static const QString scriptUnitName; // install.sh's runner
    // Why nothing can run from a temporary or removable folder.
    static const QString notInstalledSentence;

    Status status() const { return m_status; }
    const std::optional<QString> &problem() const { return m_problem; }
    bool byScript() const { return m_byScript; }
    // While a registration, removal or adoption runs; a second one is refused meanwhile.
    bool busy() const { return m_busy; }
    QString statusText() const;

    // Reads the unit's state and whether install.sh's unit exists.
    QCoro::Task<> refresh();
    // Writes and enables Talvo's unit and starts it, unless install.sh's unit runs the
    // runner or Talvo runs from a temporary folder.
    QCoro::Task<> registerRunner();
    // Stops, disables and removes Talvo's unit; a masked unit is left alone.
    QCoro::Task<> unregisterRunner();
    QCoro::Task<> unregisterOlderRunner();

    // The runner answered: a sentence that said it couldn't be found or started no longer
    // holds, and goes.
    void runnerAnswered();

    // The launch check: starts the supervision once, in the background.
    void checkAtLaunch(bool runnerOnThisMac);
    // The same, awaited (checkAtLaunch runs this).
    QCoro::Task<> launchCheck(bool runnerOnThisMac);
    QCoro::Task<> supervise(Status status, bool runnerOnThisMac, bool installed, bool signingChanged);
    // Whether the runner answers on its port within five tries, else whether systemd runs it.
    QCoro::Task<bool> talvidIsAlive();
    // Unregisters and registers again, once per item.
    QCoro::Task<> registerAgain(QString reason);
    // "show" of a unit, when systemctl answers it.
    QCoro::Task<std::optional<QString>> showUnit(QString unit);

    // Stores `value` under `key` and says whether it replaced a different value.
    static bool rememberChanged(const std::optional<QString> &value, const QString &key, Settings &settings);
    // Whether `program` lies where an installed application lives: not in a temporary,
    // removable or mounted-image folder.
    static bool isInstalled(const QString &program);

    // ---- Restart after an update ----
    bool runsFromBeforeUpdate(const std::optional<QString> &showOutput) const;
    static bool startedBeforeChange(const QDateTime &started, const QDateTime &changed);
    // Waits, at most 20 polls 30 s apart, until the runner runs no job, then restarts it.
    QCoro::Task<> restartAfterUpdateWhenIdle();
    QCoro::Task<> restartTalvid();

    // ---- Adopting install.sh's runner ----
    QCoro::Task<> adoptScriptAgent();
    // The sentence that asks the user to move a configuration named by "--config" first.
    static std::optional<QString> configMoveProblem(const QStringList &arguments, const QString &expected);
    // Takes install folders out of the runner's configuration.
    void removeScriptFolders(const QString &program);
    // The folder that a program in "<folder>/bin" was installed into, when it is safe to
    // treat as install.sh's own folder.
    static std::optional<QString> installFolder(const QString &program, const QString &home);
    // The configuration without "bundledPlugins" and "web" entries inside `root`; nothing
    // when neither points there.
    static std::optional<QJsonObject> droppingScriptFolders(const QJsonObject &config, const QString &root);

Q_SIGNALS:
    void statusChanged();
    void problemChanged();
    void byScriptChanged();
    void busyChanged();

private:
    // Marks the item busy for the life of one operation, if the item lives that long.
    class BusyScope
    {
    public:
        explicit BusyScope(RunnerLoginItem *item);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        QPointer<RunnerLoginItem> m_item;
    };

    void setStatus(Status status);
    void setProblem(std::optional<QString> problem);
    // A sentence about a runner that couldn't be found or started.
    void setStartProblem(QString problem);
    void setByScript(bool byScript);
    void setBusy(bool busy);
    // Whether another change runs, which refuses `change`; the refusal is logged.
    bool refusedWhileBusy(const QString &change) const;
    QString scriptUnitFile() const;
    QString unitFile() const;
    bool installedHere() const;

    QCoro::Task<> doRegister();
    QCoro::Task<> doUnregister();
    QCoro::Task<> doAdopt();
    QCoro::Task<bool> stopScriptRunner();
    QCoro::Task<std::optional<QString>> token();

    Setup m_setup;
    Status m_status = Status::notRegistered;
    std::optional<QString> m_problem;
    bool m_startProblem = false; // the problem says why the runner can't run
    bool m_byScript = false;
    bool m_busy = false;
    bool m_launchChecked = false;
    bool m_registeredAgain = false;
    CancellationToken m_lifetime;
};

} // namespace talvo
