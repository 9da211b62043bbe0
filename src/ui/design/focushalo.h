#pragma once

// A focus ring drawn around a widget rather than inside it, for a widget whose own words run
// to its edges (a card): the ring would cut them. The halo is a sibling laid over the widget's
// place grown by the ring's room, passing every click through; the widget's parent keeps that
// room free around it.

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace talvo {

class FocusHalo : public QWidget
{
    Q_OBJECT
public:
    // Draws nothing until shown; follows `target` wherever it moves.
    FocusHalo(QWidget *target, QMargins room, qreal radius);

    // Shows the ring while `on`, over the target's place as it is now.
    void setOn(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    QMargins m_room;
    qreal m_radius;
    bool m_on = false;
};

} // namespace talvo
