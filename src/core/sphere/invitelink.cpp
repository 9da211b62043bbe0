/*
 * Writes invitation links as text and reads them back, and builds the sentences and the mail
 * around them. A link the system opened is rewritten to its https form and then goes through the
 * same parser as a pasted one, so both meet the same checks. The fragment stays encoded until it
 * has been split into fields, so an encoded separator inside a value can't end that value. Claim
 * links share the test of the talvo address but take their whole fragment as the code. Nothing
 * here keeps state between calls.
 */
#include "core/sphere/invitelink.h"

#include "core/platform/websignin.h"
#include "core/sphere/sphereserver.h"

#include <QDesktopServices>
#include <QHash>
#include <QRegularExpression>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

namespace {

// The fragment's fields; the first occurrence of a name counts.
QHash<QString, QString> fragmentFields(const QString &fragment)
{
    QHash<QString, QString> fields;
    // A name without a value is kept with an empty one, so contains() still finds it while the
    // presence test in parse() does not.
    for (const auto &[name, value] : queryPairs(fragment)) {
        if (!fields.contains(name))
            fields.insert(name, value.value_or(QString()));
    }
    return fields;
}

// The host and port after "talvo://<kind>/", or nothing when the path is anything else.
std::optional<QString> openedServer(const QUrl &url, QLatin1StringView kind, bool lowered)
{
    // The fragment must be there but may be empty at this point; the callers judge what is in it.
    if (url.scheme() != QLatin1StringView("talvo") || url.host(QUrl::FullyEncoded) != kind || url.hasQuery()
        || !url.hasFragment()) {
        return std::nullopt;
    }
    // "example.com:8443" matches, while user info, a bracketed IPv6 address, a further path
    // segment or an empty text does not.
    static const QRegularExpression serverName(u"^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"_s);
    QString rest = url.path(QUrl::FullyEncoded).mid(1);
    // Claim links ask for lower case because their host is compared with "localhost" afterwards.
    if (lowered)
        rest = rest.toLower();
    if (!serverName.match(rest).hasMatch())
        return std::nullopt;
    return rest;
}

} // namespace

QString encodeLinkField(const QString &text)
{
    // The listed characters are spared in addition to letters, digits and "-._~". As "&" is not
    // among them, the name "A&B" becomes "A%26B" and stays one field.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$'()*+,;:@/?"));
}

QString InviteLink::url() const
{
    QList<QPair<QString, QString>> pairs{{u"sphere"_s, sphere}, {u"name"_s, name}, {u"by"_s, by}};
    // The two are written as a pair because parse() refuses a link that has just one of them, or
    // either one empty.
    if (owner) {
        pairs.append({u"for"_s, *owner});
        pairs.append({u"talvi"_s, talvi.value_or(QString())});
    }
    if (domain)
        pairs.append({u"domain"_s, *domain});
    pairs.append({u"id"_s, id});
    pairs.append({u"secret"_s, secret});
    QStringList fields;
    for (const auto &[key, value] : pairs)
        fields.append(encodeLinkField(key) + QLatin1Char('=') + encodeLinkField(value));
    // Trailing slashes go first, so that the path comes out as exactly "/join", the only one
    // parse() accepts.
    QString address = server.toString(QUrl::FullyEncoded);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address + u"/join#"_s + fields.join(QLatin1Char('&'));
}

std::optional<InviteLink> InviteLink::parse(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.scheme() != QLatin1StringView("https") || url.host(QUrl::FullyEncoded).isEmpty()
        || url.path(QUrl::FullyEncoded) != QLatin1StringView("/join") || !url.hasFragment()) {
        return std::nullopt;
    }
    // Rebuilt from scheme, host and port alone, so that user info or a query in the pasted text
    // doesn't become part of the server.
    QUrl server;
    server.setScheme(url.scheme());
    server.setHost(url.host(QUrl::FullyEncoded), QUrl::TolerantMode);
    server.setPort(url.port());
    if (!server.isValid() || SphereServer::addressProblem(server))
        return std::nullopt;

    const QHash<QString, QString> fields = fragmentFields(url.fragment(QUrl::FullyEncoded));
    const auto present = [&](const char *key) { return !fields.value(QLatin1StringView(key)).isEmpty(); };
    if (!present("sphere") || !present("id") || !present("secret"))
        return std::nullopt;
    // These ask whether the name occurs, not whether it has a value: an empty "for" makes the link
    // unacceptable instead of turning it into one without an owner.
    const bool hasFor = fields.contains(u"for"_s);
    const bool hasTalvi = fields.contains(u"talvi"_s);
    if (hasFor != hasTalvi || (hasTalvi && (!present("for") || !present("talvi"))))
        return std::nullopt;

    InviteLink link;
    link.server = server;
    link.sphere = fields.value(u"sphere"_s);
    link.name = present("name") ? fields.value(u"name"_s) : link.sphere;
    link.by = fields.value(u"by"_s);
    if (hasFor) {
        link.owner = fields.value(u"for"_s);
        link.talvi = fields.value(u"talvi"_s);
    }
    link.id = fields.value(u"id"_s);
    link.secret = fields.value(u"secret"_s);
    if (present("domain"))
        link.domain = fields.value(u"domain"_s);
    return link;
}

std::optional<InviteLink> InviteLink::parseOpenedURL(const QUrl &url)
{
    const std::optional<QString> server = openedServer(url, "join"_L1, false);
    if (!server)
        return std::nullopt;
    // The fragment is handed on still encoded; decoded here, a "%26" inside a value would be taken
    // for a separator by parse().
    return parse(u"https://"_s + *server + u"/join#"_s + url.fragment(QUrl::FullyEncoded));
}

std::optional<QString> InviteLink::serverWarning() const
{
    if (SphereServer::configuredBase() == server)
        return std::nullopt;
    const QString named = SphereServer{server}.hostName();
    return u"This link is for "_s + named
        + u", not the Talvosphere server Talvo knows. Joining lets that server act for your Talvo for 30 days. "
          "Join only if you trust "_s
        + named + u"."_s;
}

std::optional<QString> InviteLink::ownerProblem(const QString &actingFor) const
{
    // A link without an owner suits everyone. Otherwise the names must match exactly, upper and
    // lower case included.
    if (!owner || *owner == actingFor)
        return std::nullopt;
    return u"This invite is for "_s + *owner + u", and this computer's Talvo acts for "_s + actingFor + u". Ask "_s
        + (by.isEmpty() ? u"the admin"_s : by) + u" for one for "_s + actingFor + u"."_s;
}

QUrl InviteLink::mailtoURL(const QStringList &to) const
{
    const QString invited = by.isEmpty() ? u"You're invited to "_s + name : by + u" has invited you to "_s + name;
    const QString body = invited
        + u", where our Talvos work together.\n\n"
          "In Talvo on your computer, open Settings \u203a Talvosphere and paste this link:\n\n"_s
        + url() + u"\n\nIt works for 7 days."_s;
    QUrl mail;
    mail.setScheme(u"mailto"_s);
    mail.setPath(to.join(QLatin1Char(',')));
    // The body contains url(), which is percent-encoded already, so its percent signs are encoded
    // once more: "%26" travels as "%2526" and the mail program decodes it back to the working
    // link.
    mail.setQuery(u"subject="_s + encodeLinkField(u"Join "_s + name + u" on Talvo"_s) + u"&body="_s
                      + encodeLinkField(body),
                  QUrl::StrictMode);
    return mail;
}

bool InviteLink::mail(const QStringList &to) const
{
    const QUrl mail = mailtoURL(to);
    return mail.isValid() && QDesktopServices::openUrl(mail);
}

std::optional<ClaimLink> ClaimLink::parseOpenedURL(const QUrl &url)
{
    const std::optional<QString> server = openedServer(url, "claim"_L1, true);
    const QString code = url.fragment(QUrl::FullyDecoded);
    if (!server || code.isEmpty())
        return std::nullopt;
    // The port is cut off for the comparison: "localhost:8080" gives "localhost".
    const QString host = server->section(QLatin1Char(':'), 0, 0);
    const bool loopback = host == QLatin1StringView("127.0.0.1") || host == QLatin1StringView("localhost");
    const QUrl address((loopback ? u"http://"_s : u"https://"_s) + *server, QUrl::StrictMode);
    // A loopback host is not put to the address rules, which every other host must pass.
    if (!address.isValid() || (!loopback && SphereServer::addressProblem(address)))
        return std::nullopt;
    return ClaimLink{address, code};
}

} // namespace talvo
