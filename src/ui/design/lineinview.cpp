#include "ui/design/lineinview.h"

#include "ui/design/focusinview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace talvo {

namespace {

constexpr char watchName[] = "talvoScrollsIntoViewWhenShown";

class AppearanceWatch;

QList<AppearanceWatch *> &watches()
{
    static QList<AppearanceWatch *> all;
    return all;
}

// Waits for the line's place to settle, then scrolls it into view. Rows that wrap take their
// height from their width over several layout passes, and an area learns how far it scrolls
// a pass after its content grew: the line's place and the areas' ranges are read until two
// looks in a row agree.
class AppearanceWatch : public QObject
{
public:
    explicit AppearanceWatch(QWidget &line);
    ~AppearanceWatch() override { watches().removeOne(this); }

    QWidget &line() const { return *m_line; }

    // Brings the line into view once it settles, with `control` where both fit.
    void bring(QWidget *control)
    {
        m_control = control;
        m_looks = 0;
        m_place.clear();
        lookLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the line stands in every area around it, with how far each area scrolls.
    QList<int> place() const
    {
        QList<int> place{m_line->height()};
        for (QWidget *around = m_line->parentWidget(); around; around = around->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(around);
            if (!area || !area->viewport()->isAncestorOf(m_line))
                continue;
            const QPoint at = m_line->mapTo(area->viewport(), QPoint(0, 0));
            place << at.x() << at.y() << area->verticalScrollBar()->maximum() << area->horizontalScrollBar()->maximum();
        }
        return place;
    }

    void lookLater()
    {
        QTimer::singleShot(0, this, [this] { look(); });
    }

    void look()
    {
        if (!m_line->isVisible())
            return;
        const QList<int> now = place();
        // A place that never settles (a width going back and forth) is not waited on for ever.
        constexpr int mostLooks = 16;
        if ((now != m_place || now.constFirst() == 0) && ++m_looks < mostLooks) {
            m_place = now;
            lookLater();
            return;
        }
        scrollIntoView(*m_line, m_control);
    }

    QWidget *m_line;
    QPointer<QWidget> m_control;
    QList<int> m_place;
    int m_looks = 0;
};

// The user's last act, until a line answers it: the control pressed, in its window.
class ActWatch : public QObject
{
public:
    static ActWatch &shared()
    {
        static ActWatch *const watch = [] {
            auto *made = new ActWatch(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *watch;
    }

    // Whether `line` answers the act waiting, which it ends: then the control is set.
    bool answers(const QWidget &line, QPointer<QWidget> &control)
    {
        if (!m_window || m_window != line.window())
            return false;
        control = m_control;
        end();
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Nothing is asked of the receiver itself (see FocusWatch): the widget is found another
        // way and compared with it.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // The first widget a press reaches is the one pressed; the parents it may pass on
            // to after it see the same event.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || (event == m_press && mouse->timestamp() == m_pressTime))
                break;
            if (QWidget *pressed = widgetOf(watched)) {
                m_press = event;
                m_pressTime = mouse->timestamp();
                begin(*pressed, false);
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            QWidget *focused = QApplication::focusWidget();
            if (!key->isAutoRepeat() && focused && static_cast<QObject *>(focused) == watched)
                beginByKey(*focused, key->key());
            break;
        }
        case QEvent::EnabledChange:
            if (m_control && static_cast<QObject *>(m_control.data()) == watched)
                enabledChanged();
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    // The widget that `watched` is, found among the widgets rather than asked of it.
    static QWidget *widgetOf(const QObject *watched)
    {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            if (static_cast<const QObject *>(widget) == watched)
                return widget;
        return nullptr;
    }

    void beginByKey(QWidget &focused, int key)
    {
        switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Select:
            // A space typed into a field is a word's end, not a press.
            if (!focused.testAttribute(Qt::WA_InputMethodEnabled))
                begin(focused, true);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            begin(focused, true);
            break;
        default:
            break;
        }
    }

    // A press inside a menu belongs to the control that opened it; one on a page's ground
    // (nothing that takes the focus before its scrolling area) is no act.
    void begin(QWidget &receiver, bool byKey)
    {
        if (receiver.window()->windowType() == Qt::Popup)
            return;
        QWidget *control = &receiver;
        if (!byKey) {
            while (control && !control->isWindow() && !(control->focusPolicy() & Qt::ClickFocus)
                   && !qobject_cast<QAbstractScrollArea *>(control))
                control = control->parentWidget();
            if (!control || control->isWindow() || qobject_cast<QAbstractScrollArea *>(control))
                return;
        }
        m_control = control;
        m_window = control->window();
        m_disabled = !control->isEnabled();
        ++m_serial;
    }

    void end()
    {
        m_control.clear();
        m_window.clear();
        m_disabled = false;
        ++m_serial;
    }

    // A control disabled while its action ran is enabled again: the action ended, and the
    // line nearest the control, if it shows once the page has taken the outcome in, answers.
    void enabledChanged()
    {
        if (!m_control->isEnabled()) {
            m_disabled = true;
            return;
        }
        if (!m_disabled)
            return;
        const quint64 serial = m_serial;
        QTimer::singleShot(0, this, [this, serial] {
            if (serial != m_serial || !m_control)
                return; // answered meanwhile, or another act
            QPointer<QWidget> control = m_control;
            AppearanceWatch *nearest = nearestShownLine(*control);
            end();
            if (nearest)
                nearest->bring(control);
        });
    }

    // The shown line in the control's window that the smallest part of the page holds together
    // with it.
    static AppearanceWatch *nearestShownLine(const QWidget &control)
    {
        AppearanceWatch *nearest = nullptr;
        int nearestDepth = -1;
        for (AppearanceWatch *watch : watches()) {
            const QWidget &line = watch->line();
            if (!line.isVisible() || line.window() != control.window())
                continue;
            for (const QWidget *around = line.parentWidget(); around; around = around->parentWidget()) {
                if (!around->isAncestorOf(&control))
                    continue;
                int depth = 0;
                for (const QWidget *up = around; up; up = up->parentWidget())
                    ++depth;
                if (depth > nearestDepth) {
                    nearest = watch;
                    nearestDepth = depth;
                }
                break;
            }
        }
        return nearest;
    }

    QPointer<QWidget> m_control;
    QPointer<QWidget> m_window;
    bool m_disabled = false;
    quint64 m_serial = 0;
    const QEvent *m_press = nullptr;
    quint64 m_pressTime = 0;
};

AppearanceWatch::AppearanceWatch(QWidget &line)
    : QObject(&line)
    , m_line(&line)
{
    setObjectName(QLatin1StringView(watchName));
    line.installEventFilter(this);
    watches().append(this);
    ActWatch::shared();
}

bool AppearanceWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Shown by itself inside a page that shows, after the user's act: the line answers it.
    QPointer<QWidget> control;
    if (watched == m_line && event->type() == QEvent::ShowToParent && m_line->parentWidget()
        && m_line->parentWidget()->isVisible() && ActWatch::shared().answers(*m_line, control))
        bring(control);
    return false;
}

} // namespace

void scrollsIntoViewWhenShown(QWidget &line)
{
    if (line.findChild<AppearanceWatch *>(QLatin1StringView(watchName), Qt::FindDirectChildrenOnly))
        return;
    new AppearanceWatch(line);
}

} // namespace talvo
