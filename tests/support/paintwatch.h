#pragma once

// The regions a widget is asked to paint, in order: what a repaint covers, to check that a
// moving part asks for itself alone.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace talvo::test {

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *view)
        : m_view(view)
    {
        view->installEventFilter(this);
    }

    QList<QRegion> regions;

    // The last region asked for that is not the whole widget, if any.
    std::optional<QRegion> lastPart() const
    {
        for (auto region = regions.crbegin(); region != regions.crend(); ++region)
            if (*region != QRegion(m_view->rect()))
                return *region;
        return std::nullopt;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }

private:
    QWidget *m_view;
};

} // namespace talvo::test
