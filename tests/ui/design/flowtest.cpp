/*
 * Checks the arithmetic of two layouts on plain numbers, then the layouts themselves on real
 * widgets. For the flow, breakRows asks a measure for child sizes and groups them into rows, from
 * which flowSize gets the total size and placeRows the rectangles; the same gap has to go into
 * these calls for the results to agree. For the bubble, bubbleSize and bubblePlace take a measure
 * that answers an offered width.
 */
#include "ui/design/bubblelayout.h"
#include "ui/design/centeredflow.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace talvo {
namespace {

// Children of fixed ideal sizes; a child asked at a width W takes W and grows taller.
struct FakeChildren
{
    QList<QSizeF> ideal;
    mutable QList<int> asked;

    // Starts the counts in asked afresh. The returned function keeps a pointer to this object,
    // which must therefore outlive it; asked is mutable because the counting happens from a const
    // method.
    FlowMeasure measure() const
    {
        asked = QList<int>(ideal.size(), 0);
        return [this](qsizetype index, std::optional<qreal> width) {
            ++asked[index];
            const QSizeF size = ideal.at(index);
            if (!width)
                return size;
            return QSizeF(*width, size.height() * 2);
        };
    }
};

QList<QList<qsizetype>> indices(const QList<FlowRow> &rows)
{
    QList<QList<qsizetype>> out;
    for (const FlowRow &row : rows) {
        out.append(QList<qsizetype>());
        for (const FlowEntry &entry : row)
            out.last().append(entry.index);
    }
    return out;
}

TEST(CenteredFlow, RowsBreakWhereTheNextChildWouldNotFit)
{
    struct Case
    {
        const char *name;
        QList<QSizeF> children;
        qreal width;
        QList<QList<qsizetype>> rows;
        QSizeF size;
    };
    const qreal unbounded = std::numeric_limits<qreal>::infinity();
    // With a gap of 8, 100 + 8 + 92 is exactly 200 and stays, while 93 makes 201 and wraps, 30 + 8
    // + 30 = 68 high. The 400 wide child becomes 200 by 60. No children still give one row, an
    // empty one.
    const Case cases[] = {
        {"no children", {}, 300, {{}}, {0, 0}},
        {"exact fit stays", {{100, 30}, {92, 30}}, 200, {{0, 1}}, {200, 30}},
        {"one pixel over wraps", {{100, 30}, {93, 30}}, 200, {{0}, {1}}, {100, 68}},
        {"no width keeps one row", {{100, 30}, {300, 20}, {50, 40}}, unbounded, {{0, 1, 2}}, {466, 40}},
        {"oversize child alone at W", {{50, 30}, {400, 30}, {50, 30}}, 200, {{0}, {1}, {2}}, {200, 30 + 60 + 30 + 16}},
    };
    for (const Case &c : cases) {
        FakeChildren children{c.children};
        const QList<FlowRow> rows = breakRows(c.children.size(), children.measure(), c.width, 8);
        EXPECT_EQ(indices(rows), c.rows) << c.name;
        EXPECT_EQ(flowSize(rows, c.width, 8), c.size) << c.name;
        // A child wider than the limit is measured a second time, at that limit; with an infinite
        // width none is.
        for (qsizetype i = 0; i < c.children.size(); ++i)
            EXPECT_EQ(children.asked[i], c.children[i].width() > c.width ? 2 : 1) << c.name << " child " << i;
    }
}

TEST(CenteredFlow, TheWidthNeverExceedsTheProposal)
{
    // A child that stays wider than W after being asked at W.
    const FlowMeasure stubborn = [](qsizetype, std::optional<qreal>) { return QSizeF(500, 20); };
    EXPECT_EQ(flowSize(breakRows(1, stubborn, 200, 8), 200, 8).width(), 200);
}

TEST(CenteredFlow, CentredRowsSitAroundTheMiddle)
{
    FakeChildren children{{{100, 30}, {60, 20}}};
    const QList<FlowRow> rows = breakRows(2, children.measure(), 300, 8);
    // The row is 100 + 8 + 60 = 168 wide, so it starts at (300 - 168) / 2 = 66 and its second
    // child at 66 + 108 = 174.
    const QList<QRectF> centred = placeRows(rows, QRectF(0, 0, 300, 100), 8, true);
    ASSERT_EQ(centred.size(), 2);
    EXPECT_EQ(centred[0], QRectF(66, 0, 100, 30));
    EXPECT_EQ(centred[1], QRectF(174, 0, 60, 20)); // top-aligned in its row
    const QList<QRectF> leading = placeRows(rows, QRectF(10, 5, 300, 100), 8, false);
    EXPECT_EQ(leading[0].topLeft(), QPointF(10, 5));
    EXPECT_EQ(leading[1].topLeft(), QPointF(118, 5));
}

// Inside its contents margins, which its sizes count.
TEST(CenteredFlow, TheLayoutWrapsRealWidgetsInsideItsMargins)
{
    // Two children take 208 of the 220 px, so the third opens a second row at 30 + 8 = 38. The
    // margins of the second case add 12 to widths and 14 to heights: 316 becomes 328, and 68
    // becomes 82.
    const struct
    {
        QMargins margins;
        QSize hint;
        int height; // for 220 px between the margins
        QPoint third;
    } cases[] = {
        {{}, {316, 30}, 68, {0, 38}},
        {{5, 3, 7, 11}, {328, 44}, 82, {5, 41}},
    };
    for (const auto &c : cases) {
        QWidget host;
        auto *flow = new CenteredFlow(8, false, &host);
        flow->setContentsMargins(c.margins);
        for (int i = 0; i < 3; ++i) {
            auto *child = new QWidget;
            child->setFixedSize(100, 30);
            flow->addWidget(child);
        }
        const int width = 220 + c.margins.left() + c.margins.right();
        EXPECT_EQ(flow->sizeHint(), c.hint);
        EXPECT_EQ(flow->minimumSize(), QSize(100, 0).grownBy(c.margins));
        EXPECT_EQ(flow->heightForWidth(width), c.height);
        flow->setGeometry(QRect(0, 0, width, c.height));
        EXPECT_EQ(flow->itemAt(0)->geometry(), QRect(QPoint(c.margins.left(), c.margins.top()), QSize(100, 30)));
        EXPECT_EQ(flow->itemAt(2)->geometry(), QRect(c.third, QSize(100, 30)));
    }
}

TEST(BubbleLayout, TheChildHugsTheTrailingEdgeAtMostEightyPercentWide)
{
    // A wide text wraps to the share it is offered.
    const BubbleMeasure wide = [](qreal width) {
        return QSizeF(std::min<qreal>(width, 900), 900 / std::min<qreal>(width, 900) * 20);
    };
    // With no width proposed the result is 540 wide, and the child is offered 80 percent of that,
    // 432, which leaves 540 - 432 = 108 before it.
    EXPECT_EQ(bubbleSize(std::nullopt, wide), QSizeF(540, 900.0 / 432 * 20));
    EXPECT_EQ(bubblePlace(QRectF(0, 0, 540, 100), wide), QRectF(108, 0, 432, 900.0 / 432 * 20));

    const BubbleMeasure narrow = [](qreal width) { return QSizeF(std::min<qreal>(width, 120), 30); };
    // Offered 320 of the 400, it takes 120 and ends at 20 + 400 = 420, so it starts at 300.
    EXPECT_EQ(bubblePlace(QRectF(20, 10, 400, 100), narrow), QRectF(300, 10, 120, 30));

    QWidget host;
    auto *layout = new BubbleLayout(&host);
    auto *bubble = new QLabel(QString(200, u'w'));
    bubble->setWordWrap(true);
    layout->addWidget(bubble);
    layout->addWidget(new QLabel(QStringLiteral("ignored")));
    const QSize hint = layout->sizeHint();
    EXPECT_EQ(hint.width(), 540);
    // Only the first label counts towards the height.
    EXPECT_EQ(hint.height(), bubble->heightForWidth(std::min(432, bubble->sizeHint().width())));
    layout->setGeometry(QRect(0, 0, 540, hint.height()));
    EXPECT_LE(bubble->geometry().width(), 432);
    // QRect::right() is left + width - 1, hence the added one.
    EXPECT_EQ(bubble->geometry().right() + 1, 540);
}

} // namespace
} // namespace talvo
