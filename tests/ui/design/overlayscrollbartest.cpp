/*
 * Drives one scroll area through content that fits, content that overflows and a taller area, and
 * checks that the bar laid over it shows just in the middle state and shares its value with the
 * area's own vertical bar.
 */
#include "ui/design/overlayscrollbar.h"

#include "support/screens.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(OverlayScrollBar, ShowsOverTheEdgeOnlyWhileTheContentOverflowsAndScrollsIt)
{
    QScrollArea area;
    area.setAccessibleName(QStringLiteral("Page"));
    area.setWidgetResizable(true);
    // AlwaysOff hides the area's own bars, but the vertical one keeps its range and value, which
    // the checks below compare with.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setMinimumHeight(100);
    area.setWidget(content);
    auto *bar = new OverlayScrollBar(area);
    area.resize(300, 400);
    area.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisible()) << "nothing below the fold";

    // 1200 px in a 400 px area leaves about 800 px to scroll, so 300 and 50 are in range and not
    // clamped.
    content->setMinimumHeight(1200);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().right(), area.width() - 1) << "over the area's edge";
    EXPECT_EQ(area.viewport()->width(), area.width() - 2 * area.frameWidth()) << "it takes no width";
    EXPECT_EQ(bar->maximum(), area.verticalScrollBar()->maximum());

    // Either bar moves the other.
    bar->setValue(300);
    EXPECT_EQ(area.verticalScrollBar()->value(), 300);
    area.verticalScrollBar()->setValue(50);
    EXPECT_EQ(bar->value(), 50);
    test::saveScreen(&area, QStringLiteral("overlay-scroll-bar"));

    // A taller area that holds it all hides the bar again.
    area.resize(300, 1400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace talvo
