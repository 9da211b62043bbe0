#include "core/platform/githubapp.h"

#include "core/platform/error.h"
#include "core/platform/rs256.h"

#include "support/awaittask.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace talvo {
namespace {

using test::awaitTask;

// A throw-away RSA key made for the run, as PEM, with a check of signatures against it.
class TestKey
{
public:
    TestKey()
        : m_key(EVP_RSA_gen(2048))
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr);
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        m_pem = QByteArray(data, length);
        BIO_free(bio);
    }
    ~TestKey() { EVP_PKEY_free(m_key); }

    const QByteArray &pem() const { return m_pem; }

    bool verifies(const QByteArray &input, const QByteArray &signature) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        const bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, m_key) == 1
            && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                                std::size_t(signature.size()),
                                reinterpret_cast<const unsigned char *>(input.constData()), std::size_t(input.size()))
                == 1;
        EVP_MD_CTX_free(context);
        return ok;
    }

private:
    EVP_PKEY *m_key;
    QByteArray m_pem;
};

const QDateTime noon = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// GitHub as the test scripts it: answers by method and path, and a log of what was asked.
struct FakeGitHub
{
    QHash<QString, GitHubApp::Answer> answers; // "GET /app/installations?per_page=100" and so on
    QStringList asked;
    std::optional<QFuture<void>> hold; // mints wait for it when set

    GitHubApp::Send send()
    {
        return [this](QString method, QString path, QString) -> QCoro::Task<GitHubApp::Answer> {
            const QString key = method + u' ' + path;
            asked.append(key);
            if (hold && method == QStringLiteral("POST"))
                co_await *hold;
            co_return answers.value(key, GitHubApp::Answer{500, "{}"});
        };
    }

    void installations(const QByteArray &json)
    {
        answers.insert(QStringLiteral("GET /app/installations?per_page=100"), {200, json});
    }
    void token(qint64 installation, const QDateTime &expires, const QString &value = QStringLiteral("ghs_token"))
    {
        answers.insert(QStringLiteral("POST /app/installations/%1/access_tokens").arg(installation),
                       {201,
                        QJsonDocument(QJsonObject{{QStringLiteral("token"), value},
                                                  {QStringLiteral("expires_at"), expires.toString(Qt::ISODate)}})
                            .toJson()});
    }
    qsizetype count(const QString &prefix) const
    {
        return std::count_if(asked.cbegin(), asked.cend(),
                             [&](const QString &entry) { return entry.startsWith(prefix); });
    }
};

class GitHubAppTest : public testing::Test
{
protected:
    GitHubApp app{QStringLiteral("12345"), [](const QByteArray &) { return QByteArray("sig"); }, github.send(),
                  [this] { return now; }};
    FakeGitHub github;
    QDateTime now = noon;
};

TEST(GitHubAppToken, JwtVerifiesWithTheAppsPublicKey)
{
    const TestKey key;
    const QDateTime clock = noon.addMSecs(999); // the fraction is cut off, never rounded up
    GitHubApp app(
        QStringLiteral("98765"), [&key](const QByteArray &input) { return signRs256(key.pem(), input); }, {},
        [clock] { return clock; });
    const QStringList parts = app.jwt().split(u'.');
    ASSERT_EQ(parts.size(), 3);
    for (const QString &part : parts)
        EXPECT_FALSE(part.contains(u'=')) << part.toStdString();
    const auto decoded = [](const QString &part) {
        return QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding);
    };
    EXPECT_EQ(decoded(parts[0]), QByteArray(R"({"alg":"RS256","typ":"JWT"})"));
    const qint64 t = noon.toSecsSinceEpoch();
    EXPECT_EQ(decoded(parts[1]),
              QStringLiteral(R"({"exp":%1,"iat":%2,"iss":"98765"})").arg(t + 540).arg(t - 60).toUtf8());
    EXPECT_TRUE(key.verifies((parts[0] + u'.' + parts[1]).toLatin1(), decoded(parts[2])));
    EXPECT_FALSE(key.verifies((parts[0] + u'.' + parts[0]).toLatin1(), decoded(parts[2])));
    EXPECT_THROW(signRs256("not a key", "input"), Error);
}

TEST(GitHubAppToken, OwnerOfGhArguments)
{
    const auto args = [](std::initializer_list<const char *> words) {
        QStringList list;
        for (const char *word : words)
            list.append(QString::fromUtf8(word));
        return list;
    };
    const struct
    {
        QStringList args;
        std::optional<QString> owner;
    } cases[] = {
        {args({"pr", "list", "-R", "acme/app"}), QStringLiteral("acme")},
        {args({"pr", "list", "--repo=acme/app"}), QStringLiteral("acme")},
        {args({"project", "list", "--owner", "acme"}), QStringLiteral("acme")},
        {args({"api", "repos/acme/app/pulls"}), QStringLiteral("acme")},
        {args({"api", "/orgs/acme/teams"}), QStringLiteral("acme")},
        {args({"pr", "view", "https://github.com/acme/app/pull/7"}), QStringLiteral("acme")},
        {args({"pr", "list", "-R"}), std::nullopt},
        {args({"pr", "list", "-R", "//"}), std::nullopt},
        {args({"api", "user"}), std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        EXPECT_EQ(GitHubApp::owner(row.args), row.owner);
    }
}

TEST(GitHubAppToken, UserCallsSkipTheValuesOfGhFlags)
{
    const struct
    {
        QStringList args;
        bool user;
    } cases[] = {
        {{QStringLiteral("api"), QStringLiteral("user")}, true},
        {{QStringLiteral("api"), QStringLiteral("/user/repos")}, true},
        {{QStringLiteral("api"), QStringLiteral("user?per_page=5")}, true},
        {{QStringLiteral("api"), QStringLiteral("-X"), QStringLiteral("GET"), QStringLiteral("user")}, true},
        {{QStringLiteral("api"), QStringLiteral("--jq"), QStringLiteral(".login"), QStringLiteral("user")}, true},
        {{QStringLiteral("api"), QStringLiteral("-H"), QStringLiteral("Accept: x"), QStringLiteral("repos/a/b")},
         false},
        {{QStringLiteral("api"), QStringLiteral("users/octo")}, false},
        {{QStringLiteral("issue"), QStringLiteral("list"), QStringLiteral("--assignee"), QStringLiteral("@me")}, true},
        {{QStringLiteral("pr"), QStringLiteral("list")}, false},
        {{QStringLiteral("api")}, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        EXPECT_EQ(GitHubApp::isUserCall(row.args), row.user);
    }
}

TEST(GitHubAppToken, RefusedMeansAFailedRunThatGitHubTurnedAway)
{
    EXPECT_TRUE(GitHubApp::wasRefused({1, {}, QStringLiteral("HTTP 401: Bad credentials"), false, false}));
    EXPECT_TRUE(GitHubApp::wasRefused({1, {}, QStringLiteral("Bad credentials"), false, false}));
    EXPECT_FALSE(GitHubApp::wasRefused({0, {}, QStringLiteral("HTTP 401"), false, false}));
    EXPECT_FALSE(GitHubApp::wasRefused({1, {}, QStringLiteral("http 401"), false, false}));
}

TEST_F(GitHubAppTest, FindsTheOwnersInstallationWhateverTheCase)
{
    github.installations(
        R"([{"id":7,"account":{"login":"octo-org"}},{"id":8,"account":{}},{"id":"9","account":{"login":"x"}}])");
    github.token(7, noon.addSecs(3600));
    EXPECT_EQ(awaitTask(app.token(QStringLiteral("Octo-Org"))), QStringLiteral("ghs_token"));
    // The only installation serves a command that names no owner.
    EXPECT_EQ(awaitTask(app.installation(std::nullopt)), 7);
}

TEST_F(GitHubAppTest, TokensAreReusedUntilFiveMinutesBeforeTheirEnd)
{
    github.installations(R"([{"id":7,"account":{"login":"acme"}}])");
    const struct
    {
        qint64 expiresIn;
        qsizetype mints;
    } cases[] = {{301, 1}, {300, 2}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.expiresIn);
        GitHubApp fresh(
            QStringLiteral("1"), [](const QByteArray &) { return QByteArray("s"); }, github.send(),
            [this] { return now; });
        github.asked.clear();
        now = noon;
        github.token(7, noon.addSecs(row.expiresIn));
        awaitTask(fresh.token(QStringLiteral("acme")));
        awaitTask(fresh.token(QStringLiteral("acme")));
        EXPECT_EQ(github.count(QStringLiteral("POST")), row.mints);
    }
}

TEST_F(GitHubAppTest, AFailedMintWaitsSixtySeconds)
{
    github.installations(R"([{"id":7,"account":{"login":"acme"}}])");
    EXPECT_EQ(awaitTask(app.token(QStringLiteral("acme"))), std::nullopt); // 500
    github.token(7, noon.addSecs(3600));
    now = noon.addSecs(59);
    EXPECT_EQ(awaitTask(app.token(QStringLiteral("acme"))), std::nullopt);
    EXPECT_EQ(github.count(QStringLiteral("POST")), 1);
    now = noon.addSecs(60);
    EXPECT_EQ(awaitTask(app.token(QStringLiteral("acme"))), QStringLiteral("ghs_token"));
    EXPECT_EQ(github.count(QStringLiteral("POST")), 2);
}

TEST_F(GitHubAppTest, InstallationsAreReadAgainOnlyAfterTheirWaits)
{
    github.installations(R"([{"id":7,"account":{"login":"acme"}}])");
    github.token(7, noon.addSecs(3600));
    awaitTask(app.token(QStringLiteral("acme")));
    const QString read = QStringLiteral("GET");

    // An owner not on the list: a new read only once the last is more than 600 s old.
    for (const auto &[seconds, reads] : {std::pair{600, 1}, std::pair{601, 2}}) {
        now = noon.addSecs(seconds);
        EXPECT_EQ(awaitTask(app.token(QStringLiteral("other"))), std::nullopt);
        EXPECT_EQ(github.count(read), reads) << seconds;
    }

    // A mint answered 404 forgets the list; it is read again more than 60 s after the last read.
    github.answers.insert(QStringLiteral("POST /app/installations/7/access_tokens"), {404, "{}"});
    app.forget(QStringLiteral("ghs_token"));
    EXPECT_EQ(awaitTask(app.token(QStringLiteral("acme"))), std::nullopt);
    EXPECT_FALSE(app.hasInstallations());
    now = noon.addSecs(601 + 60);
    EXPECT_EQ(awaitTask(app.installation(QStringLiteral("acme"))), std::nullopt);
    EXPECT_EQ(github.count(read), 2);
    now = noon.addSecs(601 + 61);
    EXPECT_EQ(awaitTask(app.installation(QStringLiteral("acme"))), 7);
    EXPECT_EQ(github.count(read), 3);

    // A read that finds an empty list: every lookup answers none.
    github.installations("[]");
    now = now.addSecs(601);
    EXPECT_EQ(awaitTask(app.installation(QStringLiteral("newcomer"))), std::nullopt);
    EXPECT_EQ(github.count(read), 4);
    EXPECT_EQ(awaitTask(app.installation(QStringLiteral("acme"))), std::nullopt);
    EXPECT_EQ(awaitTask(app.installation(std::nullopt)), std::nullopt);
    EXPECT_TRUE(app.hasInstallations());
}

TEST_F(GitHubAppTest, TwoCallersShareOneMint)
{
    github.installations(R"([{"id":7,"account":{"login":"acme"}}])");
    github.token(7, noon.addSecs(3600));
    QPromise<void> release;
    release.start();
    github.hold = release.future();

    std::optional<QString> first;
    std::optional<QString> second;
    int done = 0;
    auto ask = [](GitHubApp &client, std::optional<QString> &into, int &count) -> QCoro::Task<> {
        into = co_await client.token(QStringLiteral("acme"));
        ++count;
    };
    auto one = ask(app, first, done);
    ASSERT_TRUE(test::waitUntil([&] { return github.count(QStringLiteral("POST")) == 1; }));
    auto two = ask(app, second, done);
    QCoreApplication::processEvents();
    release.finish();
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
    EXPECT_EQ(first, QStringLiteral("ghs_token"));
    EXPECT_EQ(second, QStringLiteral("ghs_token"));
    EXPECT_EQ(github.count(QStringLiteral("POST")), 1);
}

TEST(GitHubAppStep, CommandsRunAsTheUserWithoutAClient)
{
    GitHubApp::setShared(nullptr);
    EnvironmentOverlay seen{{QStringLiteral("marker"), QStringLiteral("kept")}};
    std::optional<EnvironmentOverlay> given;
    awaitTask(GitHubApp::runAsApp({QStringLiteral("pr"), QStringLiteral("list")}, seen,
                                  [&given](EnvironmentOverlay env) -> QCoro::Task<Shell::Output> {
                                      given = env;
                                      co_return Shell::Output{};
                                  }));
    EXPECT_EQ(given, seen);
}

TEST_F(GitHubAppTest, RefusedTokenIsDroppedAndTheCommandRunsOnceMore)
{
    github.installations(R"([{"id":7,"account":{"login":"acme"}}])");
    github.token(7, noon.addSecs(3600), QStringLiteral("ghs_first"));
    auto shared = std::make_shared<GitHubApp>(
        QStringLiteral("1"), [](const QByteArray &) { return QByteArray("s"); }, github.send(), [this] { return now; });
    GitHubApp::setShared(shared);
    QList<EnvironmentOverlay> runs;
    const auto run = [&runs, this](EnvironmentOverlay env) -> QCoro::Task<Shell::Output> {
        runs.append(env);
        github.token(7, noon.addSecs(3600), QStringLiteral("ghs_second"));
        co_return Shell::Output{runs.size() == 1 ? 1 : 0, {}, QStringLiteral("HTTP 401"), false, false};
    };
    const Shell::Output output = awaitTask(GitHubApp::runAsApp(
        {QStringLiteral("pr"), QStringLiteral("list"), QStringLiteral("-R"), QStringLiteral("acme/app")}, {}, run));
    GitHubApp::setShared(nullptr);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].value(QStringLiteral("GH_TOKEN")), QStringLiteral("ghs_first"));
    EXPECT_TRUE(runs[0].contains(QStringLiteral("GITHUB_TOKEN")));
    EXPECT_EQ(runs[0].value(QStringLiteral("GITHUB_TOKEN")), std::nullopt);
    EXPECT_EQ(runs[1].value(QStringLiteral("GH_TOKEN")), QStringLiteral("ghs_second"));
    EXPECT_EQ(output.status, 0);
}

} // namespace
} // namespace talvo
