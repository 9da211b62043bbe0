/*
 * Replaces the rows of a keyed list model and checks the signals that lead from the old rows to
 * the new. A small model hands its list to the base class's applyRows, and a replay connected to
 * its signals repeats them on its own list of ids, which must end equal to the model's. The replay
 * copies the ids when it is made, so it has to come after the starting rows are set and before the
 * new ones. It also counts signals, so both the result and its cost are pinned.
 */
#include "core/models/keyedlistmodel.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

struct Row
{
    QString id;
    int value = 0;

    // Covers id and value: the id tells which row is kept, and this comparison tells whether the
    // kept row changed.
    bool operator==(const Row &) const = default;
};

class Rows : public KeyedListModel
{
public:
    void set(const QList<Row> &rows)
    {
        // The stored list itself is passed, for applyRows to bring up to the new one; the function
        // gives each row's key.
        applyRows(m_rows, rows, [](const Row &row) { return row.id; });
    }
    const QList<Row> &rows() const { return m_rows; }
    // A flat list has no children, so a valid parent answers 0.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return m_rows.at(index.row()).id;
    }

private:
    QList<Row> m_rows;
};

// Skipping empty parts makes an empty text an empty list; a plain split would give one row with an
// empty id. The value stays 0, so rows with the same id are equal.
QList<Row> rowsOf(const QString &ids)
{
    QList<Row> rows;
    for (const QString &id : ids.split(u' ', Qt::SkipEmptyParts))
        rows.append({id});
    return rows;
}

// What a view holds when it applies each signal to its own copy: every signal's rows must be
// where the model says they are, or the copy parts from the model.
struct Replay
{
    // The connections capture this without a context object, so a replay must stay where it was
    // built and the model must not change after it is gone.
    explicit Replay(Rows &model)
    {
        for (const Row &row : model.rows())
            ids.append(row.id);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this, &model](const QModelIndex &, int first, int last) {
                             // Rising order puts each id at its final index: for rows 1 to 2, the
                             // first goes in at 1 and the next at 2. The ids are read from the
                             // model during the signal, so its list must already hold them.
                             for (int at = first; at <= last; ++at)
                                 ids.insert(at, model.rows().at(at).id);
                             ++told;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            ids.remove(first, last - first + 1);
            ++told;
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                             // Qt gives the target as the row to insert before, counted with the
                             // moved row still in place, while QList::move wants the final index.
                             // Row 0 moved before row 3 ends at 2; row 3 moved before row 0 ends
                             // at 0. The last source row is ignored, so this replays moves of a
                             // single row.
                             ids.move(from, to > from ? to - 1 : to);
                             ++told;
                         });
        // A layout change names no rows to replay, so the ids are read afresh and it is counted
        // apart.
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this, &model] {
            ids.clear();
            for (const Row &row : model.rows())
                ids.append(row.id);
            ++layouts;
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++changed; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [] { ADD_FAILURE() << "reset"; });
    }

    QStringList ids;
    int told = 0;
    int changed = 0;
    int layouts = 0;
};

TEST(KeyedListModel, TellsTheChangesThatTurnTheShownRowsIntoTheNewOnes)
{
    struct Case
    {
        const char *name;
        QString before;
        QString after;
        int told; // inserts, removals and moves told
    };
    // A run of neighbours is one signal. From a b c d e f g to a d g, the runs b c and e f make 2;
    // from b d to a b c d e, the rows a, c and e go in apart and make 3. From a b c to c x y a, b
    // is removed, c moves up and x y goes in as one run: 3.
    const QList<Case> cases{
        {"same rows", u"a b c"_s, u"a b c"_s, 0},
        {"first rows", u""_s, u"a b c d"_s, 1},
        {"all gone", u"a b c d"_s, u""_s, 1},
        {"a run removed", u"a b c d e f"_s, u"a f"_s, 1},
        {"runs removed apart", u"a b c d e f g"_s, u"a d g"_s, 2},
        {"runs inserted apart", u"a d g"_s, u"a b c d e f g"_s, 2},
        {"narrowed then widened", u"b d"_s, u"a b c d e"_s, 3},
        {"one moved up", u"a b c d"_s, u"d a b c"_s, 1},
        {"moved and inserted", u"a b c"_s, u"c x y a"_s, 3},
        {"an id twice", u"a b"_s, u"a b a"_s, 1},
        {"an id twice, shown twice", u"a a b"_s, u"a b"_s, 2},
    };
    for (const Case &test : cases) {
        Rows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.set(rowsOf(test.before));
        Replay replay(model);
        model.set(rowsOf(test.after));
        const QStringList wanted = test.after.split(u' ', Qt::SkipEmptyParts);
        QStringList shown;
        for (const Row &row : model.rows())
            shown.append(row.id);
        EXPECT_EQ(shown, wanted) << test.name;
        EXPECT_EQ(replay.ids, wanted) << test.name;
        EXPECT_EQ(replay.told, test.told) << test.name;
        // Every value is 0 here, so no kept row can have changed.
        EXPECT_EQ(replay.changed, 0) << test.name;
        EXPECT_EQ(replay.layouts, 0) << test.name;
    }
}

// A burst that re-sorts a long list is one new layout, not a move per row: the rows a view
// holds on to (its selection, its current row) follow their ids, and the new and changed
// rows are still told as such.
TEST(KeyedListModel, AListReSortedWholeIsOneLayoutThatKeepsHeldRows)
{
    QList<Row> before;
    for (int i = 0; i < 200; ++i)
        before.append({u"r%1"_s.arg(i), 0});
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set(before);
    // A persistent index is what a view holds a row by. This one starts on r10 at row 10 and must
    // follow it to row 189.
    const QPersistentModelIndex held = model.index(10);
    Replay replay(model);

    // Reversed, index 50 is r149, which is removed. The new row at the front brings index 100 back
    // to r99, whose value becomes 7. That gives one removal, one insertion and one changed row
    // beside the new order.
    QList<Row> after(before.crbegin(), before.crend());
    after.removeAt(50);
    after.insert(0, {u"new"_s, 0});
    after[100].value = 7;
    model.set(after);

    QStringList wanted;
    for (const Row &row : after)
        wanted.append(row.id);
    EXPECT_EQ(replay.ids, wanted);
    EXPECT_EQ(replay.layouts, 1);
    EXPECT_EQ(replay.told, 2) << "the removal and the insertion";
    EXPECT_EQ(replay.changed, 1);
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(held.data().toString(), u"r10"_s);
    EXPECT_EQ(model.rows(), after);
}

TEST(KeyedListModel, AChangedRowIsToldInPlace)
{
    Rows model;
    model.set({{u"a"_s, 1}, {u"b"_s, 1}, {u"c"_s, 1}});
    Replay replay(model);
    // Only b differs. The replay's counters are not cleared between the calls to set, so the later
    // expectation of 2 is this change plus that of c.
    model.set({{u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 1}});
    EXPECT_EQ(replay.changed, 1);
    EXPECT_EQ(replay.told, 0);
    // Beside an insertion, the kept row that changed is still told, and only it.
    model.set({{u"x"_s, 0}, {u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 3}});
    EXPECT_EQ(replay.changed, 2);
    EXPECT_EQ(model.rows().at(3).value, 3);
    EXPECT_EQ(replay.ids, (QStringList{u"x"_s, u"a"_s, u"b"_s, u"c"_s}));
}

} // namespace
} // namespace talvo::test
