#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace talvo {

// One launched child process and the right to end it, with everything it spawned.
//
// The child leads a process group (and a session, so that it has no controlling
// terminal to prompt on). When it exits by itself, whatever it left behind in its group
// is killed; stop() asks the whole group to end with SIGTERM and forces it with SIGKILL
// after a grace period. The child is reaped only after the leftovers were signalled, so
// no signal ever goes to a process or group number that the system may have handed out
// again; for the same reason a forced kill still pending when the child is reaped is
// dropped.
//
// The pipes and the exit are watched on the event loop of the launching thread, which
// must run one. stop(), terminate() and the state getters may be called from any thread.
class ProcessGroup
    : public QObject
    , public std::enable_shared_from_this<ProcessGroup>
{
    Q_OBJECT
public:
    struct Command
    {
        QString program; // the executable's path, used as it stands
        QStringList arguments; // after the program's own name
        QStringList environment; // the child's whole environment, "NAME=value" each
        QString workingDirectory; // empty: the application's own
        bool pipesInput = false; // false: standard input is the null device
        bool sharesOutput = false; // standard error goes to the output pipe, in order
    };

    struct Termination
    {
        int status = 0; // the exit code, or the number of the signal that ended it
        bool bySignal = false;
        bool operator==(const Termination &) const = default;
    };

    static constexpr std::chrono::milliseconds stopGrace{3000};

    // Starts the command; throws talvo::Error when it cannot start. The group keeps
    // itself alive until it has finished, whoever else holds it.
    static std::shared_ptr<ProcessGroup> launch(const Command &command);

    // Sends SIGTERM to `target` (a process id, or a negated group id) now and SIGKILL
    // when `grace` has passed, unless a group that owns the target was reaped meanwhile.
    // A second call before the grace ends replaces the first's due time; the first
    // delayed kill to fall due sends the one SIGKILL.
    static void terminate(qint32 target, std::chrono::milliseconds grace);

    // Whether a forced kill for `target` is still due.
    static bool isKillPending(qint32 target);

    // Ends every group still running, from the thread that launched them, before the
    // application goes: SIGTERM to all at once, SIGKILL to what is left when `grace` has
    // passed, and each child reaped. Blocks for at most about `grace` and one more second.
    static void stopEveryLiveGroup(std::chrono::milliseconds grace = stopGrace);

    // Ends the group (see terminate) once; does nothing after the child has exited.
    void stop(std::chrono::milliseconds grace = stopGrace);

    qint64 processId() const { return m_pid; }
    std::optional<qint32> target() const;
    bool hasExited() const;
    bool isEnding() const;
    bool isFinished() const { return m_finished; }

    // How the child ended; meaningful once it has exited.
    Termination termination() const { return m_termination; }

    // Queues bytes for the child's standard input (launched with pipesInput), written as
    // the pipe takes them. A child that stops reading just drops the rest.
    void writeInput(const QByteArray &bytes);
    // Closes standard input once the queued bytes are written.
    void closeInput();

    // Suspends until finished() has been emitted (at once when it has).
    QCoro::Task<> waitForFinished();

    ~ProcessGroup() override;

Q_SIGNALS:
    void outputRead(const QByteArray &bytes);
    void errorRead(const QByteArray &bytes);
    // The child has exited and was reaped; its leftovers were killed.
    void exited();
    // The child has exited and both output pipes were read to their end (or given up
    // on, when something outside the group still held them after the exit).
    void finished();

private:
    ProcessGroup() = default;

    void setUp(qint64 pid, int pidfd, int input, int output, int error);
    void onExitReadable();
    void onPipeReadable(int &fd, QSocketNotifier *&notifier, bool isOutput);
    void onInputWritable();
    void closePipe(int &fd, QSocketNotifier *&notifier);
    void closeInputNow();
    void giveUpOnPipes();
    void finishIfDone();

    // Guarded by m_mutex; never held while signalling.
    mutable std::mutex m_mutex;
    std::optional<qint32> m_target;
    bool m_exited = false;
    bool m_ending = false;

    quint64 m_serial = 0; // tells this group's pending kill from a later one with a reused number
    qint64 m_pid = 0;
    int m_pidfd = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    QSocketNotifier *m_exitNotifier = nullptr;
    QSocketNotifier *m_inputNotifier = nullptr;
    QSocketNotifier *m_outputNotifier = nullptr;
    QSocketNotifier *m_errorNotifier = nullptr;
    QTimer *m_drainTimer = nullptr;
    QByteArray m_pendingInput;
    bool m_inputClosing = false;
    bool m_reaped = false;
    bool m_finished = false;
    Termination m_termination;
    std::shared_ptr<ProcessGroup> m_self; // held from launch until finished
};

} // namespace talvo
