#pragma once

#include "core/platform/cancellation.h"
#include "core/platform/shell.h"
#include "core/platform/turnqueue.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace talvo::Publish {

// The turns of git fetches, one repository (its common git directory) at a time, oldest
// first. A wait can be cancelled; the cancelled caller leaves the queue.
class Fetches
{
public:
    static Fetches &shared();

    QCoro::Task<> take(QString key, CancellationToken cancel = {});
    void give(const QString &key);

    bool isTaken(const QString &key) const { return m_turns.isTaken(key); }
    qsizetype waiting(const QString &key) const { return m_turns.waiting(key); }

private:
    TurnQueue m_turns;
};

// What a fetch waits with between tries; tests hand in their own.
struct Pacing
{
    std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)> sleep;
    std::function<int()> randomMilliseconds; // 0 to 1000
    Fetches *fetches = nullptr; // none: the shared turns

    static Pacing standard();
};

// The texts in git's error output that say a fetch lost a race on a reference lock.
bool isRefLockFailure(const QString &err);

// Runs `body` (one git command) in its repository's turn, and again, after a wait of one
// to two seconds, up to three more times while it fails on a reference lock. Gives the last
// output; passes on a failure of the body or a cancelled wait, giving the turn back first.
QCoro::Task<Shell::Output> serializedFetch(QString folder, std::function<QCoro::Task<Shell::Output>()> body,
                                           CancellationToken cancel = {}, Pacing pacing = Pacing::standard());

// "git -C <folder> -c gc.auto=0 fetch <extra>" in its turn, as the user, without prompts.
// Throws "git fetch: <git's last error line>" (or "exit <status>") when git fails, and a
// sentence when an extra argument other than "--quiet" begins with "-".
QCoro::Task<> fetch(QStringList extra, QString folder, CancellationToken cancel = {},
                    Pacing pacing = Pacing::standard());

} // namespace talvo::Publish
