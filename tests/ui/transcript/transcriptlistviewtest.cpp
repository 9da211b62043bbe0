#include "ui/pages/transcript/transcriptlistview.h"

#include "support/awaittask.h"

#include <QAccessible>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

TEST(HeightIndex, FindsRowsAndTheirTopsAsPrefixSums)
{
    QRandomGenerator random(7);
    for (int size : {0, 1, 2, 7, 64, 1000}) {
        std::vector<int> heights;
        for (int i = 0; i < size; ++i)
            heights.push_back(int(random.bounded(1, 90)));
        HeightIndex index;
        index.assign(heights);
        // Point updates, as measures correct estimates.
        for (int i = 0; i < size / 3; ++i) {
            const int row = int(random.bounded(size));
            heights[std::size_t(row)] = int(random.bounded(1, 90));
            index.set(row, heights[std::size_t(row)]);
        }
        qint64 top = 0;
        for (int row = 0; row < size; ++row) {
            ASSERT_EQ(index.top(row), top) << size << " " << row;
            EXPECT_EQ(index.rowAt(top), row); // a row's first pixel
            EXPECT_EQ(index.rowAt(top + heights[std::size_t(row)] - 1), row); // and its last
            top += heights[std::size_t(row)];
        }
        EXPECT_EQ(index.total(), top);
        EXPECT_EQ(index.rowAt(top + 500), size - 1); // past the end: the last row
        if (size == 0) {
            EXPECT_EQ(index.rowAt(0), -1);
        }
    }
}

// Rows as tall as their text is long: ten pixels a character, guessed at 20 for all.
class LengthDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable int measured = 0;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return {option.rect.width(), int(index.data().toString().size()) * 10};
    }
};

struct ListFixture
{
    explicit ListFixture(int rows)
    {
        QStringList texts;
        for (int i = 0; i < rows; ++i)
            texts << QString(2 + i % 5, u'x');
        model.setStringList(texts);
        list.setItemDelegate(&delegate);
        list.setEstimate([](int, int) { return 20; });
        list.setModel(&model);
        list.resize(400, 600);
        list.show();
        list.doItemsLayout();
    }
    // The row at the top of the viewport and how far down the viewport its top is.
    std::pair<int, int> firstVisible() const
    {
        const QModelIndex index = list.indexAt(QPoint(1, 0)).isValid() ? list.indexAt(QPoint(1, 0))
                                                                       : list.indexAt(QPoint(1, 7));
        return {index.row(), list.visualRect(index).top()};
    }
    QStringListModel model;
    LengthDelegate delegate;
    TranscriptListView list;
};

TEST(TranscriptListView, MeasuresOnlyNearTheViewportWhateverTheLength)
{
    for (int rows : {2000, 100000}) {
        ListFixture f(rows);
        // Three screens at most: the one shown and one either side.
        EXPECT_LT(f.list.measuredRows(), 3 * 600 / 20 + 8) << rows;
        const int before = f.delegate.measured;
        f.list.scrollToBottom();
        EXPECT_LT(f.delegate.measured - before, 3 * 600 / 20 + 8) << rows;
        EXPECT_EQ(f.list.verticalScrollBar()->value(), f.list.verticalScrollBar()->maximum());
        // The last row is measured and sits at the bottom.
        const QModelIndex last = f.model.index(rows - 1);
        EXPECT_EQ(f.list.visualRect(last).height(), f.model.data(last).toString().size() * 10);
        EXPECT_EQ(f.list.visualRect(last).bottom(), f.list.viewport()->height() - 1);
    }
}

TEST(TranscriptListView, ACorrectionAboveNeverMovesTheTextRead)
{
    ListFixture f(2000);
    f.list.verticalScrollBar()->setValue(20000);
    const auto [row, y] = f.firstVisible();
    ASSERT_GT(row, 10);
    // A row just above the screen grows, and one far above too (not measured until near).
    f.model.setData(f.model.index(row - 2), QString(40, u'y'));
    f.model.setData(f.model.index(row / 2), QString(40, u'y'));
    spinFor(std::chrono::milliseconds(10)); // the turn's relayout
    EXPECT_EQ(f.list.visualRect(f.model.index(row - 2)).height(), 400); // measured again
    EXPECT_EQ(f.firstVisible(), std::make_pair(row, y));
    // A new width guesses every row again and keeps the place too.
    f.list.resize(300, 600);
    spinFor(std::chrono::milliseconds(10));
    EXPECT_EQ(f.firstVisible(), std::make_pair(row, y));
    // Removing rows above keeps it too, as a trim of the front does.
    f.model.removeRows(0, 5);
    spinFor(std::chrono::milliseconds(10));
    EXPECT_EQ(f.firstVisible(), std::make_pair(row - 5, y));
}

TEST(TranscriptListView, AWidthChangeMeasuresTheVisibleRowsOnly)
{
    ListFixture f(100000);
    f.list.verticalScrollBar()->setValue(500000);
    const int before = f.delegate.measured;
    f.list.resize(440, 600);
    f.list.doItemsLayout();
    EXPECT_LT(f.delegate.measured - before, 3 * 600 / 20 + 8);
}

TEST(TranscriptListView, KeysMoveTheCurrentRowAndEndFollowsTheEnd)
{
    ListFixture f(300);
    f.list.setFocus();
    f.list.setCurrentIndex(f.model.index(0));
    QTest::keyClick(&f.list, Qt::Key_Down);
    EXPECT_EQ(f.list.currentIndex().row(), 1);
    QTest::keyClick(&f.list, Qt::Key_PageDown);
    EXPECT_GT(f.list.currentIndex().row(), 10);
    QTest::keyClick(&f.list, Qt::Key_Home);
    EXPECT_EQ(f.list.currentIndex().row(), 0);
    EXPECT_EQ(f.list.verticalScrollBar()->value(), 0);
    QTest::keyClick(&f.list, Qt::Key_End);
    EXPECT_EQ(f.list.currentIndex().row(), 299);
    EXPECT_EQ(f.list.verticalScrollBar()->value(), f.list.verticalScrollBar()->maximum());

    QSignalSpy toggled(&f.list, &TranscriptListView::toggled);
    QSignalSpy copied(&f.list, &TranscriptListView::copyAsked);
    QTest::keyClick(&f.list, Qt::Key_Return);
    QTest::keyClick(&f.list, Qt::Key_Space);
    QTest::keyClick(&f.list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(toggled.size(), 2);
    EXPECT_EQ(copied.size(), 1);
}

TEST(TranscriptListView, TellsItsRowsToAssistiveTechnology)
{
    ListFixture f(3);
    f.list.setRowName([&](int row) { return QStringLiteral("Row %1").arg(row); });
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&f.list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface *row = list->child(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Row 1"));
    EXPECT_EQ(list->indexOfChild(row), 1);
    EXPECT_EQ(row->parent(), list);
    f.model.removeRows(0, 1);
    EXPECT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Row 1"));
}

} // namespace
} // namespace talvo::test
