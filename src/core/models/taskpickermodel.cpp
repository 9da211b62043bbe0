/*
 * Narrows a list of jobs to those matching a search text and offers them as rows, one of them
 * highlighted. setTasks, setPicked and setQuery store their input and lead to refilter, which
 * builds the wanted rows afresh and hands them to applyRows, keyed by job id. Titles are
 * lower-cased once in setTasks, in lists parallel to m_tasks, so a new query only searches them.
 * m_lit may point past the last row; lit() clamps it on reading, so code that can move the
 * highlight takes lit() first and passes it to tellLit afterwards.
 */
#include "core/models/taskpickermodel.h"

#include "core/records/jobrules.h"

#include <algorithm>

namespace talvo {

namespace {

// Spaces and tabs only: a line break typed into the search is part of the query.
QString searchText(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query.at(start)))
        ++start;
    while (end > start && blank(query.at(end - 1)))
        --end;
    return query.mid(start, end - start);
}

} // namespace

TaskPickerModel::TaskPickerModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QList<Job> TaskPickerModel::matching(const QList<Job> &jobs, const QString &query)
{
    const QString wanted = searchText(query).toLower();
    if (wanted.isEmpty())
        return jobs;
    QList<Job> shown;
    for (const Job &job : jobs) {
        if (displayTitle(job).toLower().contains(wanted))
            shown.append(job);
    }
    return shown;
}

QString TaskPickerModel::statusWord(WorkMark mark)
{
    switch (mark) {
    case WorkMark::newWork:
        return QStringLiteral("New");
    case WorkMark::needs:
        return QStringLiteral("Needs you");
    case WorkMark::working:
        return QStringLiteral("Running");
    case WorkMark::queued:
        return QStringLiteral("Queued");
    case WorkMark::done:
        return QStringLiteral("Done");
    }
    // Reached only by a value that is none of the cases. Without a default label the compiler can
    // warn when an enumerator is added and not handled here.
    return {};
}

void TaskPickerModel::setTasks(QList<Job> tasks)
{
    // Rows refer to jobs by index into this list, so until refilter has run the old rows must not
    // be used with job().
    m_tasks = std::move(tasks);
    m_titles.clear();
    m_lowered.clear();
    m_titles.reserve(m_tasks.size());
    m_lowered.reserve(m_tasks.size());
    for (const Job &job : std::as_const(m_tasks)) {
        m_titles.append(displayTitle(job));
        m_lowered.append(m_titles.constLast().toLower());
    }
    refilter();
}

void TaskPickerModel::setPicked(const QList<QString> &ids)
{
    QSet<QString> picked(ids.cbegin(), ids.cend());
    if (picked == m_picked)
        return;
    m_picked = std::move(picked);
    refilter();
}

void TaskPickerModel::setQuery(const QString &query)
{
    // Taken before m_lit is cleared: refilter sees the highlight at 0 already and would not tell
    // the row that lost it. Moving from row 3 to 0 is therefore told by the outer tellLit.
    const int before = lit();
    m_query = query;
    m_lit = 0;
    refilter();
    tellLit(before);
}

// With m_lit at 5 and three rows this gives 2, and with no rows 0.
int TaskPickerModel::lit() const { return std::min(std::max(int(m_rows.size()) - 1, 0), m_lit); }

void TaskPickerModel::setLit(int row)
{
    const int before = lit();
    // Only the lower end is clamped here. A value past the last row is kept, and takes effect
    // again if more rows come in.
    m_lit = std::max(row, 0);
    tellLit(before);
}

TaskPickerModel::Outcome TaskPickerModel::handle(Key key)
{
    const int n = int(m_rows.size());
    switch (key) {
    case Key::up:
    case Key::down: {
        // Without rows the modulo below would divide by zero.
        if (n == 0) {
            setLit(0);
            break;
        }
        // Steps from the highlight as shown and wraps at both ends: with four rows, up from 0
        // gives (0 + 3) % 4 = 3 and down from 3 gives 0.
        const int c = std::min(n - 1, m_lit);
        setLit(key == Key::up ? (c + n - 1) % n : (c + 1) % n);
        break;
    }
    case Key::pick: {
        const int h = lit();
        // lit() is 0 even without rows, so h < n is what keeps job() from reading an empty list.
        if (h >= 0 && h < n)
            return {Outcome::Kind::pick, job(h)};
        break;
    }
    case Key::close:
        return {Outcome::Kind::close, std::nullopt};
    }
    return {};
}

std::optional<QString> TaskPickerModel::emptyText() const
{
    if (m_tasks.isEmpty())
        return QStringLiteral("No tasks yet");
    if (m_rows.isEmpty())
        return QStringLiteral("Nothing matches “") + m_query.trimmed() + QStringLiteral("”");
    return std::nullopt;
}

void TaskPickerModel::refilter()
{
    const int before = lit();
    const QString wanted = searchText(m_query).toLower();
    QList<Row> rows;
    rows.reserve(wanted.isEmpty() ? m_tasks.size() : 16);
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (!wanted.isEmpty() && !m_lowered.at(i).contains(wanted))
            continue;
        const Job &job = m_tasks.at(i);
        rows.append({job.id, i, m_titles.at(i), workMark(job), m_picked.contains(job.id)});
    }
    applyRows(m_rows, rows, [](const Row &row) -> const QString & { return row.id; });
    // Fewer rows can pull the highlight up without m_lit changing: at 4, going from five rows to
    // two moves it to row 1.
    tellLit(before);
}

void TaskPickerModel::tellLit(int before)
{
    const int now = lit();
    if (now == before)
        return;
    for (const int row : {before, now}) {
        // The earlier row may be gone after a filter, and without rows even 0 does not exist.
        if (row < m_rows.size())
            Q_EMIT dataChanged(index(row), index(row), {LitRole});
    }
}

int TaskPickerModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TaskPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.title + QStringLiteral(", ") + statusWord(row.mark);
    case IdRole:
        return row.id;
    case MarkRole:
        return int(row.mark);
    case StatusRole:
        return statusWord(row.mark);
    case PickedRole:
        return row.picked;
    case LitRole:
        return index.row() == lit();
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskPickerModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(MarkRole, "mark");
    names.insert(StatusRole, "status");
    names.insert(PickedRole, "picked");
    names.insert(LitRole, "lit");
    return names;
}

} // namespace talvo
