#pragma once

// Texts over a few records of the runner's API: teammates' pull requests that touch a
// job's files, an account share a teammate lends, and the kind key of an inbox decision.
// Each reads only the fields it names, so it works on those records as they stand.

#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

// The warning from the names of teammates' pull requests ("@ann's #12"), all their files in
// order, and whether one of them changed the same code.
std::optional<QString> clashText(const QStringList &names, const QStringList &files, bool sameCode);

// The warning about teammates' pull requests: any list of records with `number`, `author`,
// `files` and an optional `clash` list.
template<class PullRequests>
std::optional<QString> clashText(const PullRequests &pullRequests)
{
    QStringList names;
    QStringList files;
    bool sameCode = false;
    for (const auto &pr : pullRequests) {
        names.append(QLatin1Char('@') + pr.author + QStringLiteral("'s #") + QString::number(pr.number));
        files.append(pr.files);
        sameCode = sameCode || (pr.clash && !pr.clash->isEmpty());
    }
    return clashText(names, files, sameCode);
}

// The title of an account share a teammate lends: "Ann’s work".
QString shareTitle(const QString &owner, const QString &account);

// The kind key of an inbox item's decision, from the name of the item's kind, whether its
// words carry a confirmation, and the type of the teammate's ask in its words, if any.
QString decisionKind(const QString &kindName, bool confirms, const std::optional<QString> &askType);

} // namespace talvo
