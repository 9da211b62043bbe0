// The focus ring of a scrolling box, the look of the window's alerts, and the sheets and
// dialogs that take a click whatever window was active.
#include "support/awaittask.h"
#include "support/screens.h"
#include "support/sheetclick.h"
#include "ui/design/alertlook.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/focushalo.h"
#include "ui/design/fonts.h"
#include "ui/design/linkquestion.h"
#include "ui/pages/artifacts/artifactviewer.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/signinsheetframe.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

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
    EXPECT_TRUE(test::waitUntil([&] { return scroll->focusPolicy() == Qt::NoFocus; }))
        << "nothing left to scroll, no stop";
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
        EXPECT_TRUE(test::waitUntil([&] { return box.width() >= alertWidthFor(box.windowTitle(), titleFont); }))
            << box.width() << " for " << alertWidthFor(box.windowTitle(), titleFont);
    }
}

// The window-modal sheets and dialogs outside the workspace pages take the click that lands
// in them whatever window was active, and with it the keys.
TEST(SheetClicks, EachSheetTakesAClickAndTheKeysWhateverWindowWasActive)
{
    QWidget page;
    page.resize(900, 700);
    page.show();
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
    } cases[] = {
        {"a settings confirmation",
         [&] { return askToConfirm(&page, u"Remove the watch?"_s, u"It stops pairing."_s, u"Remove"_s, {}); }},
        {"the link question",
         [&] {
             return LinkQuestion::ask(&page, QUrl(u"https://example.com/notes"_s), [](const QUrl &) { return true; });
         }},
        {"a sign-in sheet",
         [&] {
             auto *sheet = new SignInSheetFrame(420, &page);
             sheet->addTitle(u"Sign in to Plexum"_s);
             sheet->open();
             return sheet;
         }},
        {"the artifact viewer",
         [&] {
             auto *viewer =
                 new ArtifactViewer(ArtifactRef{u"a1"_s, 1}, std::nullopt, nullptr, std::nullopt, nullptr, &page);
             viewer->setAttribute(Qt::WA_DeleteOnClose);
             viewer->open();
             return viewer;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> sheet = c.open();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(test::takesAClickWhateverWindowWasActive(sheet));
        delete sheet;
    }
}

} // namespace
} // namespace talvo
