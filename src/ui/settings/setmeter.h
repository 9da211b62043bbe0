#pragma once

// A usage meter: a 4 px capsule at most 280 px wide, filled by the share used. Red past 90 %,
// yellow past 80 %, grey otherwise. Read out as "N% used".

#include <QColor>
#include <QString>
#include <QWidget>

namespace talvo {

// The meter's rules, on a percent used. A value that is not a finite number counts as 0; any
// other is held to 0 … 100 before it is rounded, so no value overflows.
enum class MeterTint { quiet, warning, full };
double meterFraction(double used); // of the track filled, 0 … 1
MeterTint meterTint(double used);
int meterPercent(double used); // whole, halves away from zero
QString meterSpoken(double used); // "N% used"
QColor meterColor(MeterTint tint);

class SetMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 4;
    static constexpr int widest = 280;

    explicit SetMeter(double used = 0, QWidget *parent = nullptr);

    double used() const { return m_used; }
    void setUsed(double used);
    QColor fillColor() const { return meterColor(meterTint(m_used)); }

    QSize sizeHint() const override { return {widest, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_used = 0;
};

} // namespace talvo
