#include "ui/shell/applicationquit.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace talvo {

void quitApplication()
{
    // First: a prompt's own event loop, or one a window's close would start, ends at once.
    QCoreApplication::exit(0);
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() != Qt::Desktop)
            windows.append(widget);
    }
    // Sheets and prompts before the windows they sit on, as their closes expect.
    std::stable_partition(windows.begin(), windows.end(),
                          [](const QPointer<QWidget> &window) { return window->isModal(); });
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        if (window && window->isVisible())
            window->close();
    }
}

} // namespace talvo
