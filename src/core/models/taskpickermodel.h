#pragma once

// The rows of the task picker: the offered jobs whose title holds the search text, with a
// highlight the arrow keys move round and the ids already attached marked.

#include "core/models/keyedlistmodel.h"
#include "core/records/job.h"
#include "core/records/workmark.h"

#include <QSet>

#include <optional>

namespace talvo {

class TaskPickerModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MarkRole, // WorkMark, as an int
        StatusRole, // the status word
        PickedRole, // bool: already attached
        LitRole, // bool: the highlighted row
    };
    Q_ENUM(Role)

    enum class Key { up, down, pick, close };
    struct Outcome
    {
        enum class Kind { none, pick, close };
        Kind kind = Kind::none;
        std::optional<Job> job; // the job picked
    };

    explicit TaskPickerModel(QObject *parent = nullptr);

    // The jobs whose display title, lower-cased, holds the query trimmed of spaces and tabs
    // and lower-cased; every job for an empty query. Accents are not folded.
    static QList<Job> matching(const QList<Job> &jobs, const QString &query);
    static QString statusWord(WorkMark mark);

    void setTasks(QList<Job> tasks);
    void setPicked(const QList<QString> &ids);
    // Narrows the rows and highlights the first.
    void setQuery(const QString &query);
    const QString &query() const { return m_query; }
    // The highlighted row, kept within the rows shown; 0 without rows.
    int lit() const;
    void setLit(int row);
    Outcome handle(Key key);
    // What the picker says instead of rows, when it shows none.
    std::optional<QString> emptyText() const;
    const Job &job(int row) const { return m_tasks.at(m_rows.at(row).task); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        QString id;
        qsizetype task = 0; // in m_tasks
        QString title;
        WorkMark mark = WorkMark::queued;
        bool picked = false;
        bool operator==(const Row &) const = default;
    };
    void refilter();
    void tellLit(int before);

    QList<Job> m_tasks;
    QList<QString> m_lowered; // each task's title, lower-cased once per list
    QList<QString> m_titles;
    QSet<QString> m_picked;
    QString m_query;
    QList<Row> m_rows;
    int m_lit = 0;
};

} // namespace talvo
