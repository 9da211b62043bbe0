/*
 * Reads the runner's sign-in answers into records and decides whether the pages they name may be
 * opened. Each decoder fills its record through a field table, and the account decoders then keep
 * the raw address text as well, because isSecurePage needs it beside the parsed QUrl. That check
 * takes its hosts from signInDomains, while a GitHub sign-in is held to one fixed page and a code
 * pattern. The decoders call neither check, so a caller has to ask before it opens a page.
 */
#include "core/records/api/signin.h"

#include "core/records/coding/fields.h"
#include "core/records/weblinks.h"

#include <QRegularExpression>

namespace talvo {

namespace {

struct AgentDomains
{
    QLatin1StringView agent;
    // Places an entry leaves out become empty views, which signInDomains skips. A fourth domain
    // for one agent needs a larger array.
    QLatin1StringView domains[3];
};

// The hosts of each agent maker's own sign-in pages, lower case, without a leading dot.
// A page passes on one of these hosts or on any subdomain of one.
constexpr AgentDomains signInTable[] = {
    {QLatin1StringView("claude"),
     {QLatin1StringView("claude.ai"), QLatin1StringView("claude.com"), QLatin1StringView("anthropic.com")}},
    {QLatin1StringView("codex"), {QLatin1StringView("openai.com"), QLatin1StringView("chatgpt.com")}},
    {QLatin1StringView("cursor"), {QLatin1StringView("cursor.com"), QLatin1StringView("cursor.sh")}},
};

const auto gitHubSignInFields = recordFields<GitHubSignIn>(field("url", &GitHubSignIn::url),
                                                           field("userCode", &GitHubSignIn::userCode),
                                                           field("expiresAt", &GitHubSignIn::expiresAt));

const auto gitHubLoginFields =
    recordFields<GitHubLogin>(field("gh", &GitHubLogin::gh), field("signedIn", &GitHubLogin::signedIn),
                              field("user", &GitHubLogin::user), field("signIn", &GitHubLogin::signIn));

// urlText has no entry: it comes from the same "url" member, and the decoders below fill it
// themselves.
const auto accountSignInFields = recordFields<AccountSignIn>(
    field("account", &AccountSignIn::account), field("url", &AccountSignIn::url),
    field("userCode", &AccountSignIn::userCode), field("pasteCode", &AccountSignIn::pasteCode),
    field("expiresAt", &AccountSignIn::expiresAt));

} // namespace

QList<QString> signInDomains(QStringView agent)
{
    QList<QString> domains;
    for (const AgentDomains &entry : signInTable) {
        if (agent != entry.agent)
            continue;
        for (QLatin1StringView domain : entry.domains) {
            // "codex" fills two of its three places; the empty third must not reach hostIsWithin
            // as a domain.
            if (!domain.isEmpty())
                domains.append(domain);
        }
    }
    return domains;
}

const QUrl &gitHubDeviceLoginPage()
{
    static const QUrl page(QStringLiteral("https://github.com/login/device"));
    return page;
}

bool AccountSignIn::isSecurePage(QStringView agent) const
{
    if (!urlText.startsWith(QLatin1StringView("https:")) || url.scheme() != QLatin1StringView("https")
        || hasUserInfo(url) || url.port() != -1)
        return false;
    // The encoded host is plain ASCII, with an international name in its "xn--" form, so it
    // compares directly with the table's names.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return false;
    // An unknown agent has no domains, so the loop never runs and the page is refused.
    for (const QString &domain : signInDomains(agent)) {
        if (hostIsWithin(host, domain))
            return true;
    }
    return false;
}

bool GitHubSignIn::isDeviceCode() const
{
    // Anchored, the pattern must cover the whole code: "ABCD-12345" and "abcd-1234" both fail.
    static const QRegularExpression code(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9]{4}-[A-Z0-9]{4}")));
    // The whole address is compared, so a query added to the right page fails too.
    return url == gitHubDeviceLoginPage() && code.match(userCode).hasMatch();
}

void decodeJson(const QJsonValue &json, GitHubSignIn &value) { gitHubSignInFields.decode(json, value); }
void decodeJson(const JsonView &json, GitHubSignIn &value) { gitHubSignInFields.decode(json, value); }
void decodeJson(const QJsonValue &json, GitHubLogin &value) { gitHubLoginFields.decode(json, value); }
void decodeJson(const JsonView &json, GitHubLogin &value) { gitHubLoginFields.decode(json, value); }
void decodeJson(const QJsonValue &json, AccountSignIn &value)
{
    accountSignInFields.decode(json, value);
    // A "url" that is missing or not a string gives empty text here, which isSecurePage refuses.
    value.urlText = json[QLatin1StringView("url")].toString();
}

void decodeJson(const JsonView &json, AccountSignIn &value)
{
    accountSignInFields.decode(json, value);
    value.urlText = json.member("url").toString();
}

} // namespace talvo
