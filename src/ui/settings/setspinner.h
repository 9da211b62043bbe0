#pragma once

// The small spinner of a settings row whose value is on its way, turning on the shared clock
// while it is shown.

#include "ui/design/animationclock.h"

#include <QWidget>

namespace talvo {

class SetSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit SetSpinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ClockSubscription m_clock;
};

} // namespace talvo
