/*
 * Lists the entries of a LiveSession that pass a filter. A row holds only a sequence number, and
 * the entry is read from the session when asked for; its position there is the sequence less
 * firstSequence(). Appends and changes are collected and applied together by flush, run from a
 * timer or just before a trim, while a reset or a new filter drops what was collected and
 * rebuilds. m_rows must stay in ascending order, because lowerRow searches it by halves.
 */
#include "core/models/transcriptmodel.h"

#include "core/feed/livesession.h"

#include <algorithm>

namespace talvo {

TranscriptModel::RowKind TranscriptModel::rowKind(const TranscriptEntry &entry)
{
    const QString &kind = entry.kind;
    if (kind == u"start")
        return RowKind::start;
    if (kind == u"said")
        return RowKind::said;
    if (kind == u"thought")
        return RowKind::thought;
    if (kind == u"you")
        return RowKind::you;
    if (kind == u"plan")
        return RowKind::plan;
    if (kind == u"tool")
        return RowKind::tool;
    if (kind == u"asked")
        return RowKind::asked;
    // A kind not named above still gets a row, as plain.
    return RowKind::plain;
}

bool TranscriptModel::shows(const TranscriptEntry &entry, TranscriptEntry::Filter filter)
{
    // The start entry passes whatever the filter.
    return entry.kind == u"start" || entry.belongsTo(filter);
}

TranscriptModel::TranscriptModel(LiveSession &session, QObject *parent)
    : QAbstractListModel(parent)
    , m_session(session)
{
    // With a zero interval the timer fires once control is back in the event loop, so signals that
    // arrive in one burst make one update.
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &TranscriptModel::flush);
    connect(&session, &LiveSession::appended, this, &TranscriptModel::onAppended);
    connect(&session, &LiveSession::changed, this, &TranscriptModel::onChanged);
    connect(&session, &LiveSession::trimmedTo, this, &TranscriptModel::onTrimmed);
    connect(&session, &LiveSession::reset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    connect(&session, &LiveSession::arrivingChanged, this, &TranscriptModel::onArriving);
    // Remembered so that onArriving can tell which row stops being written.
    m_arriving = session.arriving();
    rebuild();
}

void TranscriptModel::setFilter(TranscriptEntry::Filter filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    rebuild();
    endResetModel();
}

void TranscriptModel::rebuild()
{
    // What was collected is dropped because the rows are read from the session as it is now; a
    // pending append left in place would add its rows twice. Once views are attached, callers must
    // wrap this in a model reset.
    m_flush.stop();
    m_appendFrom = m_appendEnd = -1;
    m_changed.clear();
    m_rows.clear();
    const qint64 first = m_session.firstSequence();
    for (qsizetype p = 0; p < m_session.size(); ++p)
        if (shows(m_session.at(p), m_filter))
            m_rows.push_back(first + p);
}

void TranscriptModel::schedule()
{
    // A timer already running is left alone, so later signals join the batch instead of putting it
    // off.
    if (!m_flush.isActive())
        m_flush.start();
}

void TranscriptModel::onAppended(qint64 first, qsizetype count)
{
    // The first append fixes the start and later ones only move the end, which relies on ranges
    // that follow each other: (10, 2) and then (12, 3) give 10 up to, but not including, 15.
    if (m_appendFrom < 0)
        m_appendFrom = first;
    m_appendEnd = first + count;
    schedule();
}

void TranscriptModel::onChanged(qint64 sequence)
{
    if (m_appendFrom >= 0 && sequence >= m_appendFrom)
        return; // not shown yet: it comes in as it is now
    // The same sequence may be noted many times; flush removes the repeats.
    m_changed.push_back(sequence);
    schedule();
}

void TranscriptModel::onTrimmed(qint64 first)
{
    // Pending work goes first, so that the removal below counts rows that are up to date.
    flush();
    // With rows 3, 5 and 8 and a trim to 6 this gives 2, so the first two rows go. At 0 there is
    // no valid range to announce.
    const int gone = lowerRow(first);
    if (gone == 0)
        return;
    beginRemoveRows({}, 0, gone - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + gone);
    endRemoveRows();
}

void TranscriptModel::onArriving()
{
    // The writing role changes on the row that stops and on the one that starts.
    for (const std::optional<qint64> &n : {m_arriving, m_session.arriving()})
        if (n)
            if (const std::optional<qsizetype> position = m_session.positionOf(*n))
                onChanged(m_session.firstSequence() + *position);
    // Replaced only after the loop, which still needs the entry that was being written before.
    m_arriving = m_session.arriving();
}

int TranscriptModel::lowerRow(qint64 sequence) const
{
    return int(std::lower_bound(m_rows.begin(), m_rows.end(), sequence) - m_rows.begin());
}

void TranscriptModel::flush()
{
    // onTrimmed calls this directly, so the timer may still be running.
    m_flush.stop();
    const qint64 first = m_session.firstSequence();
    const qint64 end = first + m_session.size();

    if (!m_changed.empty()) {
        std::sort(m_changed.begin(), m_changed.end());
        m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
        // A change may move an entry into or out of the filter; that is rare, and told
        // row by row before the one range of changes.
        for (qint64 sequence : m_changed) {
            // The entry may have been trimmed since its change was noted.
            if (sequence < first || sequence >= end)
                continue;
            const bool member = shows(m_session.at(sequence - first), m_filter);
            const int row = lowerRow(sequence);
            // lowerRow gives the place where the sequence stands or would stand, so the same row
            // serves for both removal and insertion.
            const bool shown = row < int(m_rows.size()) && m_rows[row] == sequence;
            if (shown && !member) {
                beginRemoveRows({}, row, row);
                m_rows.erase(m_rows.begin() + row);
                endRemoveRows();
            } else if (!shown && member) {
                beginInsertRows({}, row, row);
                m_rows.insert(m_rows.begin() + row, sequence);
                endInsertRows();
            }
        }
        // Rows are looked up again because the pass above may have shifted them. One signal spans
        // them all: changes in rows 2 and 7 are told as 2 to 7, including the unchanged rows
        // between.
        int low = -1, high = -1;
        for (qint64 sequence : m_changed) {
            const int row = lowerRow(sequence);
            if (row < int(m_rows.size()) && m_rows[row] == sequence) {
                low = low < 0 ? row : std::min(low, row);
                high = std::max(high, row);
            }
        }
        // Emptied before the signal, so a change noted by a slot it runs is kept for the next
        // flush.
        m_changed.clear();
        if (low >= 0)
            Q_EMIT dataChanged(index(low), index(high));
    }

    if (m_appendFrom >= 0) {
        std::vector<qint64> added;
        // Cut to what the session still holds: an append of 10 to 14 after a trim to 12 adds only
        // 12, 13 and 14.
        for (qint64 sequence = std::max(m_appendFrom, first); sequence < std::min(m_appendEnd, end); ++sequence)
            if (shows(m_session.at(sequence - first), m_filter))
                added.push_back(sequence);
        m_appendFrom = m_appendEnd = -1;
        // Nothing is announced when the filter takes none of them, as an empty range is not valid
        // for beginInsertRows.
        if (!added.empty()) {
            const int from = int(m_rows.size());
            beginInsertRows({}, from, from + int(added.size()) - 1);
            m_rows.insert(m_rows.end(), added.begin(), added.end());
            endInsertRows();
        }
    }
}

// Goes from the entry's number to its position, then to its sequence and row. The result is empty
// when the session no longer has the entry or the filter leaves it out.
std::optional<int> TranscriptModel::rowOf(qint64 n) const
{
    const std::optional<qsizetype> position = m_session.positionOf(n);
    if (!position)
        return std::nullopt;
    const qint64 sequence = m_session.firstSequence() + *position;
    const int row = lowerRow(sequence);
    if (row < int(m_rows.size()) && m_rows[row] == sequence)
        return row;
    return std::nullopt;
}

// Unlike data(), this checks nothing: the row must exist and its entry must still be in the
// session.
const TranscriptEntry &TranscriptModel::entryAt(int row) const
{
    return m_session.at(m_rows[row] - m_session.firstSequence());
}

int TranscriptModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype position = m_rows[index.row()] - m_session.firstSequence();
    // A row whose entry the session does not hold reads as empty instead of reaching outside the
    // session.
    if (position < 0 || position >= m_session.size())
        return {};
    const TranscriptEntry &entry = m_session.at(position);
    switch (role) {
    case Qt::DisplayRole:
        // The summary stands in only when there is no text at all; a text that is present but
        // empty is shown as it is.
        return entry.text ? *entry.text : entry.summary.value_or(QString());
    case EntryRole:
        return QVariant::fromValue(entry);
    case KindRole:
        return int(rowKind(entry));
    case WritingRole:
        return m_session.arriving() == entry.n;
    case RevisionRole:
        return m_session.revisionAt(position);
    case NumberRole:
        return entry.n;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(EntryRole, "entry");
    names.insert(KindRole, "kind");
    names.insert(WritingRole, "writing");
    names.insert(RevisionRole, "revision");
    names.insert(NumberRole, "number");
    return names;
}

} // namespace talvo
