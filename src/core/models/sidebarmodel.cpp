/*
 * Holds the rows the sidebar shows and answers views from them, without working out groups or
 * counts itself. Whole lists come in through setRows() and are told as differences by id, while
 * select() changes one flag in place between such lists. spokenText() builds the words read aloud,
 * and data() reuses them as the shown text of the rows that carry no label.
 */
#include "core/models/sidebarmodel.h"

#include "core/records/job.h"
#include "core/records/jobrules.h"

namespace talvo {

// applyRows replaces and tells a kept row by this test alone, so a new field must be compared here
// too or a change in it never reaches the view.
bool SidebarRow::operator==(const SidebarRow &other) const
{
    // Rows sharing one job object match without a look inside it. Two objects with equal contents
    // match too, so a job replaced by an equal one tells nothing; a null job matches only another
    // null.
    const bool sameJob = job == other.job || (job && other.job && *job == *other.job);
    return kind == other.kind && id == other.id && group == other.group && type == other.type && label == other.label
        && count == other.count && countLabel == other.countLabel && needs == other.needs && open == other.open
        && sameJob && status == other.status && queued == other.queued && fresh == other.fresh
        && selected == other.selected && hidden == other.hidden && showingAll == other.showingAll
        && endsGroup == other.endsGroup;
}

void SidebarModel::setRows(const QList<SidebarRow> &rows)
{
    applyRows(m_rows, rows, [](const SidebarRow &row) -> const QString & { return row.id; });
}

// The flag is written into the held rows, and the next setRows() overwrites it with what its list
// says, so the owner must fill in `selected` there as well.
void SidebarModel::select(const std::function<bool(const QString &job)> &showing)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        SidebarRow &row = m_rows[i];
        if (row.kind != SidebarRow::Kind::task || !row.job)
            continue;
        const bool selected = showing(row.job->id);
        if (row.selected == selected)
            continue;
        row.selected = selected;
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

std::optional<int> SidebarModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return int(i);
    }
    return std::nullopt;
}

int SidebarModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// Only a task can be edited in place. The empty sentence and the loading bars stay enabled but
// cannot become the current selection.
Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    switch (m_rows.at(index.row()).kind) {
    case SidebarRow::Kind::task:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    case SidebarRow::Kind::empty:
    case SidebarRow::Kind::bone:
        return Qt::ItemIsEnabled;
    default:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
}

QString SidebarModel::spokenText(const SidebarRow &row)
{
    switch (row.kind) {
    case SidebarRow::Kind::newTask:
        return tr("New task");
    case SidebarRow::Kind::head: {
        // An open group "Work" with count 3, count label "tasks" and needs 1 reads "Hide Work, 3
        // tasks, 1 needs you"; with both numbers 0 it is just "Hide Work".
        QStringList parts{row.open ? tr("Hide %1").arg(row.label) : tr("Show %1").arg(row.label)};
        if (row.count >= 1)
            parts.append(QString::number(row.count) + u' ' + row.countLabel);
        if (row.needs >= 1)
            parts.append(row.needs == 1 ? tr("1 needs you") : tr("%1 need you").arg(row.needs));
        return parts.join(QStringLiteral(", "));
    }
    // A task row must have its job set, because the title is read through it.
    case SidebarRow::Kind::task:
        return displayTitle(*row.job) + QStringLiteral(", ") + WorkList::statusWord(row.status, row.queued, row.fresh);
    case SidebarRow::Kind::more:
        return row.showingAll ? tr("Show less") : tr("Show %1 more").arg(row.hidden);
    case SidebarRow::Kind::empty:
        return row.label;
    case SidebarRow::Kind::bone:
        return tr("Loading");
    }
    return {};
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (row.kind) {
        case SidebarRow::Kind::task:
            return displayTitle(*row.job);
        case SidebarRow::Kind::more:
        case SidebarRow::Kind::newTask:
        case SidebarRow::Kind::bone:
            return spokenText(row);
        default:
            return row.label;
        }
    case Qt::AccessibleTextRole:
        return spokenText(row);
    case IdRole:
        return row.id;
    case KindRole:
        return int(row.kind);
    case GroupRole:
        return row.group;
    case JobIdRole:
        return row.job ? QVariant(row.job->id) : QVariant();
    default:
        return {};
    }
}

} // namespace talvo
