#pragma once

// The sidebar's home list as a list model: the "New task" row, a head per group, the task
// rows a group shows, its show-more row, and the empty state (loading bars or a sentence).
// Its owner works the rows out and hands them in whole; they are applied by id, so that a
// job's event changes its row, its head and at most one show-more row, and an open editor
// keeps its row.

#include "core/feed/jobrows.h"
#include "core/models/keyedlistmodel.h"
#include "core/records/worklist.h"

#include <functional>
#include <optional>

namespace talvo {

struct SidebarRow
{
    enum class Kind { newTask, head, task, more, empty, bone };

    Kind kind = Kind::newTask;
    QString id;
    // A head: its group's label, count and type (none when grouped by status).
    QString group; // a head's, a task's and a show-more row's group id
    std::optional<WorkType> type;
    QString label; // a head's label; the empty state's sentence
    qsizetype count = 0;
    QString countLabel;
    qsizetype needs = 0;
    bool open = true;
    // A task.
    JobRow job;
    WorkStatus status = WorkStatus::running;
    bool queued = false;
    bool fresh = false;
    bool selected = false;
    // A show-more row: how many the group hides, and whether it shows them now.
    qsizetype hidden = 0;
    bool showingAll = false;
    // The last row of an open group, which keeps a gap under it.
    bool endsGroup = false;

    bool operator==(const SidebarRow &other) const;
};

class SidebarModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole, // SidebarRow::Kind, as an int
        GroupRole,
        JobIdRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    void setRows(const QList<SidebarRow> &rows);
    // Marks the task rows whose job `showing` names as selected, telling only the rows that
    // changed: what the window shows moves without the rows being worked out again.
    void select(const std::function<bool(const QString &job)> &showing);
    const QList<SidebarRow> &rows() const { return m_rows; }
    const SidebarRow &row(int at) const { return m_rows.at(at); }
    std::optional<int> rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The words a task's state is read by ("New", "Queued", …).
    // What assistive technology reads for a row.
    static QString spokenText(const SidebarRow &row);

private:
    QList<SidebarRow> m_rows;
};

} // namespace talvo

// Rows move by their bytes when a long list shifts: none holds a pointer into itself.
Q_DECLARE_TYPEINFO(talvo::SidebarRow, Q_RELOCATABLE_TYPE);
