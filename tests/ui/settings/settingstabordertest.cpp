// Tab on every settings page, as the application builds them, with the runner's rows in.
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/layouts.h"
#include "support/wholewindow.h"
#include "ui/settings/setrow.h"
#include "ui/settings/settingspane.h"
#include "ui/window/chatview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

bool isTabStop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()
        && !widget->focusProxy();
}

QString stopName(const QWidget *widget)
{
    QString name = widget->accessibleName();
    if (name.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            name = button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") + name + u'"';
}

class SettingsTabOrder
    : public testing::Test
    , protected test::WholeWindow
{
protected:
    SettingsTabOrder()
        : WholeWindow({.folder = u"taborder"_s, .settings = {{u"showEverything"_s, true}}})
    {
        pointAtRunner();
        // Rows that come from the runner after their section was made.
        runner.on("GET", "/v1/permissions/rules",
                  test::FakeAnswer::json(
                      200,
                      R"json([{"id":"r1","rule":"Bash(git push:*)","decision":"allow","repo":"acme/web"},)json"
                      R"json({"id":"r2","rule":"WebFetch(domain:example.com)","decision":"deny"}])json"));
        runner.on("GET", "/v1/routines",
                  test::FakeAnswer::json(
                      200,
                      R"([{"id":"t1","title":"Review pull requests","repo":"acme/web","kind":"task","task":"t",)"
                      R"("when":"Weekdays 9:00","zone":"UTC","enabled":true}])"));
        runner.on("GET", "/v1/pairing/devices",
                  test::FakeAnswer::json(200, R"([{"id":"p1","name":"Phone","pairedAt":"2026-03-01T10:00:00Z"}])"));
    }
};

// Tab from a page's top stop reaches each of its stops once, never going back up the page,
// however late a section or a row was made, and each stop it reaches shows.
TEST_F(SettingsTabOrder, TabWalksEveryPageFromTopToBottom)
{
    for (const SettingsPage page : allSettingsPages) {
        SCOPED_TRACE(rawValue(page).toStdString());
        chat.openSettings(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chat.window()));
        chat.window()->activateWindow();
        // The runner's answers, any request an answer led to, their rows and the layout after them.
        qsizetype asked = 0;
        do {
            asked = runner.requests().size();
            ASSERT_TRUE(runner.passLaterRequest());
        } while (runner.requests().size() != asked + 1);
        ASSERT_TRUE(test::settleLayouts());
        auto *pane = qobject_cast<SettingsPane *>(chat.view()->shownPage());
        ASSERT_NE(pane, nullptr);
        QWidget *view = pane->pageView();
        if (!view)
            continue; // remote access, without any here: the title alone
        const auto box = [&](const QWidget *stop) { return QRect(stop->mapTo(view, QPoint()), stop->size()); };

        QList<QWidget *> stops;
        for (QWidget *widget : view->findChildren<QWidget *>())
            if (isTabStop(widget))
                stops.append(widget);
        if (stops.isEmpty())
            continue;
        QWidget *top = *std::min_element(stops.cbegin(), stops.cend(), [&](QWidget *a, QWidget *b) {
            return std::pair(box(a).top(), box(a).left()) < std::pair(box(b).top(), box(b).left());
        });
        top->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), top);
        QList<QWidget *> walked{top};
        while (walked.size() <= stops.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            if (!now || !view->isAncestorOf(now) || walked.contains(now))
                break;
            const QWidget *before = walked.last();
            EXPECT_GE(box(now).center().y(), box(before).top())
                << "from " << stopName(before).toStdString() << " back up to " << stopName(now).toStdString();
            // The page scrolls the stop into view, below the fold too.
            const QRect shown(now->mapTo(pane->viewport(), QPoint()), now->size());
            EXPECT_TRUE(pane->viewport()->rect().contains(shown))
                << stopName(now).toStdString() << " at " << shown.top() << "–" << shown.bottom() << " of "
                << pane->viewport()->height();
            // With the words of its row beside and under it, where the view can hold the row.
            for (const QWidget *around = now; around && around != view; around = around->parentWidget()) {
                const auto *row = qobject_cast<const SetRow *>(around);
                if (!row)
                    continue;
                const QRect whole(row->mapTo(pane->viewport(), QPoint()), row->size());
                if (whole.height() <= pane->viewport()->height()) {
                    EXPECT_TRUE(pane->viewport()->rect().contains(whole))
                        << stopName(now).toStdString() << "'s row \"" << row->label().toStdString() << "\" at "
                        << whole.top() << "–" << whole.bottom() << " of " << pane->viewport()->height();
                }
                break;
            }
            walked.append(now);
        }
        EXPECT_EQ(walked.size(), stops.size()) << "a stop was passed over or Tab left the page early";
    }
}

} // namespace
} // namespace talvo
