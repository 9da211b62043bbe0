#pragma once

// A focus ring drawn around a widget rather than inside it, for a widget whose own words run
// to its edges (a card): the ring would cut them. The halo is laid over the widget's place
// grown by the ring's room, passing every click through, in the nearest widget around it that
// has that room: the ring crosses none of the widget's words, nor those of its neighbours.

#include <QList>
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
    // The nearest widget around the target with the ring's room inside it; else the target's
    // parent, where the ring is drawn over the target's edge rather than cut off.
    QWidget *host() const;
    void carry(QWidget *host);
    // The ring's corner radius: the target's, grown by the room, as far as the target's corners
    // stay clear of the ring.
    qreal ringRadius() const;

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_carriers; // between the target and the host: their moves move it
    QMargins m_room;
    qreal m_radius;
    bool m_on = false;
    bool m_carried = false; // the carriers are watched for the host it stands in
};

} // namespace talvo
