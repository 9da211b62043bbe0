/*
 * Builds the environment changes that git, gh and check commands run with, and looks up the
 * signed-in GitHub user for them. In an overlay a string sets a variable and an empty optional
 * removes it. githubIdentity() asks gh, has parseGitHubUser() read the answer and puts the result
 * into a cache guarded by g_identityMutex. checkEnvironment() just reads that cache, so it names a
 * commit author only after a lookup has succeeded in this process.
 */
#include "core/platform/gitenvironment.h"

#include "core/platform/utf8text.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <mutex>
#include <unistd.h>

namespace talvo {

namespace {

std::mutex g_identityMutex;
std::optional<GitHubIdentity> g_cachedIdentity;

std::optional<GitHubIdentity> cachedIdentity()
{
    // Held just for the copy, so the mutex stays free while githubIdentity() waits for gh.
    std::lock_guard lock(g_identityMutex);
    return g_cachedIdentity;
}

QString noReplyAddress(const QString &localPart)
{
    return localPart + QLatin1Char('@') + QLatin1String(gitHubNoReplyDomain);
}

// A text that holds more than spaces and tabs, untrimmed.
std::optional<QString> unlessBlank(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // An empty string skips the loop and gives nothing, and so does one space; " Ann " comes back
    // with its spaces. A line break counts as text.
    for (const QChar character : text) {
        if (character != QLatin1Char(' ') && character != QLatin1Char('\t'))
            return text;
    }
    return std::nullopt;
}

std::optional<qint64> integerMember(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() gives its fallback for fractions and for numbers beyond 64 bits; two
    // different fallbacks tell that apart from a real 0 or 1.
    const qint64 first = value.toInteger(0);
    // For 1.5 the two calls give 0 and 1, so nothing comes back; for a real 0 both give 0. For 7
    // the second call isn't made.
    if (first == 0 && value.toInteger(1) != 0)
        return std::nullopt;
    return first;
}

// Built outside the coroutine: g++ 12 cannot compile QStringLiteral inside one.
QStringList userCommand() { return {QStringLiteral("gh"), QStringLiteral("api"), QStringLiteral("user")}; }

QStringList primaryEmailCommand()
{
    // The filter makes gh print the bare address instead of a JSON array, so the caller can take
    // the output as it is.
    return {QStringLiteral("gh"), QStringLiteral("api"), QStringLiteral("user/emails"), QStringLiteral("-q"),
            QStringLiteral(".[] | select(.primary) | .email")};
}

bool isNoReplyAddress(const QString &email)
{
    // The '@' belongs to the suffix, so a longer domain that merely ends in the same letters
    // doesn't match.
    return email.endsWith(QLatin1Char('@') + QLatin1String(gitHubNoReplyDomain));
}

void cacheIdentity(const GitHubIdentity &identity)
{
    std::lock_guard lock(g_identityMutex);
    g_cachedIdentity = identity;
}

} // namespace

EnvironmentOverlay gitEnvironment(const std::optional<GitHubIdentity> &identity, const QString &talvoHome)
{
    const auto removed = std::optional<QString>();
    // git reads the numbered key and value pairs from 0 up to GIT_CONFIG_COUNT - 1, so a new pair
    // needs a higher count, and a count without its pair makes git fail. They outrank the config
    // files. The empty credential.helper clears the list of helpers gathered from those files.
    EnvironmentOverlay overlay{
        {QStringLiteral("GH_TOKEN"), removed},
        {QStringLiteral("GITHUB_TOKEN"), removed},
        {QStringLiteral("GH_ENTERPRISE_TOKEN"), removed},
        {QStringLiteral("GITHUB_ENTERPRISE_TOKEN"), removed},
        {QStringLiteral("GH_CONFIG_DIR"), QDir(talvoHome).filePath(QStringLiteral("gh-signed-out"))},
        {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
        // The third pair keeps a core.askPass of the user's from opening a window.
        {QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("3")},
        {QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("credential.helper")},
        {QStringLiteral("GIT_CONFIG_VALUE_0"), QString()},
        {QStringLiteral("GIT_CONFIG_KEY_1"), QStringLiteral("maintenance.auto")},
        {QStringLiteral("GIT_CONFIG_VALUE_1"), QStringLiteral("false")},
        {QStringLiteral("GIT_CONFIG_KEY_2"), QStringLiteral("core.askPass")},
        {QStringLiteral("GIT_CONFIG_VALUE_2"), QString()},
        {QStringLiteral("TALVO_GITHUB_APP_ID"), removed},
        {QStringLiteral("TALVO_GITHUB_APP_KEY"), removed},
        // No password window either, from git or from ssh.
        {QStringLiteral("GIT_ASKPASS"), removed},
        {QStringLiteral("SSH_ASKPASS"), removed},
        {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never")},
    };
    // Without an identity the four variables are left out rather than set empty, since git takes
    // an empty variable as given and doesn't fall back to user.name.
    if (identity)
        overlay.insert(commitIdentityVariables(identity->name, identity->email));
    return overlay;
}

// Laid over gitEnvironment(), this would replace pair 0, the credential.helper one, and its count
// of 1 would hide pairs 1 and 2.
EnvironmentOverlay noPromptEnvironment()
{
    const auto removed = std::optional<QString>();
    return EnvironmentOverlay{
        {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
        {QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1")},
        {QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("core.askPass")},
        {QStringLiteral("GIT_CONFIG_VALUE_0"), QString()},
        {QStringLiteral("GIT_ASKPASS"), removed},
        {QStringLiteral("SSH_ASKPASS"), removed},
        {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never")},
    };
}

EnvironmentOverlay commitIdentityVariables(const QString &name, const QString &email)
{
    return EnvironmentOverlay{
        {QStringLiteral("GIT_AUTHOR_NAME"), name},
        {QStringLiteral("GIT_AUTHOR_EMAIL"), email},
        {QStringLiteral("GIT_COMMITTER_NAME"), name},
        {QStringLiteral("GIT_COMMITTER_EMAIL"), email},
    };
}

QCoro::Task<std::optional<GitHubIdentity>> githubIdentity()
{
    if (auto cached = cachedIdentity())
        co_return cached;

    std::optional<GitHubIdentity> identity;
    try {
        const QString user = co_await Shell::text(userCommand(), std::nullopt, {});
        identity = parseGitHubUser(user.toUtf8());
        // Leaving before cacheIdentity() keeps the cache empty, so a later call asks gh again.
        if (!identity)
            co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }

    // True when the user object had no usable "email" and parseGitHubUser() made up the no-reply
    // address; only then is the second command worth running.
    if (isNoReplyAddress(identity->email)) {
        try {
            const QString primary = co_await Shell::text(primaryEmailCommand(), std::nullopt, {});
            // Just a single line is taken as an address. Empty output, or several lines, leaves
            // the no-reply address in place.
            if (!primary.isEmpty() && !primary.contains(QLatin1Char('\n')))
                identity->email = primary;
        } catch (...) {
            // The no-reply address stays.
        }
    }

    // Stored after the e-mail step, so that the cache holds the final address. If that step
    // failed, the no-reply address is cached and later calls don't ask for the primary one again.
    cacheIdentity(*identity);
    co_return identity;
}

std::optional<GitHubIdentity> parseGitHubUser(const QByteArray &json)
{
    // The output of `gh`, not a record of the runner's: read with Qt's parser alone.
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(escapingByteOrderMarks(json), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::nullopt;
    const QJsonObject user = parsed.object();
    const QJsonValue login = user.value(QLatin1String("login"));
    if (!login.isString() || login.toString().isEmpty())
        return std::nullopt;
    const QString loginText = login.toString();

    GitHubIdentity identity;
    // A null, missing or blank name gives way to the login, which is known to be non-empty here.
    identity.name = unlessBlank(user.value(QLatin1String("name"))).value_or(loginText);
    // With login "octo", id 42 and a null "email", the local part becomes "42+octo"; without a
    // whole-number id it is just "octo".
    if (const auto email = unlessBlank(user.value(QLatin1String("email")))) {
        identity.email = *email;
    } else if (const auto id = integerMember(user.value(QLatin1String("id")))) {
        identity.email = noReplyAddress(QString::number(*id) + QLatin1Char('+') + loginText);
    } else {
        identity.email = noReplyAddress(loginText);
    }
    return identity;
}

// 8 processors give 4 jobs, 5 give 2, and 1, 0 or a negative count gives 1.
int swiftBuildJobs(int activeProcessors) { return activeProcessors > 1 ? activeProcessors / 2 : 1; }

EnvironmentOverlay checkEnvironment(const QMap<QString, QString> &base,
                                    const std::function<bool(const QString &value)> &holdsSecret,
                                    const QString &talvoHome)
{
    EnvironmentOverlay overlay = gitEnvironment(cachedIdentity(), talvoHome);
    // sysconf() gives -1 on failure, which counts as one processor below and so gives one job.
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    overlay.insert(QStringLiteral("TALVO_SWIFT_BUILD_JOBS"),
                   QString::number(swiftBuildJobs(processors > 0 ? static_cast<int>(processors) : 1)));
    // An empty std::function tests false here; calling it would throw.
    if (holdsSecret) {
        // Comes after the other inserts, so a removal wins over a value set above for the same
        // name.
        for (auto variable = base.cbegin(); variable != base.cend(); ++variable) {
            if (holdsSecret(variable.value()))
                overlay.insert(variable.key(), std::nullopt);
        }
    }
    return overlay;
}

QString timeFormatter(const QDateTime &moment)
{
    // A fixed locale keeps the format the same whatever language the user's system is set to.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(moment.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace talvo
