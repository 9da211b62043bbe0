#include "ui/design/lineinview.h"

#include "ui/design/focusinview.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace talvo {

namespace {

constexpr char watchName[] = "talvoScrollsIntoViewWhenShown";

// Waits for the line's place to settle, then scrolls it into view. Rows that wrap take their
// height from their width over several layout passes, and an area learns how far it scrolls
// a pass after its content grew: the line's place and the areas' ranges are read until two
// looks in a row agree.
class AppearanceWatch : public QObject
{
public:
    explicit AppearanceWatch(QWidget &line)
        : QObject(&line)
        , m_line(&line)
    {
        setObjectName(QLatin1StringView(watchName));
        line.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Shown by itself inside a page that shows: the line appeared as the user looks.
        if (watched == m_line && event->type() == QEvent::ShowToParent && m_line->parentWidget()
            && m_line->parentWidget()->isVisible()) {
            m_looks = 0;
            m_place.clear();
            lookLater();
        }
        return false;
    }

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
        scrollIntoView(*m_line);
    }

    QWidget *m_line;
    QList<int> m_place;
    int m_looks = 0;
};

} // namespace

void scrollsIntoViewWhenShown(QWidget &line)
{
    if (line.findChild<AppearanceWatch *>(QLatin1StringView(watchName), Qt::FindDirectChildrenOnly))
        return;
    new AppearanceWatch(line);
}

} // namespace talvo
