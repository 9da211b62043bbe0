#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace talvo {

// An invitation to a workspace as one piece of text: the server's address with "/join",
// then "#" and the fields as "name=value" pairs joined by "&". Whoever holds the id and the
// secret can join, so the secret travels only in the fragment, which browsers never send.
struct InviteLink
{
    QUrl server; // scheme, host and port only
    QString sphere;
    QString name;
    QString by; // who made it; may be empty
    std::optional<QString> owner; // the link's "for": the owner it was made for
    std::optional<QString> talvi; // present exactly when `owner` is
    QString id;
    QString secret;
    std::optional<QString> domain; // the e-mail domain it is limited to
    std::optional<qint64> members; // known only from a join preview; never in the text

    // The link's text.
    QString url() const;

    // A pasted link, or nothing when the text is no acceptable invitation link (white space
    // around it is ignored; the server must pass the address rules).
    static std::optional<InviteLink> parse(const QString &text);
    // A link the system opened: "talvo://join/<host>[:<port>]#<fields>".
    static std::optional<InviteLink> parseOpenedURL(const QUrl &url);

    // The warning shown before joining through a server other than the configured one.
    std::optional<QString> serverWarning() const;
    // Why this computer's Talvo, acting for `actingFor`, can't use a link made for another owner.
    std::optional<QString> ownerProblem(const QString &actingFor) const;

    // The invitation mail to `to`, as a mailto URL with its subject and body.
    QUrl mailtoURL(const QStringList &to) const;
    // Opens that mail in the user's mail application; false when it could not be opened.
    bool mail(const QStringList &to) const;

    bool operator==(const InviteLink &) const = default;
};

// A freshly started workspace server's claim link: "talvo://claim/<host>[:<port>]#<code>".
struct ClaimLink
{
    QUrl server; // https, or http for a loopback host
    QString code;

    static std::optional<ClaimLink> parseOpenedURL(const QUrl &url);

    bool operator==(const ClaimLink &) const = default;
};

// The encoding of a link's field names and values: everything outside the query characters
// of RFC 3986 is percent-encoded, and so are "&", "=", "#" and "%"; "+" stays as it is.
QString encodeLinkField(const QString &text);

} // namespace talvo
