/*
 * Maps a tool to the fixed account id of its own login, turns the list of removed own logins into
 * stored text and back, and words the question asked before a removal. idFor() is the base:
 * isOwnLogin() compares an account against it, and removalMessage() picks its wording from that
 * answer.
 */
#include "core/settings/accountownlogins.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace talvo::OwnLogins {

namespace {

QString ownLoginsTr(const char *text) { return QCoreApplication::translate("OwnLogins", text); }

struct Maker
{
    QString tool;
    QString maker;
};

Maker makerOf(const QString &agent)
{
    if (agent == QLatin1StringView("codex"))
        return {QStringLiteral("Codex"), QStringLiteral("OpenAI")};
    if (agent == QLatin1StringView("cursor"))
        return {QStringLiteral("Cursor"), QStringLiteral("Cursor")};
    // Every other agent id, known or not, is worded as Claude Code.
    return {QStringLiteral("Claude Code"), QStringLiteral("Anthropic")};
}

// The ids the runner gives the accounts added here; any other id came from its configuration.
bool isAddedHere(const QString &id)
{
    // The whole id has to match: "0a1b2c3d" does, while "default", seven digits or capital letters
    // don't.
    static const QRegularExpression added(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{8}")));
    return added.match(id).hasMatch();
}

} // namespace

std::optional<QString> idFor(const QString &agent)
{
    if (agent == QLatin1StringView("claude"))
        return QStringLiteral("default");
    if (agent == QLatin1StringView("codex"))
        return QStringLiteral("codex");
    return std::nullopt;
}

// For "cursor" idFor() is empty, and an empty optional equals no id, so the answer is false.
bool isOwnLogin(const Account &account) { return idFor(account.agent) == account.id; }

QSet<QString> decode(const QString &stored)
{
    const QStringList pieces = stored.split(u',', Qt::SkipEmptyParts);
    return QSet<QString>(pieces.cbegin(), pieces.cend());
}

QString encode(const QSet<QString> &ids)
{
    // A set has no fixed order; sorting makes equal sets give equal text, so default and codex
    // become "codex,default".
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(u',');
}

QString removalMessage(const Account &account)
{
    const Maker maker = makerOf(account.agent);
    if (isOwnLogin(account)) {
        return ownLoginsTr(
                   "Talvo stops using %1's own login on this computer; nothing of it is deleted. Bring it back here "
                   "any time with Use %1's Own Login, under Add an account.")
            .arg(maker.tool);
    }
    QString message =
        ownLoginsTr("Talvo stops using it, and deletes the folder it made for it, if any. %1's own login on "
                    "this computer, and your account with %2, stay as they are: sign out there to end them.")
            .arg(maker.tool, maker.maker);
    if (account.agent == QLatin1StringView("claude"))
        message += u' ' + ownLoginsTr("Its keyring item for this account stays too; your keyring manager removes it.");
    // An own login has already returned above, so its fixed id isn't taken for a configured one
    // here.
    if (!isAddedHere(account.id))
        message += u' ' + ownLoginsTr("It's in talvid's configuration, so it can't be added back here.");
    return message;
}

} // namespace talvo::OwnLogins
