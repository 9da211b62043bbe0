// The environment every outside command starts from (Shell's agent environment).
#include "core/platform/shell.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QUuid>

#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace talvo {

namespace {

// Names that carry agent markers or credentials that must not reach an agent's tools.
const QStringList removedNames = {
    QStringLiteral("CLAUDECODE"),          QStringLiteral("CURSOR_API_KEY"),       QStringLiteral("CURSOR_AUTH_TOKEN"),
    QStringLiteral("TALVO_GITHUB_APP_ID"), QStringLiteral("TALVO_GITHUB_APP_KEY"),
};
// A name that starts with one of these is dropped without being listed. CLAUDECODE has no
// underscore there, so it matches neither prefix and needs its own place in the list above.
const QStringList removedPrefixes = {QStringLiteral("CLAUDE_CODE_"), QStringLiteral("ANTHROPIC_")};

const QString pathName = QStringLiteral("PATH");

// The current user's login shell from the user database; empty when there is none.
QString loginShell()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no size, and then 16384 bytes are taken.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry gives 0 with found left null, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return {};
    // pw_shell points into the buffer, so the text is copied out before the buffer goes.
    return QString::fromLocal8Bit(found->pw_shell);
}

QStringList addedFolders()
{
    const QString home = QDir::homePath();
    return {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.bun/bin"),
            QStringLiteral("/opt/homebrew/bin")};
}

bool isFolder(const QString &path) { return QFileInfo(path).isDir(); }

// The one environment all callers share. Every field is read and written under the lock; building
// is set while a first build runs, cached once there is an answer.
struct Shared
{
    std::mutex lock;
    std::optional<Environment> cached;
    std::optional<QFuture<Environment>> building;
    // Counts the changes asked for, so that a refresh that ends after a newer change (a
    // slower login shell) leaves that change standing.
    quint64 generation = 0;
};

Shared &shared()
{
    static Shared state;
    return state;
}

const Logger &logger()
{
    static const Logger shell(QStringLiteral("shell"));
    return shell;
}

// Builds the environment for everyone waiting on the promise. If setSharedEnvironment or a refresh
// stored one meanwhile, that one stays cached, while those already waiting still get what was
// built here.
QCoro::Task<> fillShared(std::shared_ptr<QPromise<Environment>> promise)
{
    const Environment built = co_await Shell::agentEnvironment(std::nullopt);
    {
        Shared &state = shared();
        const std::lock_guard lock(state.lock);
        if (!state.cached)
            state.cached = built;
        // Cleared under the same lock that filled the cache, so the next caller finds the cached
        // answer and starts no second build.
        state.building.reset();
    }
    // Told after the lock is released, so whoever wakes can take it.
    promise->addResult(built);
    promise->finish();
}

} // namespace

Environment Shell::scrubbed(Environment environment)
{
    for (auto variable = environment.begin(); variable != environment.end();) {
        const QString &name = variable.key();
        const bool removed = removedNames.contains(name)
            || std::any_of(removedPrefixes.cbegin(), removedPrefixes.cend(),
                           [&name](const QString &prefix) { return name.startsWith(prefix); });
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns. The
        // name refers to the variable's key and isn't used after this.
        variable = removed ? environment.erase(variable) : std::next(variable);
    }
    return environment;
}

std::optional<QString> Shell::loginShellPath(const QByteArray &output, const QByteArray &marker)
{
    // A profile may print anything, PATH lines included, before the environment.
    const qsizetype at = output.lastIndexOf(marker);
    // The last marker counts. Without one the shell never reached the printf, and nothing it
    // printed can be taken for the environment.
    if (at < 0)
        return std::nullopt;
    const QString listing = QString::fromUtf8(output.mid(at + marker.size()));
    for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts)) {
        // "PATH=/usr/bin:/bin" gives "/usr/bin:/bin". A bare "PATH=" gives an empty string, which
        // is an answer, unlike nullopt.
        if (line.startsWith(QStringLiteral("PATH=")))
            return line.mid(5);
    }
    return std::nullopt;
}

// Keeps the absolute components in their order and puts the added folders that exist behind them,
// so the user's own choice wins. "/usr/bin::bin:/bin" with an existing "/opt/homebrew/bin" becomes
// "/usr/bin:/bin:/opt/homebrew/bin".
QString Shell::completedPath(const QString &path, const QStringList &added,
                             const std::function<bool(const QString &)> &isFolder)
{
    QStringList components;
    // A relative component would run whatever sits in the command's working folder.
    for (const QString &component : path.split(u':', Qt::SkipEmptyParts)) {
        if (component.startsWith(u'/'))
            components.append(component);
    }
    for (const QString &folder : added) {
        if (!components.contains(folder) && isFolder(folder))
            components.append(folder);
    }
    return components.join(u':');
}

// Only PATH is taken from the login shell; the other variables are this process's own, scrubbed.
// Without a given shell the user database names it, and an empty given shell runs none.
QCoro::Task<Environment> Shell::agentEnvironment(std::optional<QString> givenShell, double timeout)
{
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    Environment environment;
    for (const QString &name : own.keys())
        environment.insert(name, own.value(name));
    environment = scrubbed(std::move(environment));

    QString path = environment.value(pathName);
    const QString shell = givenShell ? *givenShell : loginShell();
    if (!shell.isEmpty()) {
        // A fresh marker for each run, so that no text a profile prints can be mistaken for it. It
        // holds only hex digits and hyphens, which single quotes carry unchanged.
        const QByteArray marker = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const QStringList args{shell, QStringLiteral("-l"), QStringLiteral("-c"),
                               QStringLiteral("printf '%s' '%1'; exec /usr/bin/env").arg(QString::fromLatin1(marker))};
        try {
            const Output output = co_await runIn(args, std::nullopt, std::nullopt, own, timeout, {});
            if (output.timedOut)
                logger().log(u"error",
                             QStringLiteral("The login shell %1 took longer than %2 s: commands keep the "
                                            "inherited PATH.")
                                 .arg(shell, QString::number(timeout)));
            // No marker or no PATH line leaves the inherited path in place.
            if (const auto found = loginShellPath(output.out, marker))
                path = *found;
        } catch (const std::exception &failure) {
            logger().log(u"error",
                         QStringLiteral("The login shell %1 couldn't run (%2): commands keep the "
                                        "inherited PATH.")
                             .arg(shell, problemSentence(failure)));
        }
    }

    const QString completed = completedPath(path, addedFolders(), isFolder);
    // With nothing to put in it, PATH stays as it was rather than being set to an empty string.
    if (!completed.isEmpty())
        environment.insert(pathName, completed);
    co_return environment;
}

// Answers from the cache, or joins the build under way, or starts one. Of three callers arriving
// together the first makes the promise and starts the build, and all three await the same future.
QCoro::Task<Environment> Shell::sharedEnvironment()
{
    Shared &state = shared();
    QFuture<Environment> pending;
    std::shared_ptr<QPromise<Environment>> promise;
    {
        const std::lock_guard lock(state.lock);
        if (state.cached) {
            Environment copy = *state.cached; // co_return would move from an lvalue
            co_return copy;
        }
        if (!state.building) {
            promise = std::make_shared<QPromise<Environment>>();
            promise->start();
            state.building = promise->future();
        }
        // Copied under the lock because fillShared resets the field. The lock ends with this
        // block, so it isn't held while the coroutine is suspended.
        pending = *state.building;
    }
    // Built apart from this caller, so that one who gives up leaves the others their answer.
    if (promise)
        runDetached(fillShared(promise), logger(), QStringLiteral("building the command environment failed: "));
    co_return co_await pending;
}

// Builds afresh without dropping the cached environment, which callers go on getting until the new
// one is stored.
QCoro::Task<> Shell::refreshSharedEnvironment()
{
    Shared &state = shared();
    quint64 asked = 0;
    {
        const std::lock_guard lock(state.lock);
        asked = ++state.generation;
    }
    Environment built = co_await agentEnvironment(std::nullopt);
    const std::lock_guard lock(state.lock);
    // If this refresh took number 1 and setSharedEnvironment then took 2, the numbers differ here
    // and the older result is dropped.
    if (state.generation == asked)
        state.cached = std::move(built);
}

void Shell::setSharedEnvironment(Environment environment)
{
    Shared &state = shared();
    const std::lock_guard lock(state.lock);
    // Makes any refresh still running stale, so it can't overwrite this value when it ends.
    ++state.generation;
    state.cached = std::move(environment);
}

} // namespace talvo
