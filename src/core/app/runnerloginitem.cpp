/*
 * Manages the systemd user unit that runs talvid. Changes are kept from overlapping by a busy
 * flag; they drive systemctl, and refresh() then reads the outcome back into the status. At
 * launch, checkAtLaunch() starts one launchCheck(), whose supervise() may register the unit,
 * register it again or have it restarted. The item may be destroyed during an await, so coroutines
 * check a QPointer or the lifetime token before they touch members again.
 */
#include "core/app/runnerloginitem.h"

#include "core/app/unitfile.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/keychaintoken.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/processinfo.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/usersystemd.h"
#include "core/runner/httptransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace talvo {

// Three units can lie side by side: Talvo's own, the older one that unregisterOlderRunner() turns
// off, and install.sh's, whose file in the unit folder decides m_byScript.
const QString RunnerLoginItem::unitName = QStringLiteral("com.brindle.talvo.talvid.service");
const QString RunnerLoginItem::olderUnitName = QStringLiteral("com.brindle.talvo.runner.service");
const QString RunnerLoginItem::scriptUnitName = QStringLiteral("com.brindle.talvid.service");
const QString RunnerLoginItem::notInstalledSentence = QStringLiteral(
    "Talvo is running from a temporary or removable folder, so its engine can\u2019t start and updates can\u2019t "
    "install. Quit Talvo, install it, and open it from there.");

namespace {

const Logger &log() { return Logger::runner(); }

const QString noTalvidSentence = QStringLiteral(
    "Talvo can\u2019t find its engine, talvid, beside it or on the search path. Install talvid and try again.");

// A runner that never answers takes talvidIsAlive() up to about 9 seconds: five tries of 1 second
// with four gaps of 1 second.
constexpr int probeTries = 5;
constexpr std::chrono::seconds probeTimeout{1};
constexpr std::chrono::seconds probeGap{1};

// These are words printed by systemctl is-enabled. The "-runtime" forms hold until the next boot
// and count the same here.
bool isEnabledWord(const QString &word)
{
    return word == QLatin1String("enabled") || word == QLatin1String("enabled-runtime")
        || word == QLatin1String("linked") || word == QLatin1String("linked-runtime");
}

bool isMaskedWord(const QString &word)
{
    return word == QLatin1String("masked") || word == QLatin1String("masked-runtime");
}

} // namespace

RunnerLoginItem::BusyScope::BusyScope(RunnerLoginItem *item)
    : m_item(item)
{
    item->setBusy(true);
}

// Runs on each way out of the coroutine that holds the scope, exceptions included; the item may be
// gone by then.
RunnerLoginItem::BusyScope::~BusyScope()
{
    if (m_item)
        m_item->setBusy(false);
}

RunnerLoginItem::Setup RunnerLoginItem::standardSetup()
{
    Setup setup;
    setup.unitFolder = userUnitFolder();
    setup.home = QDir::homePath();
    setup.program = QCoreApplication::applicationFilePath();
    setup.tokenFolder = runnerFolder();
    setup.configFile = appSupportFolder() + QStringLiteral("/talvid/config.json");
    setup.localURL = localRunnerURL();
    setup.findTalvid = []() -> std::optional<QString> {
        // A talvid beside Talvo wins over one on the search path, so the search runs only when
        // there is no executable file there.
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/talvid");
        const QFileInfo info(beside);
        if (info.isFile() && info.isExecutable())
            return beside;
        const QString found = QStandardPaths::findExecutable(QStringLiteral("talvid"));
        return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
    };
    setup.sleep = sleepFor;
    setup.keyringRead = readKeychainToken;
    setup.programOf = processProgram;
    setup.startTimeOf = processStartTime;
    setup.changeTimeOf = changeTime;
    setup.settings = &Settings::shared();
    return setup;
}

RunnerLoginItem &RunnerLoginItem::shared()
{
    // Created on the first call and never deleted, so its destructor doesn't run at exit.
    static RunnerLoginItem *item = new RunnerLoginItem(standardSetup());
    return *item;
}

RunnerLoginItem::RunnerLoginItem(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    // The file alone tells this, so it is known before systemd is first asked; refresh() reads it
    // again.
    m_byScript = QFileInfo::exists(scriptUnitFile());
}

// Coroutines that wait on a probe or a sleep hold copies of this token and learn from it that the
// item is gone.
RunnerLoginItem::~RunnerLoginItem() { m_lifetime.cancel(); }

QString RunnerLoginItem::unitFile() const { return m_setup.unitFolder + QLatin1Char('/') + unitName; }

QString RunnerLoginItem::scriptUnitFile() const { return m_setup.unitFolder + QLatin1Char('/') + scriptUnitName; }

bool RunnerLoginItem::installedHere() const { return isInstalled(m_setup.program); }

void RunnerLoginItem::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void RunnerLoginItem::setProblem(std::optional<QString> problem)
{
    // Cleared even when the sentence stays the same: the newest caller decides whether
    // runnerAnswered() may remove it.
    m_startProblem = false;
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void RunnerLoginItem::setStartProblem(QString problem)
{
    // In this order, since setProblem() clears the mark. With the mark set, the sentence goes as
    // soon as the runner answers.
    setProblem(std::move(problem));
    m_startProblem = true;
}

void RunnerLoginItem::runnerAnswered()
{
    if (m_startProblem)
        setProblem(std::nullopt);
}

void RunnerLoginItem::setByScript(bool byScript)
{
    if (m_byScript == byScript)
        return;
    m_byScript = byScript;
    Q_EMIT byScriptChanged();
}

void RunnerLoginItem::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

// Reports the flag but doesn't take it; the caller does so with a BusyScope right after, with no
// await between the two.
bool RunnerLoginItem::refusedWhileBusy(const QString &change) const
{
    if (m_busy)
        log().log(u"notice", change + QStringLiteral(" refused: another change runs"));
    return m_busy;
}

QString RunnerLoginItem::statusText() const
{
    // An install by install.sh comes first and hides the status of Talvo's own unit, whatever that
    // is.
    if (m_byScript)
        return QStringLiteral("Installed with install.sh");
    switch (m_status) {
    case Status::enabled:
        return QStringLiteral("Runs at login");
    case Status::requiresApproval:
        return QStringLiteral("Blocked: its user service is masked");
    case Status::notFound:
        return QStringLiteral("Not in this build of Talvo");
    case Status::notRegistered:
        break;
    }
    return QStringLiteral("Off");
}

// Without a talvid the status is notFound and systemd isn't asked. Otherwise the word from
// is-enabled decides, and a missing manager or a word outside both lists counts as not registered.
// The caller needs no busy flag.
QCoro::Task<> RunnerLoginItem::refresh()
{
    QPointer<RunnerLoginItem> self(this);
    Status status = Status::notFound;
    if (m_setup.findTalvid()) {
        const SystemctlAnswer answer = co_await systemctl(QStringLiteral("is-enabled"), unitName);
        if (!self)
            co_return;
        if (answer.noManager) {
            // A sharper sentence from the operation that failed stays.
            if (!m_problem)
                setProblem(answer.failure());
            status = Status::notRegistered;
        } else if (isEnabledWord(answer.out)) {
            status = Status::enabled;
        } else if (isMaskedWord(answer.out)) {
            status = Status::requiresApproval;
        } else {
            status = Status::notRegistered;
        }
    }
    setStatus(status);
    setByScript(QFileInfo::exists(scriptUnitFile()));
}

QCoro::Task<> RunnerLoginItem::registerRunner()
{
    if (refusedWhileBusy(QStringLiteral("registering talvid's user service")))
        co_return;
    BusyScope busy(this);
    co_await doRegister();
}

// Expects the caller to hold the busy flag. It writes nothing when install.sh's unit is there,
// when Talvo runs from a passing folder, when the unit is masked or when no talvid is found. Past
// those checks it writes the unit, runs the systemctl steps up to the first failure and reads the
// status back.
QCoro::Task<> RunnerLoginItem::doRegister()
{
    QPointer<RunnerLoginItem> self(this);
    co_await refresh();
    if (!self || m_byScript)
        co_return;
    if (!installedHere()) {
        setProblem(notInstalledSentence);
        co_return;
    }
    // A masked unit is the user's own block: writing ours over it would lift it.
    if (m_status == Status::requiresApproval)
        co_return;
    const std::optional<QString> talvid = m_setup.findTalvid();
    if (!talvid) {
        // A runner that answers here is the engine this computer has: asking to install one
        // would be false. Only a lookup that finds neither the program nor a runner says so.
        const bool answers = co_await acceptsConnection(m_setup.localURL, probeTimeout, m_lifetime);
        if (self && !answers && !m_lifetime.isCancelled())
            setStartProblem(noTalvidSentence);
        co_return;
    }
    // Comes before the new unit is started, so that an older runner that can be turned off doesn't
    // run beside it. A failure there is logged and doesn't end the registration.
    co_await unregisterOlderRunner();
    if (!self)
        co_return;

    std::optional<QString> failure;
    try {
        // mkpath also succeeds when the folder exists already, so a repeated registration passes.
        if (!QDir().mkpath(m_setup.unitFolder))
            throw Error(QStringLiteral("Couldn\u2019t make the folder %1.").arg(m_setup.unitFolder));
        writePrivateFileAtomically(runnerUnitText(*talvid), unitFile());
    } catch (const Error &error) {
        failure = error.sentence();
    }
    // The order matters: systemd must reread its files before it knows the new unit, and a unit
    // that hit its start limit must be reset before "enable --now" can start it.
    const QList<QStringList> steps = {
        {QStringLiteral("daemon-reload")},
        {QStringLiteral("reset-failed"), unitName},
        {QStringLiteral("enable"), QStringLiteral("--now"), unitName},
    };
    for (const QStringList &step : steps) {
        if (failure)
            break;
        const SystemctlAnswer answer = co_await systemctl(step);
        if (!self)
            co_return;
        // reset-failed refuses a unit that never failed; only a missing manager matters there.
        const bool tolerated = step.first() == QLatin1String("reset-failed") && !answer.noManager && !answer.timedOut;
        if (!answer.succeeded() && !tolerated)
            failure = answer.failure();
    }
    if (failure) {
        log().log(u"error", QStringLiteral("registering talvid's user service failed: ") + *failure);
        // Marked as a start problem, so it disappears if a runner answers after all.
        setStartProblem(*failure);
    } else {
        setProblem(std::nullopt);
    }
    // Runs after the problem is set: refresh() adds its own sentence about a missing manager only
    // when there is none yet.
    co_await refresh();
}

QCoro::Task<> RunnerLoginItem::unregisterRunner()
{
    if (refusedWhileBusy(QStringLiteral("removing talvid's user service")))
        co_return;
    BusyScope busy(this);
    co_await doUnregister();
}

// Disables and stops an enabled unit, then removes its file and reloads systemd. A failed disable
// keeps the file, so systemd still knows the unit and the removal can be tried again. Expects the
// caller to hold the busy flag.
QCoro::Task<> RunnerLoginItem::doUnregister()
{
    QPointer<RunnerLoginItem> self(this);
    co_await refresh();
    if (!self)
        co_return;
    std::optional<QString> failure;
    if (m_status == Status::enabled) {
        const SystemctlAnswer answer = co_await systemctl(QStringLiteral("disable"), QStringLiteral("--now"), unitName);
        if (!self)
            co_return;
        if (!answer.succeeded())
            failure = answer.failure();
    }
    const QFileInfo file(unitFile());
    // A link to /dev/null is the user's mask, not our unit.
    if (!failure && file.exists() && !file.isSymLink()) {
        QFile unit(file.filePath());
        if (unit.remove()) {
            const SystemctlAnswer reload = co_await systemctl(QStringLiteral("daemon-reload"));
            if (!self)
                co_return;
            if (!reload.succeeded())
                failure = reload.failure();
        } else {
            failure = QStringLiteral("Couldn\u2019t remove %1: %2").arg(file.filePath(), unit.errorString());
        }
    }
    if (failure)
        log().log(u"error", QStringLiteral("unregistering talvid's user service failed: ") + *failure);
    // Without a failure this clears the sentence left by an earlier operation.
    setProblem(failure);
    co_await refresh();
}

// A unit that doesn't exist gives no enabled word, so the usual cost is one query. Nothing of the
// item is touched after an await, so there is no QPointer here; callers check their own.
QCoro::Task<> RunnerLoginItem::unregisterOlderRunner()
{
    const SystemctlAnswer state = co_await systemctl(QStringLiteral("is-enabled"), olderUnitName);
    if (!isEnabledWord(state.out))
        co_return;
    const SystemctlAnswer answer =
        co_await systemctl(QStringLiteral("disable"), QStringLiteral("--now"), olderUnitName);
    if (answer.succeeded())
        log().log(u"notice", QStringLiteral("turned off the older runner's user service: talvid replaces it"));
    else
        log().log(u"error", QStringLiteral("turning off the older runner's user service failed: ") + answer.failure());
}

void RunnerLoginItem::checkAtLaunch(bool runnerOnThisMac)
{
    // Reads and sets the flag in one step, so a later call returns here, even while the first
    // check still runs.
    if (std::exchange(m_launchChecked, true))
        return;
    runDetached(launchCheck(runnerOnThisMac), log(), QStringLiteral("checking talvid's user service failed: "));
}

// The older unit is turned off wherever the runner is. refresh() must come before the decision
// below, which rests on m_status and m_byScript.
QCoro::Task<> RunnerLoginItem::launchCheck(bool runnerOnThisMac)
{
    QPointer<RunnerLoginItem> self(this);
    co_await unregisterOlderRunner();
    if (!self)
        co_return;
    co_await refresh();
    if (!self)
        co_return;
    // The program carries no signing identity here: both keys stay as they are.
    Settings &settings = m_setup.settings ? *m_setup.settings : Settings::shared();
    // Given no value, rememberChanged() writes nothing and returns false, so both flags are false
    // and supervise() adds no signing clause to its reason.
    const bool teamChanged = rememberChanged(std::nullopt, QStringLiteral("talvidSigningTeam"), settings);
    const bool kindChanged = rememberChanged(std::nullopt, QStringLiteral("talvidSigningKind"), settings);
    const bool installed = installedHere();
    if (runnerOnThisMac && !m_byScript && installed)
        co_await supervise(m_status, true, installed, teamChanged || kindChanged);
}

// A unit that isn't registered gets registered, and a masked one is left alone. With another
// status talvid is probed: if it isn't alive it is registered again, and if it is alive but stale
// it is restarted once idle. `status` is the value at the call, while m_byScript is read afresh
// after the awaits.
QCoro::Task<> RunnerLoginItem::supervise(Status status, bool runnerOnThisMac, bool installed, bool signingChanged)
{
    QPointer<RunnerLoginItem> self(this);
    if (status == Status::notRegistered || status == Status::requiresApproval) {
        if (runnerOnThisMac && !m_byScript && installed && status == Status::notRegistered)
            co_await registerRunner();
        co_return;
    }
    const bool alive = co_await talvidIsAlive();
    if (!self)
        co_return;
    bool stale = false;
    if (alive) {
        const std::optional<QString> shown = co_await showUnit(unitName);
        if (!self)
            co_return;
        stale = runsFromBeforeUpdate(shown);
    }
    // The probe took a while: the settings may have handed the runner to install.sh meanwhile.
    if (!(runnerOnThisMac && !m_byScript && installed))
        co_return;
    if (!alive) {
        // The port shown is 7777 when the URL names none.
        QString reason = QStringLiteral("talvid doesn't answer on %1:%2 and systemd doesn't run it")
                             .arg(m_setup.localURL.host())
                             .arg(m_setup.localURL.port(7777));
        if (signingChanged)
            reason += QStringLiteral(", and Talvo's signing team or kind of certificate changed since the last launch");
        co_await registerAgain(reason);
    } else if (stale) {
        co_await restartAfterUpdateWhenIdle();
    }
}

// One accepted connection settles it. After five tries without one, systemd is asked, and a unit
// that is loaded, active and running counts as alive too, so a talvid that is slow to listen isn't
// removed and registered again.
QCoro::Task<bool> RunnerLoginItem::talvidIsAlive()
{
    QPointer<RunnerLoginItem> self(this);
    // Copied before the first await, because afterwards the item and its members may be gone.
    const auto sleep = m_setup.sleep;
    const CancellationToken lifetime = m_lifetime;
    const QUrl url = m_setup.localURL;
    for (int attempt = 1; attempt <= probeTries; ++attempt) {
        // A connection taken is an answer; a request would be a page asked for without the
        // token, which the runner logs as refused.
        const bool answered = co_await acceptsConnection(url, probeTimeout, lifetime);
        // The destructor cancels this token, so getting past this check also means that the item
        // still exists, which showUnit() below relies on.
        if (lifetime.isCancelled())
            co_return false;
        if (answered)
            co_return true;
        if (attempt < probeTries) {
            co_await sleep(probeGap, lifetime);
            if (!self || lifetime.isCancelled())
                co_return false;
        }
    }
    const std::optional<QString> shown = co_await showUnit(unitName);
    if (!shown)
        co_return false;
    co_return unitValue(*shown, u"LoadState") == QLatin1String("loaded")
        && unitValue(*shown, u"ActiveState") == QLatin1String("active")
        && unitValue(*shown, u"SubState") == QLatin1String("running");
}

// Runs at most once for an item, so a talvid that stays silent isn't removed and registered over
// and over. The flag is set before the busy check, so a refusal uses up the attempt as well.
QCoro::Task<> RunnerLoginItem::registerAgain(QString reason)
{
    if (std::exchange(m_registeredAgain, true))
        co_return;
    if (refusedWhileBusy(QStringLiteral("registering talvid's user service again (") + reason + QLatin1Char(')')))
        co_return;
    log().log(u"notice", QStringLiteral("registering talvid's user service again: ") + reason);
    QPointer<RunnerLoginItem> self(this);
    // One scope spans both halves and keeps other changes out between them. The inner coroutines
    // are called directly because registerRunner() and unregisterRunner() would refuse while the
    // flag is set.
    BusyScope busy(this);
    co_await doUnregister();
    if (!self)
        co_return;
    co_await doRegister();
}

// Gives systemctl's "Key=value" lines, which callers pick apart with unitValue(), or nothing when
// the command failed. `unit` is taken by value so that the coroutine keeps its own copy across the
// await.
QCoro::Task<std::optional<QString>> RunnerLoginItem::showUnit(QString unit)
{
    const SystemctlAnswer answer = co_await systemctl(QStringLiteral("show"), QStringLiteral("-p"),
                                                      QStringLiteral("LoadState,ActiveState,SubState,MainPID"), unit);
    if (!answer.succeeded())
        co_return std::nullopt;
    co_return answer.out;
}

// Stores the value and tells whether it replaced a different one. With nothing stored, "A" gives
// false, since a first value is no change; "B" after that gives true, and "B" again gives false.
bool RunnerLoginItem::rememberChanged(const std::optional<QString> &value, const QString &key, Settings &settings)
{
    if (!value)
        return false;
    const QVariant old = settings.value(key);
    settings.setValue(key, *value);
    return old.isValid() && old.toString() != *value;
}

// Goes by the path alone. "/tmp/talvo" and "/media/stick/talvo" don't count as installed, while
// "/tmpfiles/talvo" does, because a folder matches only whole or followed by a slash.
bool RunnerLoginItem::isInstalled(const QString &program)
{
    const QString path = QDir::cleanPath(program);
    static const QStringList passing = {
        QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"), QStringLiteral("/media"),
        QStringLiteral("/run/media"), QStringLiteral("/mnt"),
    };
    for (const QString &folder : passing) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return false;
    }
    // An application image runs from a mount of its own, wherever the image lies.
    return !path.contains(QLatin1String("/.mount_"));
}

} // namespace talvo
