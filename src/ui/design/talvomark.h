#pragma once

// The product's mark: a head with two pointed ears and two upright eyes, off-white on the
// dark interface, drawn from vector shapes on a 24-unit grid at any size.

#include <QIcon>
#include <QWidget>

class QPainter;
class QRectF;

namespace talvo {

// Draws the mark into `square`, scaled by its width / 24.
void paintTalvoMark(QPainter &painter, const QRectF &square);

// The application's icon: the mark on a dark rounded square, so that it shows on light
// title bars and docks too.
QIcon talvoIcon();

class TalvoMark : public QWidget
{
    Q_OBJECT
public:
    explicit TalvoMark(qreal size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

} // namespace talvo
