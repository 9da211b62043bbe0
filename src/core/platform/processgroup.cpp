#include "core/platform/processgroup.h"

#include "core/platform/error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace talvo {

namespace {

using Clock = std::chrono::steady_clock;

// How long the output pipes may stay open after the child has exited and its group was
// killed: only a process that left the group can still hold them, and it must not keep
// the run waiting.
constexpr std::chrono::milliseconds drainAfterExit{1000};

// Bytes read from one pipe per wake-up, so that a chatty child cannot starve the loop.
constexpr qsizetype readBudget = 1 << 20;

std::atomic<quint64> g_nextSerial{1};

struct PendingKill
{
    Clock::time_point due;
    quint64 serial = 0;
};

// Forced kills still to be sent, by target. Its lock is never taken while a group's is
// wanted, only the other way round (stop holds its group's lock while it terminates).
std::mutex g_pendingMutex;
std::unordered_map<qint32, PendingKill> g_pendingKills;

// Delayed kills are timers on the application's thread.
QObject *killClock()
{
    static QObject *clock = [] {
        auto *object = new QObject;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return clock;
}

void sendDueKill(qint32 target, quint64 serial)
{
    {
        std::lock_guard lock(g_pendingMutex);
        const auto found = g_pendingKills.find(target);
        // Another serial means the number now belongs to another group with its own timer.
        if (found == g_pendingKills.end() || found->second.serial != serial)
            return;
        g_pendingKills.erase(found);
    }
    ::kill(target, SIGKILL);
}

void terminateTarget(qint32 target, std::chrono::milliseconds grace, quint64 serial)
{
    const Clock::time_point due = Clock::now() + grace;
    {
        std::lock_guard lock(g_pendingMutex);
        g_pendingKills[target] = PendingKill{due, serial};
    }
    ::kill(target, SIGTERM);
    QObject *clock = killClock();
    QMetaObject::invokeMethod(clock, [clock, target, serial, due] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), Qt::PreciseTimer, clock,
                           [target, serial] { sendDueKill(target, serial); });
    });
}

// Once the child is reaped its number may be handed out again: nothing may be sent to it.
void dropPendingKill(qint32 target)
{
    std::lock_guard lock(g_pendingMutex);
    g_pendingKills.erase(target);
}

// Every launched group, for the stop at quit; expired entries are pruned as they are met.
std::mutex g_liveMutex;
std::vector<std::weak_ptr<ProcessGroup>> g_live;

void registerLive(const std::shared_ptr<ProcessGroup> &group)
{
    std::lock_guard lock(g_liveMutex);
    std::erase_if(g_live, [](const std::weak_ptr<ProcessGroup> &entry) { return entry.expired(); });
    g_live.push_back(group);
}

// Writes without letting a closed pipe kill the application with SIGPIPE, whatever the
// process's disposition of that signal is.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeOnly;
    sigset_t previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);

    ssize_t written = 0;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    const int saved = errno;
    if (written < 0 && saved == EPIPE && !wasPending) {
        const timespec zero = {};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) { }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return written;
}

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Descriptors made for one launch; those not handed over are closed on every way out.
struct LaunchDescriptors
{
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    ~LaunchDescriptors()
    {
        for (int *pair : {input, output, error}) {
            closeDescriptor(pair[0]);
            closeDescriptor(pair[1]);
        }
    }
};

QString launchFailure(const QString &program, int error)
{
    return QStringLiteral("Couldn\u2019t run \u201c%1\u201d (%2).")
        .arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(std::strerror(error)));
}

// Notifiers are retired from inside their own signal: disabled before their descriptor
// closes, deleted once the event loop is back.
void retireNotifier(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

std::shared_ptr<ProcessGroup> ProcessGroup::launch(const Command &command)
{
    Q_ASSERT(QCoreApplication::instance());
    if (!command.workingDirectory.isEmpty() && !QFileInfo(command.workingDirectory).isDir())
        throw Error(QStringLiteral("Couldn\u2019t run \u201c%1\u201d: the folder \u201c%2\u201d doesn\u2019t exist.")
                        .arg(QFileInfo(command.program).fileName(), command.workingDirectory));

    LaunchDescriptors fds;
    if (::pipe2(fds.output, O_CLOEXEC) != 0 || ::pipe2(fds.error, O_CLOEXEC) != 0)
        throw Error(launchFailure(command.program, errno));
    if (command.pipesInput) {
        if (::pipe2(fds.input, O_CLOEXEC) != 0)
            throw Error(launchFailure(command.program, errno));
    } else {
        fds.input[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fds.input[0] < 0)
            throw Error(launchFailure(command.program, errno));
    }

    const QByteArray path = command.program.toUtf8();
    const QByteArray directory = command.workingDirectory.toUtf8();
    QByteArrayList argumentBytes{path};
    for (const QString &argument : command.arguments)
        argumentBytes.append(argument.toUtf8());
    QByteArrayList environmentBytes;
    for (const QString &entry : command.environment)
        environmentBytes.append(entry.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds.input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds.output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, command.sharesOutput ? fds.output[1] : fds.error[1], STDERR_FILENO);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    // Descriptors of ours that lack close-on-exec must not keep other children's pipes open.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // A session of its own makes the child the leader of a new process group and leaves it
    // without a controlling terminal, so nothing it runs can stop on or prompt through one.
    // It starts with no blocked signals and every signal at its default, whatever the
    // launching thread blocks or the application ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw Error(launchFailure(command.program, spawned));

    // The child stays unreaped until we reap it, so its number cannot go to anyone else
    // before the descriptor below refers to it.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int failure = errno;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        throw Error(launchFailure(command.program, failure));
    }

    std::shared_ptr<ProcessGroup> group(new ProcessGroup, [](ProcessGroup *object) { object->deleteLater(); });
    group->m_serial = g_nextSerial.fetch_add(1);
    const pid_t pgid = ::getpgid(pid);
    {
        std::lock_guard lock(group->m_mutex);
        group->m_target = (pgid == pid || (pgid < 0 && errno == ESRCH)) ? -pid : pid;
    }
    closeDescriptor(fds.input[0]);
    closeDescriptor(fds.output[1]);
    closeDescriptor(fds.error[1]);
    group->setUp(pid, pidfd, std::exchange(fds.input[1], -1), std::exchange(fds.output[0], -1),
                 std::exchange(fds.error[0], -1));
    group->m_self = group;
    registerLive(group);
    return group;
}

void ProcessGroup::setUp(qint64 pid, int pidfd, int input, int output, int error)
{
    m_pid = pid;
    m_pidfd = pidfd;
    m_input = input;
    m_output = output;
    m_error = error;

    m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
    connect(m_exitNotifier, &QSocketNotifier::activated, this, &ProcessGroup::onExitReadable);
    setNonBlocking(m_output);
    m_outputNotifier = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this,
            [this] { onPipeReadable(m_output, m_outputNotifier, true); });
    setNonBlocking(m_error);
    m_errorNotifier = new QSocketNotifier(m_error, QSocketNotifier::Read, this);
    connect(m_errorNotifier, &QSocketNotifier::activated, this,
            [this] { onPipeReadable(m_error, m_errorNotifier, false); });
    if (m_input >= 0) {
        setNonBlocking(m_input);
        m_inputNotifier = new QSocketNotifier(m_input, QSocketNotifier::Write, this);
        m_inputNotifier->setEnabled(false);
        connect(m_inputNotifier, &QSocketNotifier::activated, this, &ProcessGroup::onInputWritable);
    }
}

ProcessGroup::~ProcessGroup()
{
    // Only an unfinished group still has notifiers: drop them before their descriptors.
    for (QSocketNotifier *notifier : {m_exitNotifier, m_inputNotifier, m_outputNotifier, m_errorNotifier})
        delete notifier;
    closeDescriptor(m_input);
    closeDescriptor(m_output);
    closeDescriptor(m_error);
    closeDescriptor(m_pidfd);
}

void ProcessGroup::stopEveryLiveGroup(std::chrono::milliseconds grace)
{
    std::vector<std::shared_ptr<ProcessGroup>> running;
    {
        std::lock_guard lock(g_liveMutex);
        for (const std::weak_ptr<ProcessGroup> &entry : g_live) {
            if (std::shared_ptr<ProcessGroup> group = entry.lock(); group && !group->m_reaped && group->m_pidfd >= 0)
                running.push_back(std::move(group));
        }
        g_live.clear();
    }
    for (const auto &group : running)
        group->stop(grace);

    // Waits on the children's exit descriptors; each exit is handled as the event loop
    // would have (leftovers killed, child reaped).
    const auto waitFor = [&running](Clock::time_point deadline) {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<ProcessGroup *> owners;
            for (const auto &group : running) {
                if (!group->m_reaped && group->m_pidfd >= 0) {
                    fds.push_back(pollfd{group->m_pidfd, POLLIN, 0});
                    owners.push_back(group.get());
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (fds.empty() || left.count() <= 0)
                return;
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR)
                return;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents != 0)
                    owners[i]->onExitReadable();
            }
        }
    };
    waitFor(Clock::now() + grace);
    for (const auto &group : running) {
        // Unreaped, the child still pins its number: the kill cannot reach a stranger.
        if (!group->m_reaped)
            if (const std::optional<qint32> target = group->target())
                ::kill(*target, SIGKILL);
    }
    waitFor(Clock::now() + std::chrono::seconds(1));
}

void ProcessGroup::terminate(qint32 target, std::chrono::milliseconds grace) { terminateTarget(target, grace, 0); }

bool ProcessGroup::isKillPending(qint32 target)
{
    std::lock_guard lock(g_pendingMutex);
    return g_pendingKills.count(target) != 0;
}

void ProcessGroup::stop(std::chrono::milliseconds grace)
{
    // The lock stays held while signalling (against the usual rule) so that the exit
    // handling cannot reap the child between our check and our signal: the target is
    // still this child's when the SIGTERM goes and when the forced kill is recorded.
    std::lock_guard lock(m_mutex);
    if (m_ending || m_exited || !m_target)
        return;
    m_ending = true;
    terminateTarget(*m_target, grace, m_serial);
}

std::optional<qint32> ProcessGroup::target() const
{
    std::lock_guard lock(m_mutex);
    return m_target;
}

bool ProcessGroup::hasExited() const
{
    std::lock_guard lock(m_mutex);
    return m_exited;
}

bool ProcessGroup::isEnding() const
{
    std::lock_guard lock(m_mutex);
    return m_ending;
}

void ProcessGroup::onExitReadable()
{
    siginfo_t info = {};
    int peeked = 0;
    do {
        peeked = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (peeked < 0 && errno == EINTR);
    if (peeked == 0 && info.si_pid == 0)
        return; // not yet

    // Left unreaped by the peek, the child still holds its number and its group's.
    const bool pinned = peeked == 0;
    if (pinned) {
        m_termination.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
        m_termination.status = info.si_status;
    } else {
        m_termination = Termination{-1, false}; // reaped behind our back: nothing is known
    }

    qint32 target = 0;
    {
        std::lock_guard lock(m_mutex);
        m_exited = true;
        target = m_target.value_or(0);
    }
    // One SIGKILL reaches every member at once, and the kernel refuses forks to a process
    // with a pending SIGKILL, so nothing of the group survives it.
    if (pinned && target < 0)
        ::kill(target, SIGKILL);
    if (pinned) {
        while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG) < 0 && errno == EINTR) { }
    }
    m_reaped = true;
    dropPendingKill(target);

    retireNotifier(m_exitNotifier);
    closeDescriptor(m_pidfd);

    Q_EMIT exited();
    if (m_output >= 0 || m_error >= 0) {
        m_drainTimer = new QTimer(this);
        m_drainTimer->setSingleShot(true);
        connect(m_drainTimer, &QTimer::timeout, this, &ProcessGroup::giveUpOnPipes);
        m_drainTimer->start(drainAfterExit);
    }
    finishIfDone();
}

void ProcessGroup::onPipeReadable(int &fd, QSocketNotifier *&notifier, bool isOutput)
{
    QByteArray chunk;
    char buffer[65536];
    bool ended = false;
    while (fd >= 0 && chunk.size() < readBudget) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            chunk.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        ended = !(count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    if (ended)
        closePipe(fd, notifier);
    if (!chunk.isEmpty()) {
        if (isOutput)
            Q_EMIT outputRead(chunk);
        else
            Q_EMIT errorRead(chunk);
    }
    if (ended)
        finishIfDone();
}

void ProcessGroup::closePipe(int &fd, QSocketNotifier *&notifier)
{
    retireNotifier(notifier);
    closeDescriptor(fd);
}

void ProcessGroup::giveUpOnPipes()
{
    if (m_output >= 0)
        onPipeReadable(m_output, m_outputNotifier, true);
    if (m_error >= 0)
        onPipeReadable(m_error, m_errorNotifier, false);
    closePipe(m_output, m_outputNotifier);
    closePipe(m_error, m_errorNotifier);
    finishIfDone();
}

void ProcessGroup::writeInput(const QByteArray &bytes)
{
    if (m_input < 0 || m_inputClosing || bytes.isEmpty())
        return;
    m_pendingInput.append(bytes);
    m_inputNotifier->setEnabled(true);
}

void ProcessGroup::closeInput()
{
    m_inputClosing = true;
    if (m_pendingInput.isEmpty())
        closeInputNow();
}

void ProcessGroup::onInputWritable()
{
    while (!m_pendingInput.isEmpty()) {
        const ssize_t written =
            writeWithoutSigpipe(m_input, m_pendingInput.constData(), static_cast<size_t>(m_pendingInput.size()));
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            m_pendingInput.clear(); // the child stopped reading
            closeInputNow();
            return;
        }
        m_pendingInput.remove(0, written);
    }
    m_inputNotifier->setEnabled(false);
    if (m_inputClosing)
        closeInputNow();
}

void ProcessGroup::closeInputNow()
{
    m_pendingInput.clear();
    closePipe(m_input, m_inputNotifier);
}

void ProcessGroup::finishIfDone()
{
    if (m_finished || !m_reaped || m_output >= 0 || m_error >= 0)
        return;
    m_finished = true;
    if (m_drainTimer)
        m_drainTimer->stop();
    closeInputNow();
    Q_EMIT finished();
    m_self.reset(); // may hand the object to deleteLater; nothing below touches it
}

QCoro::Task<> ProcessGroup::waitForFinished()
{
    if (!m_finished)
        co_await qCoro(this, &ProcessGroup::finished);
}

} // namespace talvo
