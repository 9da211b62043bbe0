/*
 * Looks for the runner's token in its file on each call and falls back to the keyring only while
 * the matching flag is unset. find() and replace() each spend their own flag, so one object reads
 * the keyring at most twice.
 */
#include "core/runner/runnertoken.h"

#include "core/platform/error.h"
#include "core/platform/paths.h"
#include "core/platform/runnerfiles.h"

namespace talvo {

RunnerToken::RunnerToken(KeyringRead keyring, FileRead file)
    : m_keyring(std::move(keyring))
    , m_file(std::move(file))
{
}

std::optional<QString> RunnerToken::readFile()
{
    try {
        return readAPIToken(runnerFolder());
    } catch (const Error &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> RunnerToken::askKeyring()
{
    QCoro::Task<std::optional<QString>> read = m_keyring(keyringService);
    co_return co_await read;
}

QCoro::Task<std::optional<QString>> RunnerToken::find()
{
    if (std::optional<QString> file = m_file())
        co_return file;
    if (m_askedToFind)
        co_return std::nullopt;
    // Set before the wait, so a second call made while the keyring is still answering doesn't ask
    // again.
    m_askedToFind = true;
    co_return co_await askKeyring();
}

QCoro::Task<std::optional<QString>> RunnerToken::replace(std::optional<QString> refused)
{
    // With nothing refused, whatever token is found counts as fresh.
    const auto fresh = [&refused](const std::optional<QString> &found) { return found && found != refused; };
    std::optional<QString> file = m_file();
    if (fresh(file))
        co_return file;
    if (m_askedAfterRefusal)
        co_return std::nullopt;
    m_askedAfterRefusal = true;
    std::optional<QString> stored = co_await askKeyring();
    if (fresh(stored))
        co_return stored;
    co_return std::nullopt;
}

} // namespace talvo
