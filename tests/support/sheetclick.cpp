/*
 * Plays one focus scenario from start to end and stops at the first step that fails, so the
 * GoogleTest message names the stage that went wrong. The order matters: the click proves
 * something only once another window is known to be active.
 */
#include "support/sheetclick.h"

#include "support/awaittask.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace talvo::test {

testing::AssertionResult takesAClickWhateverWindowWasActive(QWidget *sheet, QPoint at)
{
    // Guarded, because Escape may delete the sheet as well as hide it; the last wait counts a null
    // pointer as closed.
    const QPointer<QWidget> shown(sheet);
    if (!QTest::qWaitForWindowExposed(sheet))
        return testing::AssertionFailure() << "the sheet never showed";
    QWidget other;
    other.resize(160, 90);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other))
        return testing::AssertionFailure() << "the other window never became active";

    QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, at);
    if (!waitUntil([&] { return shown && QApplication::activeWindow() == shown.data(); }))
        return testing::AssertionFailure() << "the click left the sheet inactive: keys go elsewhere";
    QWindow *keys = QGuiApplication::focusWindow();
    if (!keys)
        return testing::AssertionFailure() << "no window takes the keys";
    QTest::keyClick(keys, Qt::Key_Escape);
    if (!waitUntil([&] { return !shown || !shown->isVisible(); }))
        return testing::AssertionFailure() << "Escape after the click left the sheet open";
    return testing::AssertionSuccess();
}

} // namespace talvo::test
