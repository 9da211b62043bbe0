#pragma once

// A rounded box on the darkening shade fill: the surface of detail boxes, plans and code.

#include <QColor>
#include <QWidget>

namespace talvo {

class InsetBox : public QWidget
{
    Q_OBJECT
public:
    explicit InsetBox(qreal radius, QWidget *parent = nullptr);

    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
};

} // namespace talvo
