/*
 * Reports the pointer's moves and the window's button presses to one callback, in the watch's own
 * coordinates. Event filters on the top-level widget and its native window feed update(), which
 * alone decides between start() and stop() from what is on screen and what the owner asked for.
 * While watching, a timer drives tick(), which sends a Look only when the position changed, and
 * presses go through click(). Everything depends on the filters sitting on the current window, so
 * followWindow() runs again whenever that may have changed.
 */
#include "ui/design/pointerwatch.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWindow>

namespace talvo {

PointerWatch::PointerWatch(QWidget *parent)
    : QWidget(parent)
    , m_pointer([] { return QPointF(QCursor::pos()); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PointerWatch::tick);
}

PointerWatch::~PointerWatch() = default;

void PointerWatch::setShowing(bool showing)
{
    if (showing == m_showing)
        return;
    m_showing = showing;
    update();
}

bool PointerWatch::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        followWindow();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Moves the filters to the window the watch is in now. The native handle may not exist yet and is
// then null; the WinIdChange seen by the top-level filter leads back here once it does. Both
// members are QPointers, so a window already destroyed reads as null and is not touched.
void PointerWatch::followWindow()
{
    QWidget *top = window();
    QWindow *handle = top ? top->windowHandle() : nullptr;
    if (top != m_topLevel) {
        if (m_topLevel)
            m_topLevel->removeEventFilter(this);
        m_topLevel = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    if (handle != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = handle;
        if (handle)
            handle->installEventFilter(this);
    }
}

bool PointerWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Every view of ours draws into its window's own frames, the web views too: each press in
    // the window comes to the window first, before the widget under it, and is passed on.
    if (m_watching && watched == m_window
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        // A double click's second press comes twice: as a press and as the double click.
        const auto *press = static_cast<QMouseEvent *>(event);
        // Time and place together identify a press, so the double click's repeat of the same pair
        // is dropped.
        const std::pair<quint64, QPointF> seen{press->timestamp(), press->globalPosition()};
        if (seen != m_lastPress) {
            m_lastPress = seen;
            click(press->globalPosition());
        }
        return false;
    }
    // A resting watch would notice a move only at its next slow sample, up to 125 ms later, so the
    // move itself triggers one.
    if (m_watching && type == QEvent::MouseMove && watched == m_window && isResting()) {
        tick();
        return false;
    }
    if (watched == m_window
        && (type == QEvent::Expose || type == QEvent::WindowStateChange || type == QEvent::Hide || type == QEvent::Show
            || type == QEvent::Close)) {
        // The filter runs before the window has handled the event, so the state is read
        // afterwards, from the event loop.
        QTimer::singleShot(0, this, &PointerWatch::update);
    } else if (watched == m_topLevel) {
        if (type == QEvent::WinIdChange || type == QEvent::Show)
            followWindow();
        if (type == QEvent::WindowStateChange || type == QEvent::Show || type == QEvent::Hide || type == QEvent::Close)
            QTimer::singleShot(0, this, &PointerWatch::update);
    }
    return false;
}

void PointerWatch::update()
{
    followWindow();
    const QWidget *top = window();
    // A watch without a parent is its own window and does not start.
    const bool onScreen = top && top != this && top->isVisible() && !top->isMinimized() && isVisible() && m_window
        && m_window->isExposed();
    if (onScreen && m_showing)
        start();
    else
        stop();
}

void PointerWatch::start()
{
    if (m_watching)
        return;
    m_watching = true;
    m_timer.start();
    tick();
}

void PointerWatch::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    m_timer.stop();
    m_timer.setInterval(interval);
    // With no last position, the first tick after the next start sends a Look even if the pointer
    // has not moved.
    m_last.reset();
    m_stillTicks = 0;
    m_send(Look{std::nullopt});
}

void PointerWatch::tick()
{
    ++m_ticks;
    if (!m_watching)
        return;
    const QPointF point = mapFromGlobal(m_pointer());
    if (m_last && *m_last == point) {
        // Equality makes the change happen once, at the 30th still sample: 30 times 16 ms is 480
        // ms. Setting the interval again on each tick would restart the timer for nothing.
        if (++m_stillTicks == ticksToRest)
            m_timer.setInterval(restingInterval);
        return;
    }
    if (m_stillTicks >= ticksToRest)
        m_timer.setInterval(interval);
    m_stillTicks = 0;
    m_last = point;
    m_send(Look{point});
}

// In a watch 100 wide, with y inside, a press at x 99.5 is a Poke and one at x 100 a Notice.
void PointerWatch::click(const QPointF &global)
{
    const QPointF point = mapFromGlobal(global);
    // The right and bottom edges count as outside.
    if (point.x() >= 0 && point.y() >= 0 && point.x() < width() && point.y() < height())
        m_send(Poke{point});
    else
        m_send(Notice{point});
}

} // namespace talvo
