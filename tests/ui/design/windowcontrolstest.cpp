/*
 * Drives four small window pieces with real Qt events and reads back what they show or do. The
 * chip is pressed, hovered and disabled in a shown host. The drag area gets hand-built mouse
 * events and counts the moves it would start. The focus helper is tried on a page in a stack, and
 * the layout is run by hand on a host that stays hidden. Each test builds its own widgets, so no
 * state passes between them.
 */
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/design/chipbutton.h"
#include "ui/design/eyelevel.h"
#include "ui/design/palette.h"
#include "ui/design/takeskeys.h"
#include "ui/design/windowdragarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(ChipButton, HoverLightensTheTextAndPressRaisesTheFill)
{
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    auto *chip = new ChipButton(QStringLiteral("Go to conversation"));
    row->addWidget(chip);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(chip->height(), ChipButton::chipHeight);
    EXPECT_EQ(chip->textColour(), Palette::textSecondary);
    EXPECT_EQ(chip->fillColour(), Palette::card);
    test::saveScreen(&host, QStringLiteral("chip"));

    // The press goes straight to the chip with no enter event before it, so the fill can be
    // checked apart from hovering: it rises while the text keeps its colour.
    QTest::mousePress(chip, Qt::LeftButton); // pressed, not hovered
    EXPECT_EQ(chip->fillColour(), Palette::raised);
    EXPECT_EQ(chip->textColour(), Palette::textSecondary);
    QTest::mouseRelease(chip, Qt::LeftButton);

    // Sent by hand so that the hover doesn't depend on where the real pointer stands.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(chip, &enter);
    EXPECT_TRUE(chip->isHovering());
    // The text colour is waited for rather than read at once, so a change that takes several turns
    // of the event loop passes too.
    EXPECT_TRUE(test::waitUntil([&] { return chip->textColour() == Palette::text; }));
    EXPECT_EQ(chip->fillColour(), Palette::raised);
    test::saveScreen(&host, QStringLiteral("chip-hovered"));

    int clicks = 0;
    QObject::connect(chip, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    chip->setEnabled(false);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
}

// Counts the moves it would hand to the window system.
class CountingDragArea : public WindowDragArea
{
public:
    using WindowDragArea::WindowDragArea;
    int moves = 0;

protected:
    // Stands in for the call to the window system. True tells the base class that the move was
    // taken.
    bool startMove() override
    {
        ++moves;
        return true;
    }
};

// Delivers the event before it returns. Button is the one that changed and held is the state after
// it: a release passes LeftButton with NoButton, a move NoButton with LeftButton.
void sendMouse(QWidget *to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

TEST(WindowDragArea, AMoveStartsOnADragAndAQuickClickStartsNone)
{
    // Two pixels past the threshold: with a drag distance of 10, far is 12 and the move from x 10
    // lands on x 22.
    const int far = QApplication::startDragDistance() + 2;
    const struct
    {
        const char *name;
        QList<QPoint> moves; // with the left button held, after a press at (10, 10)
        bool released; // before the moves
        int started;
    } cases[] = {
        {"a quick click", {}, true, 0},
        {"a press that trembles within the drag distance", {{11, 10}, {10, 11}}, false, 0},
        {"a drag", {{11, 10}, {10 + far, 10}, {20 + far, 10}}, false, 1},
        {"a move after the release", {{10 + far, 10}}, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountingDragArea area;
        area.resize(200, 40);
        sendMouse(&area, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
        if (c.released)
            sendMouse(&area, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
        // In the drag case the first move is one pixel and starts nothing, the second passes the
        // threshold, and the third goes on without a second start.
        for (const QPoint at : c.moves)
            sendMouse(&area, QEvent::MouseMove, at, Qt::NoButton, c.released ? Qt::NoButton : Qt::LeftButton);
        EXPECT_EQ(area.moves, c.started) << "one move per drag, none for a click";
    }
}

TEST(TakesKeys, APageTakesTheFocusOneTurnAfterEachShow)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *pages = new QStackedWidget;
    auto *blank = new QWidget;
    auto *page = new QLabel(QStringLiteral("Task"));
    new TakesKeys(page);
    // The first page added becomes the current one, so the page under test isn't shown yet when
    // the window opens.
    pages->addWidget(blank);
    pages->addWidget(page);
    layout->addWidget(field);
    layout->addWidget(pages);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A widget has the focus only in the active window, so hasFocus() below depends on this.
    window.activateWindow();
    // The second round shows that a later show takes the focus as well as the first.
    for (int round = 0; round < 2; ++round) {
        pages->setCurrentWidget(blank);
        field->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        pages->setCurrentWidget(page);
        EXPECT_TRUE(field->hasFocus()) << "not at once";
        EXPECT_TRUE(test::waitUntil([&] { return page->hasFocus(); })) << round;
    }
}

// A block of a fixed height for the layout to place.
class Block : public QWidget
{
public:
    explicit Block(int height)
        : m_height(height)
    {
    }
    QSize sizeHint() const override { return {100, m_height}; }

private:
    int m_height;
};

TEST(EyeLevel, PlacesTheFirstBlockAboveTheMiddle)
{
    struct Case
    {
        // For 600 and 200 the spare height is 400 and the block starts at 154, above the centred
        // 200. With no spare height, or with content taller than the bounds, the top stays 0.
        int bounds, content, top;
    };
    for (const Case &c : {Case{600, 200, 154}, Case{600, 800, 0}, Case{300, 300, 0}}) {
        QWidget host;
        auto *layout = new EyeLevel(&host);
        auto *block = new Block(c.content);
        auto *second = new Block(50);
        layout->addWidget(block);
        layout->addWidget(second);
        second->setGeometry(1, 2, 3, 4);
        host.resize(400, c.bounds);
        // A hidden host doesn't run its layout on a resize, so it is run here.
        layout->setGeometry(host.rect());
        EXPECT_EQ(block->geometry(), QRect(0, c.top, 400, c.content)) << c.bounds << " " << c.content;
        EXPECT_EQ(second->geometry(), QRect(1, 2, 3, 4)); // only the first is placed
    }
    QWidget empty;
    // Declared after its widget and so destroyed first, which takes it off its parent before the
    // parent would delete it.
    EyeLevel none(&empty);
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    none.setGeometry(QRect(0, 0, 10, 10));
}

} // namespace
} // namespace talvo
