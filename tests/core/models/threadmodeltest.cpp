/*
 * Checks that giving the model a new list of items is told to views as single row changes instead
 * of a reset, and that one row can be announced by its key. Items are matched by key from one list
 * to the next, so the two helpers make a turn row and a plain line with chosen keys.
 */
#include "core/models/threadmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

ThreadItem turnItem(const QString &id, const QString &text = u"Hi"_s)
{
    Turn turn;
    turn.id = id;
    turn.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    turn.text = text;
    return {ThreadBuilder::turnKey(id), ThreadItem::TurnRow{{turn, false, true}, false}, false};
}

ThreadItem line(ThreadItem::Line::Kind kind, const QString &key)
{
    return {key, ThreadItem::Line{kind, {}, false}, false};
}

TEST(ThreadModel, AppliesAThreadRowByRowAndTellsOneTurnAlone)
{
    ThreadModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const ThreadItem end = line(ThreadItem::Line::Kind::end, u"end"_s);
    model.setItems({turnItem(u"a"_s), turnItem(u"b"_s), end});

    // The spies start after the first fill, so they count the second setItems alone.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // An older turn on top, a changed one, one gone, a new one before the end.
    model.setItems({turnItem(u"z"_s), turnItem(u"a"_s, u"Edited"_s), turnItem(u"c"_s), end});
    // z and c are the two insertions and b the removal. Turn a keeps its key, so its new text is
    // one change, told at its new row 1 below z.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.rowOf(u"end"_s), 3);
    EXPECT_EQ(model.rowOf(ThreadBuilder::turnKey(u"b"_s)), std::nullopt);

    changed.clear();
    model.touch(ThreadBuilder::turnKey(u"c"_s), ThreadModel::StreamedRole);
    // A key without a row must be ignored: just the touch of c, at row 2, is counted below.
    model.touch(u"turn/unknown"_s, ThreadModel::StreamedRole);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{ThreadModel::StreamedRole});
}

} // namespace
} // namespace talvo::test
