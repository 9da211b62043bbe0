/*
 * Sets up a user's own server along two coroutine paths. On the first, makeOperatorToken() hands
 * out a token, check() probes the typed address, and useChecked() tries the token there, saves it
 * and stores the address; with no token made, it only stores the address. On the second, claim()
 * saves a fresh token, sends it with the link's code and restores the keyring entry if that fails.
 * Both paths report through m_problem and m_busy, and a count of clipboard changes decides whether
 * a copied token may still be wiped.
 */
#include "core/sphere/hostown.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/digest.h"
#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/platform/secretcopy.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"
#include "core/sphere/sphereserver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>

#include <QCoroTask>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString settingKey = u"sphereServer"_s;
const QString tokenLabel = u"talvi-sphere operator token"_s;

// Paths, servers and bodies are named before the awaits that take them: GCC 12 mishandles
// initializer lists and aggregate temporaries inside a co_await.
const QStringList healthPath{u"health"_s};
const QStringList spheresPath{u"spheres"_s};
const QStringList claimPath{u"claim"_s};
// Valid JSON that names nothing. It is enough to learn from the status how the server treats the
// caller's token.
const SphereBody emptyObject{QByteArrayLiteral("{}"), QByteArrayLiteral("application/json")};

const QString variablesHelp =
    u"SPHERE_OPERATOR_TOKEN in your Worker's Settings \u203a Variables and Secrets, then check again."_s;

// One request whose refusal is an outcome rather than an exception.
struct Attempt
{
    // Empty when `error` is set, so callers test `error` before they read the body.
    QByteArray body;
    std::optional<RunnerError> error;
};

// The parameters are taken by value because a coroutine can outlive the caller's temporaries; the
// copies live in its frame until the request is done.
QCoro::Task<Attempt> attempt(SphereServer server, QByteArray method, QStringList path, std::optional<QString> token,
                             std::optional<SphereBody> body)
{
    try {
        QByteArray answer = co_await serverRequest(std::move(server), std::move(method), std::move(path),
                                                   std::move(token), std::move(body));
        co_return Attempt{std::move(answer), std::nullopt};
    } catch (const RunnerError &error) {
        co_return Attempt{{}, error};
    }
}

// Keeps the token in the keyring; the keyring's sentence when it can't.
QCoro::Task<std::optional<QString>> saveToken(SecretStore &store, QString account, QString token)
{
    try {
        KeychainVault vault(HostOwn::tokenService, tokenLabel, store);
        co_await vault.save(std::move(account), std::move(token));
        co_return std::nullopt;
    } catch (const Error &error) {
        co_return error.sentence();
    }
}

// An empty `earlier` means either that nothing was held or that the keyring failed; `problem`
// tells the two apart and has to be looked at first.
struct Kept
{
    std::optional<QString> earlier; // what the keyring held for the server before
    std::optional<QString> problem;
};

QCoro::Task<Kept> keepToken(SecretStore &store, QString account, QString token)
{
    KeychainVault vault(HostOwn::tokenService, tokenLabel, store);
    try {
        Kept kept;
        // Read before the save, which writes to the same account; afterwards the earlier token
        // could no longer be learned for putBack().
        kept.earlier = co_await vault.read(account);
        co_await vault.save(account, token);
        co_return kept;
    } catch (const Error &error) {
        co_return Kept{std::nullopt, error.sentence()};
    }
}

// The server didn't take the token: the keyring gets back what it held for it.
QCoro::Task<> putBack(SecretStore &store, QString account, std::optional<QString> earlier)
{
    KeychainVault vault(HostOwn::tokenService, tokenLabel, store);
    try {
        // With no earlier token the entry is removed rather than left, so the keyring doesn't
        // offer a token that the server never accepted.
        if (earlier)
            co_await vault.save(account, *earlier);
        else
            co_await vault.remove(account);
    } catch (const Error &) {
        // The claim's own problem is the one to show.
    }
}

QString claimRefusal(const QString &host, const RunnerError &error)
{
    const QString refused = host + u" isn't claimed: "_s;
    // An error without a status counts as 0 and so falls to the default, which shows the error's
    // own message.
    switch (error.status().value_or(0)) {
    case 401:
        return refused
            + u"the claim code is wrong. Open the newest claim link in its log: a restart makes a new one."_s;
    case 400:
        return refused + u"it refused the token Talvo made. Update Talvo or the server."_s;
    case 409:
        return refused + u"it's claimed already. Its operator is the Talvo that claimed it."_s;
    default:
        return error.message();
    }
}

} // namespace

const QString HostOwn::tokenService = u"talvi-sphere-operator-token"_s;
const QUrl HostOwn::deployPage(u"https://deploy.workers.cloudflare.com/?url=https://github.com/brindle/talvi-sphere"_s);
const QString HostOwn::exampleWorker = u"https://talvi-sphere.your-name.workers.dev"_s;

HostOwn &HostOwn::shared()
{
    // The first call has to come after the QGuiApplication is constructed, since both the
    // clipboard and the parent are taken from it.
    static HostOwn *instance = new HostOwn(Settings::shared(), *QGuiApplication::clipboard(), systemSecretStore(),
                                           QCoreApplication::instance());
    return *instance;
}

HostOwn::HostOwn(Settings &settings, QClipboard &clipboard, SecretStore &store, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clipboard(&clipboard)
    , m_store(store)
{
    // "Nothing copied since" is this count still being the one read after the copy.
    connect(&clipboard, &QClipboard::dataChanged, this, [this] { ++m_clipboardChanges; });
    // The operator token doesn't outlive the application on the clipboard.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HostOwn::clearCopiedToken);
}

// Covers an object destroyed before the application quits. After aboutToQuit a second run does
// nothing, as the clipboard no longer holds the token's text.
HostOwn::~HostOwn() { clearCopiedToken(); }

QString HostOwn::tokenAccount(const QUrl &server)
{
    const QString host = server.host(QUrl::FullyEncoded);
    return server.port() < 0 ? host : host + QLatin1Char(':') + QString::number(server.port());
}

QString HostOwn::makeToken() { return QString::fromLatin1(crypto::encodeBase64Url(crypto::randomBytes(32))); }

void HostOwn::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    // Stored before the results are cleared, so listeners to checkedChanged and problemChanged
    // already see the new address; addressChanged comes last, when all three agree.
    m_address = address;
    setChecked(std::nullopt);
    setProblem(std::nullopt);
    Q_EMIT addressChanged();
}

void HostOwn::setChecked(std::optional<QUrl> checked)
{
    if (checked == m_checked)
        return;
    m_checked = std::move(checked);
    Q_EMIT checkedChanged();
}

void HostOwn::setMade(std::optional<Made> made)
{
    // Made has no equality operator, so unlike the other setters this one signals on each call,
    // even when none replaces none.
    m_made = std::move(made);
    Q_EMIT madeChanged();
}

void HostOwn::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void HostOwn::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

bool HostOwn::clipboardHoldsMadeToken() const
{
    // If the count was 5 after the copy and something else is copied, it becomes 6 and the token
    // counts as gone. The text is compared as well, so that a foreign text isn't wiped just
    // because the count still matches.
    return m_made && m_clipboard && m_clipboardChanges == m_made->clipboard
        && m_clipboard->text(QClipboard::Clipboard) == m_made->token;
}

void HostOwn::clearCopiedToken()
{
    if (clipboardHoldsMadeToken())
        m_clipboard->clear(QClipboard::Clipboard);
}

QUrl HostOwn::makeOperatorToken()
{
    const QString token = makeToken();
    if (m_clipboard)
        copySecretText(token, m_clipboard);
    // The count is read after the copy so that a change signalled during the copy is included.
    // Read earlier, it would make the token look replaced at once, and clearCopiedToken() would
    // leave it on the clipboard.
    setMade(Made{token, m_clipboardChanges});
    return deployPage;
}

QCoro::Task<> HostOwn::check()
{
    setChecked(std::nullopt);
    setProblem(std::nullopt);
    // Kept exactly as typed, because it is compared with m_address after the awaits; the trimmed
    // text could differ from an address nobody changed.
    const QString asked = m_address;
    QString text = asked.trimmed();
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (!text.contains(u"://"_s))
        text.prepend(u"https://"_s);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        setProblem(u"That isn't an address, like "_s + exampleWorker + u"."_s);
        co_return;
    }
    if (const std::optional<QString> problem = SphereServer::addressProblem(url)) {
        setProblem(*problem);
        co_return;
    }

    // This object may be destroyed while a request is pending. From the first await to the test of
    // `self`, only locals are used; that is why m_made is looked at beforehand.
    QPointer<HostOwn> self(this);
    setBusy(true);
    const SphereServer server{url};
    const QString host = server.hostName();
    // Without a made token there is nothing to look for on the server, and a good health answer
    // alone is enough.
    const bool probe = m_made.has_value();
    std::optional<QUrl> accepted;
    std::optional<QString> problem;
    const Attempt health = co_await attempt(server, "GET", healthPath, std::nullopt, std::nullopt);
    if (health.error) {
        problem = health.error->message();
    } else if (answerObject(health.body).value("ok"_L1) != QJsonValue(true)) {
        problem = host + u" answers, but not as a Talvosphere."_s;
    } else if (!probe) {
        accepted = url;
    } else {
        // Sent without a token on purpose: the status shows whether the server has one at all.
        // Whether it is the copied one is found out in useChecked().
        const Attempt created = co_await attempt(server, "POST", spheresPath, std::nullopt, emptyObject);
        const std::optional<int> status = created.error ? created.error->status() : std::nullopt;
        if (!created.error || status == 401) // creating a workspace takes an operator token: it has one
            accepted = url;
        else if (status == 403)
            problem = host + u" has no operator token yet. Paste the one Talvo copied as "_s + variablesHelp;
        else
            problem = created.error->message();
    }
    if (!self)
        co_return;
    // An answer about an address the user has since changed would speak for the new one.
    if (m_address == asked) {
        setChecked(accepted);
        setProblem(problem);
    }
    setBusy(false);
}

QCoro::Task<bool> HostOwn::useChecked()
{
    if (!m_checked || m_checked->host().isEmpty())
        co_return false;
    // Address and token are copied before the first await, since the user can change or clear both
    // members while the request runs.
    const QUrl url = *m_checked;
    const std::optional<QString> token = m_made ? std::optional<QString>(m_made->token) : std::nullopt;
    QPointer<HostOwn> self(this);
    setBusy(true);
    if (token) {
        std::optional<QString> problem;
        const SphereServer server{url};
        const Attempt created = co_await attempt(server, "POST", spheresPath, token, emptyObject);
        // Empty both on success and on a failure without a status, such as a broken connection.
        // `created.error` separates them: an empty status also differs from 400, so that failure
        // is reported and the token isn't saved.
        const std::optional<int> status = created.error ? created.error->status() : std::nullopt;
        if (status == 401 || status == 403) {
            problem = server.hostName()
                + u" doesn't have the token Talvo copied. Choose Deploy\u2026 for a new one "
                  "(close the page it opens), paste it as "_s
                + variablesHelp;
        } else if (created.error && status != 400) { // 400: it took the token and refused only the empty body
            problem = created.error->message();
        } else {
            // Reached only once the server has accepted the token, so an unproven one never
            // replaces what the keyring holds.
            problem = co_await saveToken(m_store, tokenAccount(url), *token);
        }
        if (!self)
            co_return false;
        if (problem) {
            setProblem(problem);
            setBusy(false);
            co_return false;
        }
        // Another token may have been made during the awaits. That newer one stays on the
        // clipboard and in m_made; only the one just proved is dropped.
        if (m_made && m_made->token == *token) {
            clearCopiedToken();
            setMade(std::nullopt);
        }
    }
    // The setting is written last, after the keyring save succeeded, so a failed save leaves the
    // server used so far in place.
    m_settings.setValue(settingKey, url.toString(QUrl::FullyEncoded));
    setAddress(QString());
    setChecked(std::nullopt); // also when the address was empty already
    setProblem(std::nullopt);
    setBusy(false);
    co_return true;
}

QCoro::Task<bool> HostOwn::claim(ClaimLink link)
{
    // Independent of m_made: this token goes straight to the keyring and the server and never
    // touches the clipboard.
    const QString token = makeToken();
    const SphereServer server{link.server};
    const QString host = server.hostName();
    const QString account = tokenAccount(link.server);
    QPointer<HostOwn> self(this);
    setBusy(true);
    // Kept before it is sent: a server that took a token nobody holds could never be claimed
    // again.
    const Kept kept = co_await keepToken(m_store, account, token);
    std::optional<QString> problem = kept.problem;
    if (!problem) {
        const SphereBody request = SphereBody::json({{u"code"_s, link.code}, {u"operator_token"_s, token}});
        const Attempt claimed = co_await attempt(server, "POST", claimPath, std::nullopt, request);
        if (claimed.error)
            problem = claimRefusal(host, *claimed.error);
        else if (answerObject(claimed.body).value("claimed"_L1) != QJsonValue(true))
            problem = host + u" answers, but not as a Talvosphere."_s;
        // A refusal and an answer without `claimed: true` are treated alike. If keepToken() itself
        // failed, nothing was sent and this step is skipped.
        if (problem)
            co_await putBack(m_store, account, kept.earlier);
    }
    if (!self)
        co_return false;
    if (problem) {
        setProblem(problem);
        setBusy(false);
        co_return false;
    }
    // Here the claim has succeeded and the token stays in the keyring, yet the result is false:
    // the server isn't adopted and the setting keeps its earlier value.
    if (SphereServer::addressProblem(link.server)) {
        setProblem(u"Claimed "_s + host
                   + u": its token is in your keyring. Talvo makes Talvospheres only on a public https address."_s);
        setBusy(false);
        co_return false;
    }
    m_settings.setValue(settingKey, link.server.toString(QUrl::FullyEncoded));
    setProblem(std::nullopt);
    setBusy(false);
    co_return true;
}

} // namespace talvo
