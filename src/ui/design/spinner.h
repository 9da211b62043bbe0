#pragma once

// The small indeterminate spinner of pending controls, drawn from the shared clock's time.

#include "ui/design/animationclock.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QRectF;

namespace talvo {

void paintSpinner(QPainter &painter, const QRectF &box, const QColor &color, qint64 nowMs);

// The spinner as a square widget of its own, named for what it waits on. It follows the
// shared clock only while shown.
class SpinnerView : public QWidget
{
    Q_OBJECT
public:
    SpinnerView(int side, const QString &accessibleName, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    ClockSubscription m_clock;
};

} // namespace talvo
