#pragma once

// Loading placeholders: grey bars that pulse slowly while a list, a stack of cards or a
// thread loads, standing still at full strength with reduce motion on.

#include "ui/design/animationclock.h"

#include <QWidget>

#include <optional>

namespace talvo {

class Bone : public QWidget
{
    Q_OBJECT
public:
    // Without a width the bar spans the width it is offered.
    Bone(std::optional<int> width, int height, qreal radius, QWidget *parent = nullptr);

    std::optional<int> barWidth() const { return m_width; }
    bool isLit() const { return m_lit; }
    // What the bar is drawn at now: 1.0 with reduce motion, else resting at 0.4 or pulsing.
    qreal opacity() const;

    // The pulse `sinceMs` after the bar came on screen: 0.4 to 1.0 and back, 0.9 s each way.
    static qreal pulse(qint64 sinceMs);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followClock();

    std::optional<int> m_width;
    int m_height;
    qreal m_radius;
    bool m_lit = false;
    qint64 m_litAt = 0;
    ClockSubscription m_clock{this};
};

// Rows of a list: bars 168 and 120 px wide in turn.
class RowBones : public QWidget
{
    Q_OBJECT
public:
    explicit RowBones(int rows, QWidget *parent = nullptr);
};

// Cards: a title bar (220 px on the second card, 180 on the others), a full bar, a short bar.
class CardBones : public QWidget
{
    Q_OBJECT
public:
    explicit CardBones(int rows, QWidget *parent = nullptr);
};

// A short exchange: a message of the user, two lines of the answer, another message.
class ThreadBones : public QWidget
{
    Q_OBJECT
public:
    explicit ThreadBones(QWidget *parent = nullptr);
};

} // namespace talvo
