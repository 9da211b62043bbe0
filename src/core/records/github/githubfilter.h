#pragma once

// Narrowing GitHub columns by project board, repository and milestone. A selection is a set of
// values of one dimension; the empty set shows all. Values chosen that no longer occur are
// ignored, so a selection that has become empty, or holds every value, shows all again.
// Stored as the empty text or a JSON array of the values, sorted.

#include "core/records/github/githubwork.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace talvo::GitHubFilter {

// The project of columns not on a board.
QString notOnABoard();

// The values each dimension offers, once each, in the order they first occur.
QStringList projects(const QList<GitHubWork::Column> &columns);
QStringList repos(const QList<GitHubWork::Column> &columns);
QStringList milestones(const QList<GitHubWork::Column> &columns);

// Projects drop whole columns; repositories and milestones drop items, and a column whose
// items all went with them.
QList<GitHubWork::Column> filtered(const QList<GitHubWork::Column> &columns, const QSet<QString> &projects,
                                   const QSet<QString> &repos, const QSet<QString> &milestones);

QSet<QString> decodeSelection(const QString &stored);
QString encodeSelection(const QSet<QString> &selection);

// Choosing `value` in a menu: from "all" it selects just it, otherwise it flips it; a choice
// that leaves nothing, or everything, stores the empty set.
void toggleSelection(const QString &value, QSet<QString> &selection, const QStringList &available);

// The title of a filter's menu button: the title while all show, the one value chosen, or
// "3 repositories".
QString selectionLabel(const QString &title, const QString &stored, const QStringList &available);

// The values that hold the query, ignoring case and accents; all of them for a blank query.
QStringList searchOptions(const QStringList &values, const QString &query);

} // namespace talvo::GitHubFilter
