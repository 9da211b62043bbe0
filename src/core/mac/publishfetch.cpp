/*
 * Runs git fetches so that those of one repository take turns, and repeats one that lost a race on
 * a reference lock. fetch checks its arguments and builds the command, then passes it as a
 * callable to serializedFetch, which finds the repository's key, waits for the turn, runs the
 * command and gives the turn back. Callers that share a Fetches object queue behind one another.
 */
#include "core/mac/publishfetch.h"

#include "core/platform/error.h"
#include "core/platform/gitenvironment.h"
#include "core/platform/sleep.h"

#include <QDir>
#include <QRandomGenerator>

namespace talvo::Publish {

namespace {

constexpr int retries = 3;
constexpr std::chrono::milliseconds retryBase{1000};
constexpr double fetchTimeout = 600;

const QStringList refLockTexts = {
    QStringLiteral("incorrect old value provided"),
    QStringLiteral("cannot lock ref"),
    QStringLiteral("unable to update local ref"),
};

// The key of a repository: its common git directory, shared by all its worktrees.
QCoro::Task<QString> keyOf(QString folder)
{
    // Without the absolute format git can answer just ".git", and unrelated repositories would
    // then share one key.
    const QStringList args{QStringLiteral("git"), QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                           QStringLiteral("--git-common-dir")};
    try {
        QString key = co_await Shell::text(args, folder, EnvironmentOverlay());
        co_return key;
    } catch (const Error &) {
        // Not a repository, or no git: the folder's own path still takes turns.
    }
    // Cleaning makes spellings such as "/a/b/" and "/a//b" the same key.
    co_return QDir::cleanPath(folder);
}

} // namespace

Fetches &Fetches::shared()
{
    static Fetches fetches;
    return fetches;
}

QCoro::Task<> Fetches::take(QString key, CancellationToken cancel)
{
    return m_turns.take(std::move(key), std::move(cancel));
}

void Fetches::give(const QString &key) { m_turns.give(key); }

Pacing Pacing::standard()
{
    return Pacing{
        [](std::chrono::milliseconds duration, CancellationToken cancel) { return sleepFor(duration, cancel); },
        [] { return int(QRandomGenerator::global()->bounded(1001)); },
        nullptr,
    };
}

bool isRefLockFailure(const QString &err)
{
    return std::any_of(refLockTexts.cbegin(), refLockTexts.cend(),
                       [&err](const QString &text) { return err.contains(text); });
}

QCoro::Task<Shell::Output> serializedFetch(QString folder, std::function<QCoro::Task<Shell::Output>()> body,
                                           CancellationToken cancel, Pacing pacing)
{
    Fetches &fetches = pacing.fetches ? *pacing.fetches : Fetches::shared();
    const QString key = co_await keyOf(folder);
    // Taken outside the try block: if this wait throws, no turn is held and none may be given
    // back.
    co_await fetches.take(key, cancel);

    Shell::Output output;
    try {
        output = co_await body();
        // The body runs at most four times: once above and three times here. After a success or
        // another kind of failure the output no longer changes, so the remaining passes do
        // nothing.
        for (int pass = 0; pass < retries; ++pass) {
            if (output.status == 0 || !isRefLockFailure(output.err))
                continue;
            // A random part of 250 makes a wait of 1250 ms; the spread keeps competing fetches
            // from retrying in step.
            co_await pacing.sleep(retryBase + std::chrono::milliseconds(pacing.randomMilliseconds()), cancel);
            if (cancel.isCancelled())
                throw Cancelled();
            output = co_await body();
        }
    } catch (...) {
        fetches.give(key);
        throw;
    }
    fetches.give(key);
    co_return output;
}

QCoro::Task<> fetch(QStringList extra, QString folder, CancellationToken cancel, Pacing pacing)
{
    // Only refspecs and remotes come from outside: an option could make git run a program.
    for (const QString &argument : extra) {
        // "origin" passes, while "--all" throws before a turn is taken.
        if (argument.startsWith(u'-') && argument != QStringLiteral("--quiet"))
            throw Error(QStringLiteral("git fetch: \u201c%1\u201d isn\u2019t a remote or a refspec.").arg(argument));
    }
    // Setting gc.auto to 0 keeps the fetch from starting git's automatic housekeeping.
    QStringList args{QStringLiteral("git"), QStringLiteral("-C"),        folder,
                     QStringLiteral("-c"),  QStringLiteral("gc.auto=0"), QStringLiteral("fetch")};
    args += extra;
    // Captures copies, because the callable may be run again for a retry.
    const auto body = [args, cancel]() {
        return Shell::run(args, std::nullopt, std::nullopt, noPromptEnvironment(), fetchTimeout, Shell::Identity::user,
                          cancel);
    };
    const Shell::Output output = co_await serializedFetch(folder, body, cancel, std::move(pacing));
    if (output.status == 0)
        co_return;
    // Error output "a\nb\n" gives "git fetch: b"; empty output with status 128 gives "git fetch:
    // exit 128".
    const QStringList lines = output.err.split(u'\n', Qt::SkipEmptyParts);
    const QString detail = lines.isEmpty() ? QStringLiteral("exit %1").arg(output.status) : lines.last();
    throw Error(QStringLiteral("git fetch: ") + detail);
}

} // namespace talvo::Publish
