#pragma once

// A usage meter: a 4 px rounded bar at most 280 px wide, filled by the share used. Red past
// 90 %, amber past 80 %, grey otherwise. Read out as "N% used".

#include <QWidget>

namespace talvo {

class SetMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 4;
    static constexpr int widest = 280;

    explicit SetMeter(double used = 0, QWidget *parent = nullptr);

    double used() const { return m_used; }
    // A percent, 0 … 100; outside values fill the bar or leave it empty.
    void setUsed(double used);
    QColor fillColor() const;

    QSize sizeHint() const override { return {widest, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_used = 0;
};

} // namespace talvo
