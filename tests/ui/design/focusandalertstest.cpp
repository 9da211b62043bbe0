// The focus ring of a scrolling box, and the look of the window's alerts.
#include "support/screens.h"
#include "ui/design/alertlook.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/focushalo.h"
#include "ui/design/fonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// A box that scrolls is a Tab stop: the keyboard's focus there shows the ring over it, a
// click's does not, and a box with nothing to scroll takes no focus at all.
TEST(CappedScrollRing, TheKeyboardsFocusShowsTheRingOverTheBox)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *before = new QPushButton(u"Before"_s);
    column->addWidget(before);
    auto *text = new QLabel(u"Line\n"_s.repeated(40));
    auto *scroll = new CappedScroll(text, 120);
    scroll->setAccessibleName(u"Lines"_s);
    column->addWidget(scroll);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(scroll->focusPolicy() & Qt::TabFocus);

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    EXPECT_TRUE(scroll->showsFocusRing());
    auto *halo = window.findChild<FocusHalo *>();
    ASSERT_NE(halo, nullptr);
    EXPECT_TRUE(halo->isVisible());
    EXPECT_EQ(halo->geometry(), scroll->geometry());
    test::saveScreen(&window, u"capped-scroll-focus"_s);

    before->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(halo->isVisible());
    scroll->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(scroll->showsFocusRing());
    EXPECT_FALSE(halo->isVisible());

    text->setText(u"One line"_s);
    QTest::qWait(20);
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
}

// An alert carries the application's mark, never the style's stock icon, in the body text,
// and is as wide as the title bar above it needs.
TEST(AlertLook, TheMarkTheTypeScaleAndRoomForTheTitle)
{
    const struct
    {
        const char *name;
        QMessageBox::Icon icon;
        QString title;
    } cases[] = {
        {"a failure", QMessageBox::Warning, u"That didn\u2019t go through"_s},
        {"a question", QMessageBox::Question, u"Open Link"_s},
        {"a long title", QMessageBox::NoIcon, u"Leave \u201cAcme Engineering and Friends\u201d?"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox box(c.icon, c.title, c.title);
        box.setInformativeText(u"The runner answered 500."_s);
        box.addButton(QMessageBox::Ok);
        useAlertLook(box);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.iconPixmap().width(), alertMarkSize);
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        EXPECT_GE(box.width(), alertWidthFor(c.title, titleFont));
        EXPECT_GE(box.width(), alertLeastWidth);
        EXPECT_EQ(box.findChild<QPushButton *>()->font().pixelSize(), fontFor(FontRole::body).pixelSize());
        if (c.icon == QMessageBox::Warning)
            test::saveScreen(&box, u"alert-look"_s);
        // A later title is given its room too.
        box.setWindowTitle(c.title + u" and then some more words besides"_s);
        QTest::qWait(20);
        EXPECT_GE(box.width(), alertWidthFor(box.windowTitle(), titleFont));
    }
}

} // namespace
} // namespace talvo
