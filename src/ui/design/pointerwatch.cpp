#include "ui/design/pointerwatch.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace talvo {

namespace {

// The application's widget that `object` is, found without asking `object` anything.
QWidget *knownWidget(const QObject *object)
{
    const QWidgetList widgets = QApplication::allWidgets();
    const auto found =
        std::find_if(widgets.cbegin(), widgets.cend(), [object](const QWidget *widget) { return widget == object; });
    return found == widgets.cend() ? nullptr : *found;
}

} // namespace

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

PointerWatch::~PointerWatch()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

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
    // As the application's filter this sees every object's events, among them objects of the
    // web engine's own types, which carry no run-time type information: nothing is asked of an
    // object before it is known to be one of the application's widgets.
    QWidget *widget = m_watching && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        ? knownWidget(watched)
        : nullptr;
    if (widget) {
        // The web view's inner widget takes presses on the page, so they are seen here, before
        // any widget, and passed on untouched. A press that travels up to parents is one press.
        const auto *press = static_cast<QMouseEvent *>(event);
        const std::pair<quint64, QPointF> seen{press->timestamp(), press->globalPosition()};
        if (seen != m_lastPress) {
            m_lastPress = seen;
            click(widget, press->globalPosition());
        }
        return false;
    }
    if (m_watching && type == QEvent::MouseMove && watched == m_window && isResting()) {
        tick();
        return false;
    }
    if (watched == m_window
        && (type == QEvent::Expose || type == QEvent::WindowStateChange || type == QEvent::Hide || type == QEvent::Show
            || type == QEvent::Close)) {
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
    qApp->installEventFilter(this);
    tick();
}

void PointerWatch::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    m_timer.stop();
    m_timer.setInterval(interval);
    qApp->removeEventFilter(this);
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

void PointerWatch::click(QObject *receiver, const QPointF &global)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    // Every view of ours draws into its window's own frames: a press elsewhere is another window's.
    if (!m_watching || !widget || widget->window() != window())
        return;
    const QPointF point = mapFromGlobal(global);
    // The right and bottom edges count as outside.
    if (point.x() >= 0 && point.y() >= 0 && point.x() < width() && point.y() < height())
        m_send(Poke{point});
    else
        m_send(Notice{point});
}

} // namespace talvo
