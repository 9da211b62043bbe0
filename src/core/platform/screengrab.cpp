#include "core/platform/screengrab.h"

#include "core/platform/desktopsession.h"
#include "core/platform/sleep.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace talvo {

namespace {

using namespace std::chrono_literals;

// Long enough for the compositor to take hidden windows off the screen.
constexpr std::chrono::milliseconds windowsGone = 150ms;

} // namespace

ScreenGrab::~ScreenGrab() { thaw(); }

QCoro::Task<QList<ScreenFrame>> ScreenGrab::freeze()
{
    // Through XWayland a grab returns a picture all the same: black, or only the X windows.
    if (isWaylandSession())
        co_return QList<ScreenFrame>{};
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isVisible()) {
            m_hidden.append(window);
            window->hide();
        }
    }
    if (!m_hidden.isEmpty())
        co_await sleepFor(windowsGone);

    QList<ScreenFrame> frames;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QPixmap picture = screen->grabWindow(0);
        if (picture.isNull())
            co_return QList<ScreenFrame>{};
        frames.append({screen->geometry(), screen->devicePixelRatio(), picture.toImage()});
    }
    co_return frames;
}

void ScreenGrab::thaw()
{
    const QList<QPointer<QWindow>> hidden = std::exchange(m_hidden, {});
    // Not show(): that is showNormal() here, and a maximised window would come back unmaximised.
    for (const QPointer<QWindow> &window : hidden) {
        if (window)
            window->setVisible(true);
    }
}

} // namespace talvo
