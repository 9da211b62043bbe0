#pragma once

// A moving part that paints the flat colour it stands on itself. Qt repaints a widget it knows
// to be opaque alone; a translucent one takes along every widget under it, up to the nearest
// opaque one, on each of thirty frames a second. The colour is asked on each paint, so a ground
// that changes (a card under the pointer) is followed by the repaint its change makes.

#include <QColor>

#include <functional>

class QPainter;
class QRegion;
class QWidget;

namespace talvo {

using Ground = std::function<QColor()>;

class OwnGround
{
public:
    explicit OwnGround(QWidget *view)
        : m_view(view)
    {
    }

    // None: the part is drawn over whatever lies under it again.
    void set(Ground ground);
    const Ground &get() const { return m_ground; }
    // Fills `region` with the ground, if the part has one.
    void fill(QPainter &painter, const QRegion &region) const;

private:
    QWidget *m_view;
    Ground m_ground;
};

// `top` laid over the opaque `under`, blended as a fill of `top` over `under` is on screen.
QColor over(const QColor &top, const QColor &under);

} // namespace talvo
