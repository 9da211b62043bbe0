#include "ui/web/hiddenframes.h"

#include <QQuickWidget>
#include <QWebEngineView>

namespace talvo {

namespace {

// Watches the view for its render widget, which it makes anew with each renderer, and the render
// widget for a frame it was handed coming due (its update timer) while it is hidden, which Qt
// would skip.
class HiddenFrames : public QObject
{
public:
    explicit HiddenFrames(QWebEngineView *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
        watchRenderWidgets();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildPolished:
        case QEvent::Show:
            if (watched == m_view)
                watchRenderWidgets();
            break;
        case QEvent::Timer:
            // Rendering the scene gives the render widget the engine's last frame. A widget that
            // has no size yet (laid out by no window) has nothing to render into: Qt would paint
            // into an empty image.
            if (auto *widget = qobject_cast<QQuickWidget *>(watched);
                widget && !widget->isVisible() && !widget->size().isEmpty())
                widget->grabFramebuffer();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchRenderWidgets()
    {
        for (QQuickWidget *widget : m_view->findChildren<QQuickWidget *>(Qt::FindDirectChildrenOnly)) {
            widget->removeEventFilter(this);
            widget->installEventFilter(this);
        }
    }

    QWebEngineView *m_view;
};

} // namespace

void completeFramesWhileHidden(QWebEngineView *view) { new HiddenFrames(view); }

} // namespace talvo
