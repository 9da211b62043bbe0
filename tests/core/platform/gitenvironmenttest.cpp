/*
 * Checks the environment Talvo gives to git and to its checks, mostly by running real commands
 * under it and reading what they saw. An EnvironmentOverlay maps a variable to a value, or to
 * nullopt to have it removed; names it doesn't contain are inherited. The tests plant settings in
 * the home folder's .gitconfig or in variables first, so that an override has something to beat.
 * TALVO_HOME is expected in the environment. The identity found through gh is cached for the whole
 * process, so no other test here may look it up.
 */
#include "core/platform/gitenvironment.h"

#include "processfixtures.h"
#include "support/awaittask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace talvo {
namespace {

using test::awaitTask;

const QString noReply = QLatin1String(gitHubNoReplyDomain);

QString talvoHome() { return qEnvironmentVariable("TALVO_HOME"); }

// With an empty env the command sees the test's own environment, which serves as the comparison
// for a run under an overlay.
Shell::Output run(QStringList args, const EnvironmentOverlay &env, std::optional<QString> directory = std::nullopt)
{
    return awaitTask(Shell::run(std::move(args), std::move(directory), std::nullopt, env, 20));
}

// Replaces the whole .gitconfig in the home folder; the tests that call this remove it at their
// end, so the next one starts without it.
void writeGlobalGitConfig(const QByteArray &text)
{
    QFile file(QDir::homePath() + QStringLiteral("/.gitconfig"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(GitEnvironment, GitUsesNoHelperAndNoPasswordWindowOfTheUser)
{
    writeGlobalGitConfig("[credential]\n\thelper = store\n[core]\n\taskPass = /usr/bin/ssh-askpass\n");
    const EnvironmentOverlay overlay = gitEnvironment(std::nullopt, talvoHome());
    struct Case
    {
        const char *key;
        const char *usersValue;
    };
    for (const Case &entry : {Case{"credential.helper", "store"}, Case{"core.askPass", "/usr/bin/ssh-askpass"}}) {
        SCOPED_TRACE(entry.key);
        const QStringList get{QStringLiteral("git"), QStringLiteral("config"), QStringLiteral("--get"),
                              QString::fromUtf8(entry.key)};
        EXPECT_EQ(run(get, {}).text(), QString::fromUtf8(entry.usersValue)); // the fixture is read
        const Shell::Output underOverlay = run(get, overlay);
        // Status 0 with no text means the key is set to an empty value, while git config --get
        // exits with 1 for a missing key. An empty credential.helper makes git forget the helpers
        // configured before it.
        EXPECT_EQ(underOverlay.status, 0);
        EXPECT_EQ(underOverlay.text(), QString());
    }
    QFile::remove(QDir::homePath() + QStringLiteral("/.gitconfig"));
}

TEST(GitEnvironment, CommandsSeeNoTokensAndCannotPrompt)
{
    // Planted so that the overlay has something to remove. SSH_ASKPASS_REQUIRE even starts as
    // force, the opposite of what the command must see.
    const test::ScopedVariable token("GH_TOKEN", "gho_secret");
    const test::ScopedVariable githubToken("GITHUB_TOKEN", "ghp_secret");
    const test::ScopedVariable appKey("TALVO_GITHUB_APP_KEY", "key");
    const test::ScopedVariable gitAskpass("GIT_ASKPASS", "/usr/bin/ksshaskpass");
    const test::ScopedVariable sshAskpass("SSH_ASKPASS", "/usr/bin/ksshaskpass");
    const test::ScopedVariable sshRequire("SSH_ASKPASS_REQUIRE", "force");

    const QString seen = run({QStringLiteral("env")}, gitEnvironment(std::nullopt, talvoHome())).text();
    const QStringList variables = seen.split(QLatin1Char('\n'));
    const auto isSet = [&](const char *name) {
        // The = makes the whole name match, so GH_TOKEN doesn't match a longer name that begins
        // the same way. A variable set to nothing would still match: the names below must be gone,
        // not blank.
        const QString prefix = QString::fromUtf8(name) + QLatin1Char('=');
        return std::any_of(variables.begin(), variables.end(),
                           [&](const QString &line) { return line.startsWith(prefix); });
    };
    for (const char *gone : {"GH_TOKEN", "GITHUB_TOKEN", "TALVO_GITHUB_APP_KEY", "GIT_ASKPASS", "SSH_ASKPASS"})
        EXPECT_FALSE(isSet(gone)) << gone;
    EXPECT_TRUE(variables.contains(QStringLiteral("SSH_ASKPASS_REQUIRE=never")));
    // Makes git fail where it would otherwise wait for a user name or password at the terminal.
    EXPECT_TRUE(variables.contains(QStringLiteral("GIT_TERMINAL_PROMPT=0")));
    // gh keeps its sign-in in this folder, so pointing it elsewhere hides the user's own.
    EXPECT_TRUE(variables.contains(QStringLiteral("GH_CONFIG_DIR=") + talvoHome() + QStringLiteral("/gh-signed-out")));
}

TEST(GitEnvironment, CommitsGoUnderTheGivenIdentity)
{
    // An identity for the overlay to beat, and the one expected once no identity is given.
    writeGlobalGitConfig("[user]\n\tname = Own Name\n\temail = own@example.com\n");
    QTemporaryDir repository;
    const GitHubIdentity identity{QStringLiteral("Octo Cat"), QStringLiteral("42+octo@") + noReply};
    const EnvironmentOverlay overlay = gitEnvironment(identity, talvoHome());
    ASSERT_EQ(
        run({QStringLiteral("git"), QStringLiteral("init"), QStringLiteral("-q")}, overlay, repository.path()).status,
        0);
    const Shell::Output commit = run({QStringLiteral("git"), QStringLiteral("commit"), QStringLiteral("-q"),
                                      QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("x")},
                                     overlay, repository.path());
    ASSERT_EQ(commit.status, 0) << commit.err.toStdString();
    const QStringList log{QStringLiteral("git"), QStringLiteral("log"), QStringLiteral("-1"),
                          QStringLiteral("--format=%an <%ae> %cn <%ce>")};
    // Author and committer are both compared because git takes them from separate variables. The
    // log is read without the overlay, so the names come from the commit itself. One arg() fills
    // both places marked %1.
    EXPECT_EQ(run(log, {}, repository.path()).text(),
              QStringLiteral("Octo Cat <42+octo@%1> Octo Cat <42+octo@%1>").arg(noReply));

    // Without an identity, git's own configuration speaks.
    run({QStringLiteral("git"), QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
         QStringLiteral("-m"), QStringLiteral("y")},
        gitEnvironment(std::nullopt, talvoHome()), repository.path());
    // Also shows that the second commit was made: had it failed, the newest one would still be
    // Octo Cat's.
    EXPECT_EQ(run(log, {}, repository.path()).text(),
              QStringLiteral("Own Name <own@example.com> Own Name <own@example.com>"));
    QFile::remove(QDir::homePath() + QStringLiteral("/.gitconfig"));
}

TEST(GitEnvironment, ParsesTheGitHubUser)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        // nullopt where the answer holds no usable login, whatever else it contains.
        std::optional<GitHubIdentity> expected;
    };
    // A missing or blank name falls back to the login. A missing or blank e-mail becomes id+login
    // at the no-reply domain, as in 7+octo@, or just login@ when the id is absent or not an
    // integer. A name that isn't blank keeps its outer spaces.
    const Case cases[] = {
        {"name and e-mail", R"({"login":"octo","id":42,"name":"Octo Cat","email":"octo@example.com"})",
         GitHubIdentity{QStringLiteral("Octo Cat"), QStringLiteral("octo@example.com")}},
        {"no name or e-mail", R"({"login":"octo","id":42})",
         GitHubIdentity{QStringLiteral("octo"), QStringLiteral("42+octo@") + noReply}},
        {"no id", R"({"login":"octo","email":null})",
         GitHubIdentity{QStringLiteral("octo"), QStringLiteral("octo@") + noReply}},
        {"an id that is no integer", R"({"login":"octo","id":"42"})",
         GitHubIdentity{QStringLiteral("octo"), QStringLiteral("octo@") + noReply}},
        {"blank name and e-mail", "{\"login\":\"octo\",\"id\":7,\"name\":\"  \",\"email\":\" \\t\"}",
         GitHubIdentity{QStringLiteral("octo"), QStringLiteral("7+octo@") + noReply}},
        {"a name kept with its spaces", R"({"login":"octo","name":" Octo ","email":"o@example.com"})",
         GitHubIdentity{QStringLiteral(" Octo "), QStringLiteral("o@example.com")}},
        {"an empty login", R"({"login":"","name":"Octo"})", std::nullopt},
        {"no login", R"({"name":"Octo"})", std::nullopt},
        {"not an object", R"(["octo"])", std::nullopt},
        {"not JSON", "Requires authentication", std::nullopt},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(parseGitHubUser(entry.json), entry.expected);
    }
}

TEST(GitEnvironment, BuildJobsAreHalfTheProcessorsAndAtLeastOne)
{
    // Halves are rounded down, so 11 gives 5; 0 and 1 would give 0 and are raised to 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {10, 5}, {11, 5}};
    for (const auto &[processors, jobs] : cases)
        EXPECT_EQ(swiftBuildJobs(processors), jobs) << processors;
}

TEST(GitEnvironment, CheckEnvironmentRemovesVariablesCarryingSecrets)
{
    // The secret sits inside a longer value, so a comparison of whole values wouldn't find it.
    const QMap<QString, QString> base{{QStringLiteral("SAFE"), QStringLiteral("hello")},
                                      {QStringLiteral("LEAKY"), QStringLiteral("Bearer sk-vault-secret")}};
    const auto holdsSecret = [](const QString &value) { return value.contains(QLatin1String("sk-vault-secret")); };

    const EnvironmentOverlay withSecrets = checkEnvironment(base, holdsSecret, talvoHome());
    // The default "kept" tells the two cases apart: a name absent from the overlay would return
    // it, while nullopt means the name is there and marked for removal.
    EXPECT_EQ(withSecrets.value(QStringLiteral("LEAKY"), QStringLiteral("kept")), std::nullopt);
    EXPECT_FALSE(withSecrets.contains(QStringLiteral("SAFE")));
    EXPECT_EQ(withSecrets.value(QStringLiteral("TALVO_SWIFT_BUILD_JOBS")),
              QString::number(swiftBuildJobs(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)))));

    // Without a predicate no value counts as secret and LEAKY is left alone, but GH_TOKEN is still
    // removed, by its name and even though base doesn't hold it.
    const EnvironmentOverlay emptyVault = checkEnvironment(base, nullptr, talvoHome());
    EXPECT_FALSE(emptyVault.contains(QStringLiteral("LEAKY")));
    EXPECT_EQ(emptyVault.value(QStringLiteral("GH_TOKEN"), QStringLiteral("kept")), std::nullopt);
}

// The identity cache lives as long as the process, so its whole story is one test.
TEST(GitEnvironment, LooksUpTheIdentityOnceItSucceeds)
{
    QTemporaryDir tools;
    // The test's folder comes first, so a gh script written there is found before one of the
    // system.
    const test::ScopedVariable path("PATH", (tools.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    // Shows whether an identity is remembered: checkEnvironment() uses the cached one but doesn't
    // look it up itself, so the result is still false before the first githubIdentity().
    const auto checkHasAuthor = [] {
        return checkEnvironment({}, nullptr, talvoHome()).contains(QStringLiteral("GIT_AUTHOR_NAME"));
    };
    EXPECT_FALSE(checkHasAuthor());

    // No gh at all, then a signed-out one: nothing, and nothing remembered.
    EXPECT_EQ(awaitTask(githubIdentity()), std::nullopt);
    test::writeScript(tools.path(), QStringLiteral("gh"),
                      QStringLiteral("echo 'To get started with GitHub CLI, please run:  gh auth login' >&2; exit 4"));
    // A failed lookup isn't cached; otherwise the working gh below would never be asked.
    EXPECT_EQ(awaitTask(githubIdentity()), std::nullopt);
    EXPECT_FALSE(checkHasAuthor());

    // A private address is replaced by the primary one.
    test::writeScript(tools.path(), QStringLiteral("gh"), QStringLiteral(R"(
if [ "$*" = "api user" ]; then echo '{"login":"octo","id":42,"name":"Octo Cat","email":null}'; exit 0; fi
if [ "$*" = "api user/emails -q .[] | select(.primary) | .email" ]; then echo 'octo@example.com'; exit 0; fi
exit 1)"));
    const GitHubIdentity expected{QStringLiteral("Octo Cat"), QStringLiteral("octo@example.com")};
    // The script compares all its arguments joined by spaces, so the exact commands and the filter
    // are part of what is checked. Without the second command, the null e-mail would have become
    // 42+octo@ at the no-reply domain.
    EXPECT_EQ(awaitTask(githubIdentity()), expected);

    // Remembered from now on, and given to the checks.
    test::writeScript(tools.path(), QStringLiteral("gh"), QStringLiteral("exit 1"));
    // gh fails by now, so the answer can only come from the cache.
    EXPECT_EQ(awaitTask(githubIdentity()), expected);
    const EnvironmentOverlay check = checkEnvironment({}, nullptr, talvoHome());
    EXPECT_EQ(check.value(QStringLiteral("GIT_COMMITTER_EMAIL")), QStringLiteral("octo@example.com"));
    EXPECT_EQ(check.value(QStringLiteral("GIT_AUTHOR_NAME")), QStringLiteral("Octo Cat"));
}

TEST(GitEnvironment, ShortTimeInEnglishFollowsTheTimeZone)
{
    const QDateTime afternoon(QDate(2024, 5, 1), QTime(15, 7), QTimeZone::utc());
    const QDateTime midnight(QDate(2024, 5, 1), QTime(0, 5), QTimeZone::utc());
    // Expects the test process itself to run in UTC, as the time is shown in the local zone. Hour
    // 0 reads as 12 AM.
    EXPECT_EQ(timeFormatter(afternoon), QStringLiteral("3:07 PM"));
    EXPECT_EQ(timeFormatter(midnight), QStringLiteral("12:05 AM"));
    {
        const test::ScopedVariable zone("TZ", "America/New_York");
        // New York is on daylight time in May, four hours behind UTC: 15:07 becomes 11:07.
        EXPECT_EQ(timeFormatter(afternoon), QStringLiteral("11:07 AM"));
    }
    // Back to the first zone once TZ is restored, so the formatter can't hold on to the zone of an
    // earlier call.
    EXPECT_EQ(timeFormatter(afternoon), QStringLiteral("3:07 PM"));
}

} // namespace
} // namespace talvo
