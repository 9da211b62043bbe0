#include "ui/design/tabsbyposition.h"

#include "support/awaittask.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

QPushButton *button(const QString &name, int height = 24)
{
    auto *made = new QPushButton(name);
    made->setObjectName(name);
    made->setFixedHeight(height);
    made->setFocusPolicy(Qt::StrongFocus);
    return made;
}

QStringList walk(int presses, bool back = false)
{
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        names.append(QApplication::focusWidget()->objectName());
    }
    return names;
}

// Whether the page's stops follow it in the focus chain in reading order, as they stand now.
bool chainedByPosition(QWidget &page)
{
    const QList<QWidget *> stops = tabStopsInReadingOrder(page);
    QList<QWidget *> chained;
    for (QWidget *next = page.nextInFocusChain(); next != &page && chained.size() < stops.size();
         next = next->nextInFocusChain())
        if (stops.contains(next))
            chained.append(next);
    return chained == stops;
}

// A window with a button before a page and one after it; the page's parts are made bottom
// first, as a page whose lower part is built before its deck, and its header's right button is
// taller than its left, so its top stands higher.
struct TabbedWindow
{
    QWidget window;
    QPushButton *before = button(QStringLiteral("before"));
    QWidget *page = new QWidget;
    QPushButton *composer = button(QStringLiteral("composer"));
    QPushButton *chip = button(QStringLiteral("chip"));
    QPushButton *right = button(QStringLiteral("right"), 32);
    QPushButton *left = button(QStringLiteral("left"), 24);
    QPushButton *hidden = button(QStringLiteral("hidden"));
    // A card that takes focus of its own around its answers and, below them, a link.
    QWidget *card = new QWidget;
    QPushButton *no = button(QStringLiteral("no"));
    QPushButton *yes = button(QStringLiteral("yes"));
    QPushButton *open = button(QStringLiteral("open"));
    QPushButton *after = button(QStringLiteral("after"));

    TabbedWindow()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(page);
        column->addWidget(after);
        auto *rows = new QVBoxLayout(page);
        auto *header = new QHBoxLayout;
        header->addWidget(left, 0, Qt::AlignVCenter);
        header->addWidget(hidden);
        header->addWidget(right, 0, Qt::AlignVCenter);
        rows->addLayout(header);
        card->setObjectName(QStringLiteral("card"));
        card->setFocusPolicy(Qt::StrongFocus);
        auto *inCard = new QVBoxLayout(card);
        inCard->addSpacing(40);
        auto *answers = new QHBoxLayout;
        answers->addWidget(yes);
        answers->addWidget(no);
        inCard->addLayout(answers);
        inCard->addWidget(open, 0, Qt::AlignLeft);
        rows->addWidget(card);
        rows->addWidget(chip);
        rows->addWidget(composer);
        hidden->hide();
        QWidget::setTabOrder(before, after); // the page's parts come after the window's own
    }
};

TEST(TabsByPosition, TheChainGoesRowByRowFromWhereThePageStandsWhateverOrderItsWidgetsWereMadeIn)
{
    TabbedWindow w;
    keepTabsByPosition(*w.page);
    w.window.resize(400, 600);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_TRUE(test::waitUntil([&] { return chainedByPosition(*w.page); })) << "ordered once laid out";

    w.before->setFocus(Qt::TabFocusReason);
    const QStringList reading{QStringLiteral("left"), QStringLiteral("right"),    QStringLiteral("card"),
                              QStringLiteral("yes"),  QStringLiteral("no"),       QStringLiteral("open"),
                              QStringLiteral("chip"), QStringLiteral("composer"), QStringLiteral("after")};
    EXPECT_EQ(walk(9), reading);
    QStringList back(reading.crbegin() + 1, reading.crend());
    back.append(QStringLiteral("before"));
    EXPECT_EQ(walk(9, true), back);

    // A stop that shows later takes its place in the row.
    w.hidden->show();
    ASSERT_TRUE(test::waitUntil([&] { return chainedByPosition(*w.page); }));
    w.left->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(2), (QStringList{QStringLiteral("hidden"), QStringLiteral("right")}));

    // A dialog the page owns keeps its own chain: Qt would refuse to link across windows.
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtWarningMsg)
                ++warnings;
        });
    auto *dialog = new QDialog(w.page);
    auto *inDialog = new QPushButton(QStringLiteral("OK"), dialog);
    inDialog->setFocusPolicy(Qt::StrongFocus);
    dialog->show();
    orderTabsByPosition(*w.page);
    qInstallMessageHandler(before);
    EXPECT_EQ(warnings, 0);
    dialog->close();
    w.left->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(2), (QStringList{QStringLiteral("hidden"), QStringLiteral("right")}));
}

} // namespace
} // namespace talvo
