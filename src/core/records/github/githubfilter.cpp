/*
 * Narrows GitHub work columns by project, repository and milestone, and handles the selections
 * behind those filters. The values on offer are gathered from the columns, and Dimension weighs a
 * selection against them for filtering, toggling and labelling alike. An empty selection means no
 * filter, and so does one with nothing left on offer. Selections are stored as JSON text, which
 * decodeSelection and encodeSelection convert.
 */
#include "core/records/github/githubfilter.h"

#include "core/records/characters.h"
#include "core/records/coding/json.h"

#include <QJsonArray>

#include <algorithm>

namespace talvo::GitHubFilter {

namespace {

// Keeps first-seen order, so the values on offer follow the order of the columns and their items.
void appendOnce(QStringList &values, const QString &value)
{
    if (!values.contains(value))
        values.append(value);
}

QString projectOf(const GitHubWork::Column &column) { return column.project.value_or(notOnABoard()); }

// An item without a milestone gives an empty string, which milestones never offers, so such items
// drop out once a milestone filter is active.
QString milestoneOf(const GitHubWork::Item &item)
{
    return item.milestone ? GitHubWork::oneLine(*item.milestone) : QString();
}

// What a selection means against the values on offer: the part still on offer, or all of them.
struct Dimension
{
    QSet<QString> effective;
    bool filters = false;

    // With A, B and C on offer, a selection of B and X leaves B and filters; a selection of X
    // alone falls back to all three and filters nothing.
    Dimension(const QSet<QString> &selection, const QStringList &available)
    {
        const QSet<QString> all(available.cbegin(), available.cend());
        effective = selection & all;
        if (effective.isEmpty())
            effective = all;
        filters = effective != all;
    }

    // filters is tested first because an item without a milestone is never in effective, yet must
    // pass when nothing is filtered.
    bool passes(const QString &value) const { return !filters || effective.contains(value); }
};

} // namespace

QString notOnABoard() { return QStringLiteral("Not on a board"); }

QStringList projects(const QList<GitHubWork::Column> &columns)
{
    QStringList values;
    for (const GitHubWork::Column &column : columns)
        appendOnce(values, projectOf(column));
    return values;
}

QStringList repos(const QList<GitHubWork::Column> &columns)
{
    QStringList values;
    for (const GitHubWork::Column &column : columns) {
        for (const GitHubWork::Item &item : column.items)
            appendOnce(values, item.repo);
    }
    return values;
}

QStringList milestones(const QList<GitHubWork::Column> &columns)
{
    QStringList values;
    for (const GitHubWork::Column &column : columns) {
        for (const GitHubWork::Item &item : column.items) {
            if (const QString milestone = milestoneOf(item); !milestone.isEmpty())
                appendOnce(values, milestone);
        }
    }
    return values;
}

QList<GitHubWork::Column> filtered(const QList<GitHubWork::Column> &columns, const QSet<QString> &projectSelection,
                                   const QSet<QString> &repoSelection, const QSet<QString> &milestoneSelection)
{
    // The options come from the unfiltered columns, so narrowing one dimension does not shrink
    // what another is weighed against.
    const Dimension byProject(projectSelection, projects(columns));
    const Dimension byRepo(repoSelection, repos(columns));
    const Dimension byMilestone(milestoneSelection, milestones(columns));
    QList<GitHubWork::Column> kept;
    for (const GitHubWork::Column &column : columns) {
        if (!byProject.passes(projectOf(column)))
            continue;
        GitHubWork::Column narrowed{column.name, column.project, {}};
        for (const GitHubWork::Item &item : column.items) {
            if (byRepo.passes(item.repo) && byMilestone.passes(milestoneOf(item)))
                narrowed.items.append(item);
        }
        // A column that came without items stays.
        if (!narrowed.items.isEmpty() || column.items.isEmpty())
            kept.append(std::move(narrowed));
    }
    return kept;
}

QSet<QString> decodeSelection(const QString &stored)
{
    try {
        const QList<QString> values = fromJson<QList<QString>>(stored.toUtf8());
        return QSet<QString>(values.cbegin(), values.cend());
    } catch (const DecodeError &) {
        // Text that cannot be decoded counts as no selection, so the filters then let everything
        // through.
        return {};
    }
}

QString encodeSelection(const QSet<QString> &selection)
{
    if (selection.isEmpty())
        return {};
    // A QSet has no fixed order; sorting makes equal selections give the same text.
    QStringList values(selection.cbegin(), selection.cend());
    std::sort(values.begin(), values.end(),
              [](const QString &a, const QString &b) { return compareByCodePoint(a, b) < 0; });
    return QString::fromUtf8(serializeJson(QJsonArray::fromStringList(values)));
}

void toggleSelection(const QString &value, QSet<QString> &selection, const QStringList &available)
{
    const QSet<QString> all(available.cbegin(), available.cend());
    // Starting from effective drops values no longer on offer. With A, B and C on offer and
    // nothing chosen, toggling B gives B alone; toggling B again, or adding A and C, reaches the
    // full set, which is kept as an empty selection.
    QSet<QString> chosen = Dimension(selection, available).effective;
    if (chosen == all)
        chosen = {value};
    else if (chosen.remove(value))
        chosen = chosen.isEmpty() ? all : chosen;
    else
        chosen.insert(value);
    selection = chosen == all ? QSet<QString>() : chosen;
}

QString selectionLabel(const QString &title, const QString &stored, const QStringList &available)
{
    const QSet<QString> selection = decodeSelection(stored);
    if (selection.isEmpty())
        return title;
    const Dimension dimension(selection, available);
    if (!dimension.filters)
        return title;
    if (dimension.effective.size() == 1) {
        // effective is a subset of available, so the search finds its one value.
        const auto first = std::find_if(available.cbegin(), available.cend(), [&dimension](const QString &value) {
            return dimension.effective.contains(value);
        });
        return *first;
    }
    // Two chosen values under the title "Repos" read "2 repos".
    return QString::number(dimension.effective.size()) + QLatin1Char(' ') + title.toLower();
}

QStringList searchOptions(const QStringList &values, const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return values;
    QStringList found;
    for (const QString &value : values) {
        if (containsForSearch(value, trimmed))
            found.append(value);
    }
    return found;
}

} // namespace talvo::GitHubFilter
