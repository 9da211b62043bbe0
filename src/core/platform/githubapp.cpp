/*
 * Runs gh commands under a GitHub App's installation token in place of the user's credentials.
 * runAsApp() takes the owner from the arguments, and token() turns the owner into an installation
 * and that into a token, from its cache or by a signed request. A failed read or mint is logged
 * and ends as an absent token, and the command then runs with its environment unchanged. The maps
 * of installations, tokens, running mints and failures have no lock, so a client must stay on one
 * thread; a mutex guards just the shared pointer to it.
 */
#include "core/platform/githubapp.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/utf8text.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include <mutex>

namespace talvo {

namespace {

constexpr qint64 absentListWait = 60; // seconds between reads while the list is absent
constexpr qint64 unknownOwnerWait = 600; // seconds between reads for an owner not on the list
constexpr qint64 tokenMargin = 300; // a token this close to its end is minted again
// Seconds after a failed mint in which token() gives nothing for that installation without asking
// GitHub.
constexpr qint64 failedMintWait = 60;

const QString webHost = QStringLiteral("https://github.com/");

// gh's flags that take the next argument as their value.
const QStringList valueFlags = {
    QStringLiteral("-X"),      QStringLiteral("--method"),    QStringLiteral("-H"),        QStringLiteral("--header"),
    QStringLiteral("-f"),      QStringLiteral("--raw-field"), QStringLiteral("-F"),        QStringLiteral("--field"),
    QStringLiteral("--jq"),    QStringLiteral("-q"),          QStringLiteral("-t"),        QStringLiteral("--template"),
    QStringLiteral("--input"), QStringLiteral("-p"),          QStringLiteral("--preview"), QStringLiteral("--hostname"),
    QStringLiteral("--cache"),
};

// Carries the reason for the log line: answered() and parsed() throw it, and readInstallations()
// and mint() catch it.
class GitHubFailure : public Error
{
public:
    using Error::Error;
};

// Also used for a 200 or 201 whose body has the wrong shape, so a success status in the log points
// at the body.
[[noreturn]] void answered(int status) { throw GitHubFailure(QStringLiteral("GitHub answered %1").arg(status)); }

QJsonDocument parsed(const QByteArray &body)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(escapingByteOrderMarks(body), &error);
    if (error.error != QJsonParseError::NoError)
        throw GitHubFailure(error.errorString());
    return document;
}

QByteArray base64Url(const QByteArray &bytes)
{
    // A JSON Web Token uses the URL alphabet and no padding in all three parts.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An internet date-time with a zone and whole seconds, as GitHub writes "expires_at".
std::optional<QDateTime> parseExpiry(const QString &text)
{
    // Checked before Qt parses the text, because Qt::ISODate also takes a time without a zone and
    // reads it as local time, which would shift the expiry.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // The pattern lets a month 13 through; the date check stops it.
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString firstPiece(const QString &text)
{
    // "octo/tool" and "/octo" both give "octo", as empty parts are skipped. An empty text or "/"
    // gives an empty string, which owner() takes as not found.
    const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

struct SharedSlot
{
    std::mutex lock;
    std::shared_ptr<GitHubApp> client;
};

SharedSlot &sharedSlot()
{
    // Built on first use, so it doesn't depend on the order in which other static objects are set
    // up.
    static SharedSlot slot;
    return slot;
}

} // namespace

GitHubApp::GitHubApp(QString id, Sign sign, Send send, Clock now, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_sign(std::move(sign))
    , m_send(std::move(send))
    , m_now(std::move(now))
{
}

QString GitHubApp::jwt() const
{
    // With t = 1000 the token is valid from 940 to 1540. The 60 seconds back allow for a clock
    // that runs ahead of GitHub's, and the end stays under GitHub's limit of ten minutes ahead.
    const qint64 t = m_now().toSecsSinceEpoch();
    // QJsonObject keeps its keys sorted, and compact JSON has no spaces.
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("RS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QJsonObject claims{
        {QStringLiteral("iat"), t - 60}, {QStringLiteral("exp"), t + 540}, {QStringLiteral("iss"), m_id}};
    const QByteArray input = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // The signature covers exactly these encoded bytes, so the same input is both signed and sent.
    return QString::fromLatin1(input + '.' + base64Url(m_sign(input)));
}

void GitHubApp::logFailure(const QString &line) const { Logger::github().log(u"error", line); }

std::optional<qint64> GitHubApp::lookUp(const std::optional<QString> &owner) const
{
    if (!m_installations)
        return std::nullopt;
    // The keys are lowercased when the list is read, so the owner must be too. Without an owner
    // the answer is clear only when there is one installation; with none or several, nothing comes
    // back.
    if (owner) {
        const auto found = m_installations->constFind(owner->toLower());
        return found == m_installations->cend() ? std::nullopt : std::optional(*found);
    }
    if (m_installations->size() == 1)
        return *m_installations->cbegin();
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> GitHubApp::installation(std::optional<QString> owner)
{
    // A list that was never asked for counts as infinitely old, so the first call reads it at
    // once.
    const qint64 age = m_installationsRead.isValid() ? m_installationsRead.secsTo(m_now())
                                                     : std::numeric_limits<qint64>::max();
    if (!m_installations) {
        if (age > absentListWait)
            co_await readInstallations();
        co_return lookUp(owner);
    }
    // An owner missing from the list may have installed the App since the last read, so the list
    // is read again, but only once it is over ten minutes old. A call without an owner doesn't
    // cause this.
    if (owner && !m_installations->contains(owner->toLower()) && age > unknownOwnerWait)
        co_await readInstallations();
    co_return lookUp(owner);
}

QCoro::Task<> GitHubApp::readInstallations()
{
    // Set before the wait, so calls that come in meanwhile see a fresh read and don't send a
    // second request; they answer from the list as it stands. A failed read counts too, which
    // spaces out the retries.
    m_installationsRead = m_now();
    try {
        const Answer answer =
            co_await m_send(QStringLiteral("GET"), QStringLiteral("/app/installations?per_page=100"), jwt());
        if (answer.status != 200)
            answered(answer.status);
        const QJsonDocument document = parsed(answer.body);
        if (!document.isArray())
            answered(200);
        // Filled on the side and moved into place at the end, so a bad answer leaves the earlier
        // list as it was.
        QHash<QString, qint64> installations;
        for (const QJsonValue &entry : document.array()) {
            // An entry that is no object spoils the whole answer, while one with an unusable id or
            // login is just skipped below.
            if (!entry.isObject())
                answered(200);
            const QJsonObject object = entry.toObject();
            const QJsonValue id = object.value(QStringLiteral("id"));
            // A missing account turns into an empty object and its login into an undefined value,
            // which the string check below catches.
            const QJsonValue login = object.value(QStringLiteral("account")).toObject().value(QStringLiteral("login"));
            // JSON numbers are doubles here: only whole ones count as ids.
            if (!id.isDouble() || id.toDouble() != double(id.toInteger()) || !login.isString())
                continue;
            installations.insert(login.toString().toLower(), id.toInteger());
        }
        m_installations = std::move(installations);
    } catch (const std::exception &failure) {
        logFailure(QStringLiteral("GitHub app %1: couldn't read its installations (%2). GitHub calls go as the owner.")
                       .arg(m_id, problemSentence(failure)));
    }
}

QCoro::Task<std::optional<GitHubApp::Token>> GitHubApp::mint(qint64 installation)
{
    // The client may be destroyed while the request is under way. The pointer then turns null, and
    // it must be tested after the wait before any member is touched.
    QPointer<GitHubApp> self(this);
    try {
        const Answer answer = co_await m_send(
            QStringLiteral("POST"), QStringLiteral("/app/installations/%1/access_tokens").arg(installation), jwt());
        if (!self)
            co_return std::nullopt;
        if (answer.status == 404) {
            // GitHub doesn't know this installation, so the list that named it is dropped.
            // installation() reads a new one once the last read is more than 60 seconds old.
            m_installations.reset();
            answered(404);
        }
        if (answer.status != 201)
            answered(answer.status);
        const QJsonDocument document = parsed(answer.body);
        // A body that isn't an object gives an empty one here, so the two members can be looked up
        // before the check below.
        const QJsonObject object = document.object();
        const QJsonValue token = object.value(QStringLiteral("token"));
        const QJsonValue expiresAt = object.value(QStringLiteral("expires_at"));
        const std::optional<QDateTime> expires = expiresAt.isString() ? parseExpiry(expiresAt.toString())
                                                                      : std::nullopt;
        if (!document.isObject() || !token.isString() || !expires)
            answered(answer.status);
        co_return Token{token.toString(), *expires};
    } catch (const std::exception &failure) {
        // The send itself can throw after the client is gone, and the log line needs m_id.
        if (!self)
            co_return std::nullopt;
        logFailure(QStringLiteral("GitHub app %1: no token for installation %2 (%3). GitHub calls go as the owner.")
                       .arg(m_id, QString::number(installation), problemSentence(failure)));
    }
    co_return std::nullopt;
}

QCoro::Task<> GitHubApp::mintInto(qint64 installation, std::shared_ptr<QPromise<std::optional<Token>>> promise)
{
    QPointer<GitHubApp> self(this);
    const std::optional<Token> minted = co_await mint(installation);
    // Callers may still be waiting on the future, so it gets an empty answer even without a
    // client.
    if (!self) {
        promise->addResult(std::nullopt);
        promise->finish();
        co_return;
    }
    // The maps are settled before the promise is finished, so that a caller who comes next finds
    // either the new token or the time of the failure, and no mint still listed as running.
    m_minting.remove(installation);
    if (minted) {
        m_tokens.insert(installation, *minted);
        m_failed.remove(installation);
    } else {
        m_tokens.remove(installation);
        m_failed.insert(installation, m_now());
    }
    promise->addResult(minted);
    promise->finish();
}

QCoro::Task<std::optional<QString>> GitHubApp::token(std::optional<QString> owner)
{
    // "this->" is needed because the local variable hides the method of the same name.
    const std::optional<qint64> installation = co_await this->installation(owner);
    if (!installation)
        co_return std::nullopt;
    const qint64 n = *installation;

    const auto cached = m_tokens.constFind(n);
    // A token with 301 seconds left is still handed out; with 300 left a new one is minted.
    if (cached != m_tokens.cend() && m_now().secsTo(cached->expires) > tokenMargin)
        co_return cached->value;

    QFuture<std::optional<Token>> pending;
    // From here to the insert into m_minting nothing waits, so two callers on the client's thread
    // can't both start a mint for one installation.
    if (const auto running = m_minting.constFind(n); running != m_minting.cend()) {
        pending = *running;
    } else {
        const auto failed = m_failed.constFind(n);
        // A failure 59 seconds old still blocks a new attempt; at 60 seconds the next caller tries
        // again.
        if (failed != m_failed.cend() && failed->secsTo(m_now()) < failedMintWait)
            co_return std::nullopt;
        auto promise = std::make_shared<QPromise<std::optional<Token>>>();
        promise->start();
        pending = promise->future();
        // Must come before the mint starts. The coroutine runs at once up to its first real wait
        // and may even finish, and it removes this entry itself; an entry added afterwards would
        // stay and hand its old answer to later callers.
        m_minting.insert(n, pending);
        // Every caller, this one included, awaits the one answer.
        runDetached(mintInto(n, promise), Logger::github(), QStringLiteral("minting a GitHub App token failed: "));
    }
    // No member is used after this wait, as the client may be gone by then.
    const std::optional<Token> minted = co_await pending;
    co_return minted ? std::optional(minted->value) : std::nullopt;
}

void GitHubApp::forget(const QString &refused)
{
    // Matched by value, so a newer token that another caller has minted in the meantime stays
    // cached.
    m_tokens.removeIf([&refused](const auto &entry) { return entry.value().value == refused; });
}

bool GitHubApp::isUserCall(const QStringList &args)
{
    // "@me" stands for the signed-in user, whom an installation token doesn't have. It counts
    // anywhere, even as the value of a flag.
    if (args.contains(QStringLiteral("@me")))
        return true;
    const qsizetype api = args.indexOf(QStringLiteral("api"));
    if (api < 0)
        return false;
    // The first argument after "api" that is neither a flag nor a flag's value is the path, and it
    // alone decides: "api -X GET user/repos" is a user call, "api users/octo" is not.
    for (qsizetype i = api + 1; i < args.size(); ++i) {
        const QString &argument = args.at(i);
        if (valueFlags.contains(argument)) {
            ++i; // its value is no path
            continue;
        }
        // Flags without a separate value, such as "--paginate" or "--method=GET", take up one
        // argument.
        if (argument.startsWith(u'-'))
            continue;
        const QString path = argument.startsWith(u'/') ? argument.mid(1) : argument;
        return path == QStringLiteral("user") || path.startsWith(QStringLiteral("user/"))
            || path.startsWith(QStringLiteral("user?"));
    }
    return false;
}

std::optional<QString> GitHubApp::owner(const QStringList &args)
{
    // The first argument that names an owner wins. "-R octo/tool", "--repo=octo/tool" and
    // "/repos/octo/tool/issues" all give "octo"; a "-R" at the very end has no value and names
    // nobody.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &argument = args.at(i);
        QString found;
        if ((argument == QStringLiteral("-R") || argument == QStringLiteral("--repo")
             || argument == QStringLiteral("--owner"))
            && i + 1 < args.size())
            found = firstPiece(args.at(i + 1));
        for (const QString &prefix : {QStringLiteral("--repo="), QStringLiteral("--owner="), QStringLiteral("-R=")}) {
            if (found.isEmpty() && argument.startsWith(prefix))
                found = firstPiece(argument.mid(prefix.size()));
        }
        if (found.isEmpty() && argument.startsWith(webHost))
            found = firstPiece(argument.mid(webHost.size()));
        if (found.isEmpty()) {
            const QString path = argument.startsWith(u'/') ? argument.mid(1) : argument;
            for (const QString &prefix : {QStringLiteral("repos/"), QStringLiteral("orgs/")}) {
                if (found.isEmpty() && path.startsWith(prefix))
                    found = firstPiece(path.mid(prefix.size()));
            }
        }
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

bool GitHubApp::wasRefused(const Shell::Output &output)
{
    // The exit status is tested too, because a command that succeeded may print these words. Other
    // refusals, such as HTTP 403, don't count, so they cause no second run.
    return output.status != 0
        && (output.err.contains(QStringLiteral("HTTP 401")) || output.err.contains(QStringLiteral("Bad credentials")));
}

std::shared_ptr<GitHubApp> GitHubApp::shared()
{
    SharedSlot &slot = sharedSlot();
    const std::lock_guard lock(slot.lock);
    // The caller gets its own share, so the client lives on for it even if setShared() replaces
    // it.
    return slot.client;
}

void GitHubApp::setShared(std::shared_ptr<GitHubApp> client)
{
    SharedSlot &slot = sharedSlot();
    const std::lock_guard lock(slot.lock);
    // A null pointer switches the App off: runAsApp() then runs commands with the environment it
    // was given.
    slot.client = std::move(client);
}

QCoro::Task<Shell::Output> GitHubApp::runAsApp(QStringList args, EnvironmentOverlay env,
                                               std::function<QCoro::Task<Shell::Output>(EnvironmentOverlay)> run)
{
    // Held to the end of the coroutine, so the client outlives each wait below.
    const std::shared_ptr<GitHubApp> client = shared();
    if (!client || isUserCall(args))
        co_return co_await run(env);
    // Qualified because the new variable already hides the function in its own initializer.
    const std::optional<QString> owner = GitHubApp::owner(args);
    const std::optional<QString> token = co_await client->token(owner);
    if (!token)
        co_return co_await run(env);

    // gh prefers GH_TOKEN to GITHUB_TOKEN; removing the second leaves the App's token as the only
    // one of the two. Each call changes a copy, so env stays as it was for a run with the user's
    // credentials.
    const auto asApp = [&env](const QString &value) {
        EnvironmentOverlay changed = env;
        changed.insert(QStringLiteral("GITHUB_TOKEN"), std::nullopt);
        changed.insert(QStringLiteral("GH_TOKEN"), value);
        return changed;
    };
    EnvironmentOverlay first = asApp(*token);
    const Shell::Output output = co_await run(std::move(first));
    if (!wasRefused(output))
        co_return output;
    // Has to come before the next token() call, which would otherwise take the refused token from
    // the cache again.
    client->forget(*token);
    const std::optional<QString> again = co_await client->token(owner);
    // Made apart from the co_await: g++ 12 mishandles temporaries made inside one.
    EnvironmentOverlay retry = again ? asApp(*again) : env;
    // The second and last run: its output is returned even if it is refused again. When no new
    // token could be had, it uses the user's credentials.
    co_return co_await run(std::move(retry));
}

} // namespace talvo
