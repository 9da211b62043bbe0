// The base controls from the keyboard and from assistive technology: Tab order, Space and
// Return, the focus ring, disabled controls, and the names and states they report.
#include "support/awaittask.h"
#include "support/pictures.h"
#include "support/screens.h"
#include "ui/design/controlbutton.h"
#include "ui/design/linetabs.h"
#include "ui/design/metrics.h"
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/textbutton.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace talvo {
namespace {

using Tab = WorkList::Tab;

CardOption controlOption(const QString &label, bool recommended = false)
{
    return CardOption{label, label.toLower(), std::nullopt, recommended, CardOption::Role::plain};
}

// One of each base control in a row, in a shown and active window, with one disabled pill
// among them. The fields are in Tab order.
struct Row
{
    QWidget window;
    QWidget *line = nullptr;
    PillButton *merge = nullptr;
    OptionPill *approve = nullptr;
    PillButton *retry = nullptr; // disabled
    TextButton *details = nullptr;
    LineTabs *tabs = nullptr;

    Row()
    {
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, Palette::window);
        window.setPalette(colours);
        auto *stack = new QVBoxLayout(&window);
        stack->setContentsMargins(20, 16, 20, 16);
        line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(Metrics::gap);
        merge = new PillButton(QStringLiteral("Merge"), true);
        approve = new OptionPill(controlOption(QStringLiteral("Approve")), 0, false, false);
        retry = new PillButton(QStringLiteral("Retry"));
        retry->setEnabled(false);
        details = new TextButton(QStringLiteral("Details"), fontFor(FontRole::label), Palette::textTertiary);
        details->setTrailingSymbol(QStringLiteral("chevron.right"), 9);
        for (QWidget *control : std::initializer_list<QWidget *>{merge, approve, retry, details})
            row->addWidget(control);
        row->addStretch(1);
        stack->addWidget(line);
        tabs = new LineTabs(Tab::running, {{Tab::todo, 2}, {Tab::running, 3}, {Tab::done, 14}});
        stack->addWidget(tabs);
        window.resize(560, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QList<QAbstractButton *> reachable() const
    {
        return {merge, approve, details, tabs->button(Tab::todo), tabs->button(Tab::running), tabs->button(Tab::done)};
    }
};

QImage drawn(QWidget *widget) { return test::drawnOn(widget, Palette::window); }

// How many pixels have the focus ring's colour.
int ringPixels(const QImage &image, const QRect &area = {}) { return test::pixelsOf(image, Palette::focusRing, area); }

int ringPixels(QWidget *widget) { return ringPixels(drawn(widget)); }

// Where `control` stands in its row's window.
QRect placeIn(const Row &row, const QWidget *control)
{
    return {control->mapTo(&row.window, QPoint()), control->size()};
}

QAccessibleInterface *accessible(QWidget *widget) { return QAccessible::queryAccessibleInterface(widget); }

TEST(Controls, TabReachesEachEnabledControlInOrderAndPassesOverADisabledOne)
{
    Row row;
    // The window gives its first control the focus when it becomes active; Tab goes on from
    // there and comes round to it again.
    QList<QWidget *> reached{QApplication::focusWidget()};
    for (qsizetype step = 0; step < row.reachable().size(); ++step) {
        QTest::keyClick(reached.last(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        reached.append(QApplication::focusWidget());
    }
    QList<QWidget *> expected;
    for (QAbstractButton *button : row.reachable())
        expected.append(button);
    expected.append(row.merge);
    EXPECT_EQ(reached, expected);

    // Shift+Tab walks back over the disabled pill too.
    row.details->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row.details, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), row.approve);

    // Neither the mouse nor a call gives a disabled control the focus; disabling the focused
    // control moves the focus on.
    row.retry->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(row.retry->hasFocus());
    QTest::mouseClick(row.retry, Qt::LeftButton);
    EXPECT_FALSE(row.retry->hasFocus());
    row.merge->setFocus(Qt::TabFocusReason);
    row.merge->setEnabled(false);
    EXPECT_FALSE(row.merge->hasFocus());
    EXPECT_FALSE(accessible(row.merge)->state().focusable);
    EXPECT_TRUE(accessible(row.merge)->state().disabled);
}

TEST(Controls, SpaceAndReturnClickTheFocusedControlAndADisabledOneIgnoresThem)
{
    Row row;
    QSignalSpy picked(row.tabs, &LineTabs::picked);
    for (QAbstractButton *button : row.reachable()) {
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus()) << button->text().toStdString();
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier); // someone else's shortcut
        QTest::keyClick(button, Qt::Key_A);
        EXPECT_EQ(clicked.size(), 3) << button->text().toStdString();
    }
    // Each tab reports itself as picked, once for each of its three clicks.
    ASSERT_EQ(picked.size(), 9);
    EXPECT_EQ(picked[0][0].value<Tab>(), Tab::todo);
    EXPECT_EQ(picked[8][0].value<Tab>(), Tab::done);

    QSignalSpy retried(row.retry, &QAbstractButton::clicked);
    QTest::keyClick(row.retry, Qt::Key_Space);
    QTest::keyClick(row.retry, Qt::Key_Return);
    QTest::mouseClick(row.retry, Qt::LeftButton);
    accessible(row.retry)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(accessible(row.retry)->actionInterface()->actionNames().isEmpty()
                || !accessible(row.retry)->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(retried.size(), 0);

    // Assistive technology presses an enabled control as a click does.
    QSignalSpy merged(row.merge, &QAbstractButton::clicked);
    accessible(row.merge)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(merged.size(), 1);
}

// A click gives each base control the keyboard's focus, as Qt's own buttons take it, with no
// ring: the next Tab goes on from the control clicked.
TEST(Controls, AClickedControlTakesTheFocusWithoutTheRing)
{
    Row row;
    const QList<QAbstractButton *> reachable = row.reachable();
    for (qsizetype at = 0; at + 1 < reachable.size(); ++at) {
        QAbstractButton *button = reachable.at(at);
        SCOPED_TRACE(button->text().toStdString());
        row.merge->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->hasFocus());
        EXPECT_FALSE(static_cast<ControlButton *>(button)->showsFocusRing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), reachable.at(at + 1));
    }
}

TEST(Controls, TheFocusRingShowsOnlyOnTheControlTheKeyboardFocused)
{
    Row row;
    // The window's opening focus shows no ring until the keyboard moves it.
    ASSERT_EQ(QApplication::focusWidget(), row.merge);
    EXPECT_FALSE(row.merge->showsFocusRing());
    EXPECT_EQ(ringPixels(row.merge), 0);
    QTest::keyClick(row.merge, Qt::Key_Tab);
    EXPECT_TRUE(row.approve->showsFocusRing());

    // Leaving the window and coming back keeps the ring where it was.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(row.approve->showsFocusRing());
    QApplication::setActiveWindow(&row.window);
    EXPECT_TRUE(row.approve->showsFocusRing());

    for (QAbstractButton *button : row.reachable()) {
        button->clearFocus();
        button->setFocus(Qt::TabFocusReason);
        for (QAbstractButton *other : row.reachable()) {
            const bool focused = other == button;
            EXPECT_EQ(static_cast<ControlButton *>(other)->showsFocusRing(), focused);
            const int pixels = ringPixels(other);
            if (focused)
                EXPECT_GT(pixels, 20) << other->text().toStdString();
            else
                EXPECT_EQ(pixels, 0) << other->text().toStdString() << " while " << button->text().toStdString();
        }
    }
}

TEST(Controls, AssistiveTechnologyReadsTheNameAsItIsNow)
{
    PillButton pill(QStringLiteral("Merge"));
    TextButton text(QStringLiteral("Open task"), fontFor(FontRole::caption), Palette::textTertiary);
    OptionPill answer(controlOption(QStringLiteral("Allow once")), 0, false, false);
    EXPECT_EQ(accessible(&answer)->text(QAccessible::Name), QStringLiteral("Allow once"));
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{&pill, &text}) {
        QAccessibleInterface *face = accessible(button);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Button);
        const QString before = button->text();
        EXPECT_EQ(face->text(QAccessible::Name), before);
        button->setText(before + QStringLiteral(" now"));
        EXPECT_EQ(face->text(QAccessible::Name), before + QStringLiteral(" now"));
        // A name set on purpose wins over the text.
        button->setAccessibleName(QStringLiteral("Spoken"));
        EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Spoken"));
    }
}

TEST(Controls, ATabSpeaksItsCountAndWhetherItIsChosen)
{
    LineTabs tabs(Tab::running, {{Tab::running, 3}, {Tab::done, 14}});
    QAccessibleInterface *running = accessible(tabs.button(Tab::running));
    QAccessibleInterface *done = accessible(tabs.button(Tab::done));
    EXPECT_EQ(running->role(), QAccessible::PageTab);
    EXPECT_EQ(running->text(QAccessible::Name), QStringLiteral("Running, 3"));
    EXPECT_EQ(done->text(QAccessible::Name), QStringLiteral("Completed, 14"));
    EXPECT_TRUE(running->state().selected);
    EXPECT_FALSE(done->state().selected);

    tabs.setCounts({{Tab::running, 4}, {Tab::done, 14}});
    EXPECT_EQ(running->text(QAccessible::Name), QStringLiteral("Running, 4"));
    tabs.setCounts({{Tab::done, 15}}); // no entry reads as none
    EXPECT_EQ(running->text(QAccessible::Name), QStringLiteral("Running, 0"));
    tabs.setTab(Tab::done);
    EXPECT_FALSE(running->state().selected);
    EXPECT_TRUE(done->state().selected);
}

// Each base control, once with its ring: the row is drawn again for every step of Tab, and
// each picture has the ring around the focused control and nowhere else. Then the row as it
// is and with its controls disabled, each disabled one dimmed, not gone.
TEST(ControlScreens, FocusRingsAndDisabledControls)
{
    {
        Row row;
        auto *sheet = new QWidget;
        sheet->setAutoFillBackground(true);
        sheet->setPalette(row.window.palette());
        auto *shots = new QVBoxLayout(sheet);
        shots->setContentsMargins(0, 0, 0, 0);
        shots->setSpacing(0);
        for (QAbstractButton *button : row.reachable()) {
            button->clearFocus();
            button->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage image = drawn(&row.window);
            const int around = ringPixels(image, placeIn(row, button).adjusted(-4, -4, 4, 4));
            EXPECT_GT(around, 20) << button->text().toStdString();
            EXPECT_EQ(ringPixels(image), around) << "a ring away from " << button->text().toStdString();
            auto *shot = new QLabel;
            shot->setPixmap(QPixmap::fromImage(image));
            shots->addWidget(shot);
        }
        test::saveScreen(sheet, QStringLiteral("controls-focus"));
        delete sheet;
    }
    {
        Row enabled;
        Row disabled;
        enabled.retry->setEnabled(true);
        const QList<QWidget *> dimmed{disabled.merge, disabled.approve, disabled.details, disabled.tabs};
        for (QWidget *control : dimmed)
            control->setEnabled(false);
        const QImage bright = drawn(&enabled.window);
        const QImage dim = drawn(&disabled.window);
        const QList<std::pair<QWidget *, QWidget *>> pairs{{enabled.merge, disabled.merge},
                                                           {enabled.approve, disabled.approve},
                                                           {enabled.retry, disabled.retry},
                                                           {enabled.details, disabled.details},
                                                           {enabled.tabs, disabled.tabs}};
        for (const auto &[on, off] : pairs) {
            const qint64 full = test::ink(bright, Palette::window, placeIn(enabled, on));
            const qint64 faded = test::ink(dim, Palette::window, placeIn(disabled, off));
            EXPECT_GT(full, 0) << off->metaObject()->className();
            EXPECT_LT(faded, full * 3 / 4) << off->metaObject()->className() << " is not dimmed";
            EXPECT_GT(faded, full / 4) << off->metaObject()->className() << " is gone";
        }
        auto *sheet = new QWidget;
        sheet->setAutoFillBackground(true);
        sheet->setPalette(enabled.window.palette());
        auto *rows = new QVBoxLayout(sheet);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const QImage &image : {bright, dim}) {
            auto *shot = new QLabel;
            shot->setPixmap(QPixmap::fromImage(image));
            rows->addWidget(shot);
        }
        test::saveScreen(sheet, QStringLiteral("controls-disabled"));
        delete sheet;
    }
}

// A control that goes as the user presses it hands the focus on to the nearest stop, never to
// one that destroys something: a second Space meant for the control that went would press it.
TEST(FocusInPlace, ADestructiveControlTakesNoFocusByItself)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *go = new QPushButton(QStringLiteral("Remember"));
    column->addWidget(go);
    auto *row = new QHBoxLayout;
    auto *remove = new QPushButton(QStringLiteral("Delete"));
    remove->setProperty("destructive", true);
    auto *keep = new QPushButton(QStringLiteral("Edit"));
    row->addWidget(remove);
    row->addWidget(keep);
    column->addLayout(row);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    go->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), go);
    delete go;
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == keep; }))
        << (QApplication::focusWidget() == remove ? "on Delete" : "elsewhere");
}

} // namespace
} // namespace talvo
