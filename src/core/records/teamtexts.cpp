/*
 * Composes clash warnings, share titles and decision kind keys from plain strings and flags. The
 * clashText template in the header gathers those from pull request records and calls the overload
 * here.
 */
#include "core/records/teamtexts.h"

#include "core/records/characters.h"

#include <QSet>

namespace talvo {

namespace {

constexpr qsizetype filesNamed = 3;

} // namespace

std::optional<QString> clashText(const QStringList &names, const QStringList &files, bool sameCode)
{
    if (names.isEmpty())
        return std::nullopt;

    // Three names read "A, B and C", two "A and B".
    QString who;
    if (names.size() > 2)
        who = names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    else
        who = names.join(QStringLiteral(" and "));

    // Several pull requests can touch one file. The set finds repeats while the list keeps the
    // order of first sight.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &file : files) {
        if (!seen.contains(file)) {
            seen.insert(file);
            distinct.append(file);
        }
    }
    // first() must not be asked for more than there is. Five distinct files give three names "and
    // 2 more".
    QString what = distinct.first(qMin(distinct.size(), filesNamed)).join(QStringLiteral(", "));
    if (distinct.size() > filesNamed)
        what += QStringLiteral(" and %1 more").arg(distinct.size() - filesNamed);

    const QString opening = sameCode ? QStringLiteral("Same code changed in") : QStringLiteral("Also changed in");
    return opening + u' ' + who + QStringLiteral(" (") + what + u')';
}

QString shareTitle(const QString &owner, const QString &account)
{
    return upperFirst(owner) + QStringLiteral("\u2019s ") + account;
}

QString decisionKind(const QString &kindName, bool confirms, const std::optional<QString> &askType)
{
    // A confirmation outranks the ask type.
    if (confirms)
        return QStringLiteral("confirm");
    if (askType == QStringLiteral("review_request") || askType == QStringLiteral("host_approval"))
        return *askType;
    return kindName;
}

} // namespace talvo
