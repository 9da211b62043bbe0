#pragma once

// A list model over rows that each have an id. A new list is applied as the row changes that
// turn the shown list into it: rows removed, moved, inserted and changed, never a reset, so
// that a view keeps its selection, scroll position and running animations.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

namespace talvo {

class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Moves the shown rows to `rows`, told row by row. `Row` has a `QString id(const Row &)`
    // found by `idOf`, and ==.
    template<class Row, class IdOf>
    void applyRows(QList<Row> &shown, const QList<Row> &rows, IdOf idOf);

private:
    // More rows out of order than this are put in order as one layout change.
    static constexpr qsizetype fewMoves = 16;

    template<class Row, class IdOf>
    void reorderKept(QList<Row> &shown, const QList<Row> &rows, IdOf idOf);
    // Tells the layout change that put shown row i at place `to[i]`.
    void relayout(const QList<qsizetype> &to);
};

template<class Row, class IdOf>
void KeyedListModel::reorderKept(QList<Row> &shown, const QList<Row> &rows, IdOf idOf)
{
    // Each shown row's rank among the kept rows in the new order; a row repeated in either list
    // leaves the order to the row-by-row pass.
    QHash<QString, qsizetype> rank;
    rank.reserve(rows.size());
    for (const Row &row : rows) {
        if (rank.contains(idOf(row)))
            return;
        rank.insert(idOf(row), rank.size());
    }
    QList<qsizetype> ranks;
    ranks.reserve(shown.size());
    QList<bool> taken(rank.size(), false);
    qsizetype descents = 0;
    for (const Row &row : std::as_const(shown)) {
        const auto found = rank.constFind(idOf(row));
        if (found == rank.cend() || std::exchange(taken[*found], true))
            return;
        if (!ranks.isEmpty() && *found < ranks.constLast())
            ++descents;
        ranks.append(*found);
    }
    if (descents <= fewMoves)
        return;
    QList<qsizetype> byRank(ranks);
    std::sort(byRank.begin(), byRank.end());
    QList<qsizetype> to;
    to.reserve(ranks.size());
    for (const qsizetype r : std::as_const(ranks))
        to.append(std::lower_bound(byRank.cbegin(), byRank.cend(), r) - byRank.cbegin());
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<Row> ordered(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        ordered[to.at(i)] = std::move(shown[i]);
    shown = std::move(ordered);
    relayout(to);
}

template<class Row, class IdOf>
void KeyedListModel::applyRows(QList<Row> &shown, const QList<Row> &rows, IdOf idOf)
{
    // The same ids in the same order, as after most events: only the changed rows are told.
    if (shown.size() == rows.size()) {
        qsizetype at = 0;
        while (at < rows.size() && idOf(shown.at(at)) == idOf(rows.at(at)))
            ++at;
        if (at == rows.size()) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (!(shown.at(i) == rows.at(i))) {
                    shown[i] = rows.at(i);
                    Q_EMIT dataChanged(index(int(i)), index(int(i)));
                }
            }
            return;
        }
    }
    // Rows whose id is gone, from the back so that the rows before keep their places; a run of
    // them goes in one removal, so that narrowing a long list is not told row by row.
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    for (const Row &row : rows)
        wanted.insert(idOf(row));
    for (qsizetype last = shown.size() - 1; last >= 0; --last) {
        if (wanted.contains(idOf(shown.at(last))))
            continue;
        qsizetype first = last;
        while (first > 0 && !wanted.contains(idOf(shown.at(first - 1))))
            --first;
        beginRemoveRows({}, int(first), int(last));
        shown.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    // Rows that change places among themselves: a few are each told as a move; many (a burst
    // that re-sorts a long list) as one new layout, which keeps selection and scroll position
    // the same way, without a search and a shift of the list for each of them.
    reorderKept(shown, rows, idOf);
    // Then each place in turn: the row already there, one moved up from further down, or new
    // ones, a run of them inserted at once.
    QSet<QString> present;
    present.reserve(shown.size());
    for (const Row &row : std::as_const(shown))
        present.insert(idOf(row));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString id = idOf(rows.at(i));
        if (!present.contains(id)) {
            qsizetype end = i + 1;
            while (end < rows.size() && !present.contains(idOf(rows.at(end))))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            shown.insert(i, end - i, Row());
            for (qsizetype at = i; at < end; ++at) {
                shown[at] = rows.at(at);
                present.insert(idOf(rows.at(at)));
            }
            endInsertRows();
            i = end - 1;
            continue;
        }
        qsizetype at = i;
        while (at < shown.size() && idOf(shown.at(at)) != id)
            ++at;
        if (at == shown.size()) { // a second row of an id already placed
            beginInsertRows({}, int(i), int(i));
            shown.insert(i, rows.at(i));
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, int(at), int(at), {}, int(i));
            shown.move(at, i);
            endMoveRows();
        }
        if (!(shown.at(i) == rows.at(i))) {
            shown[i] = rows.at(i);
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Rows left over past the end: a second row of one id.
    if (shown.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(shown.size() - 1));
        shown.resize(rows.size());
        endRemoveRows();
    }
}

} // namespace talvo
