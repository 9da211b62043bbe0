#pragma once

// A settings control's hot state (under the pointer, pressed or holding the focus), eased
// with Motion::hover() so that fills and edges brighten and fade smoothly, and at once while
// reduce motion is on. The owner is repainted on each step.

#include <QColor>
#include <QObject>
#include <QVariantAnimation>

class QWidget;

namespace talvo {

// `cold` `t` of the way (0 … 1) to `hot`, every channel alike.
QColor easedColor(const QColor &cold, const QColor &hot, qreal t);

class HotEase : public QObject
{
    Q_OBJECT
public:
    explicit HotEase(QWidget *owner);

    bool isHot() const { return m_hot; }
    void setHot(bool hot);
    // 0 cold … 1 hot, as drawn now.
    qreal value() const { return m_value; }
    // `cold` part of the way to `hot`, as far as the ease has come.
    QColor mix(const QColor &cold, const QColor &hot) const { return easedColor(cold, hot, m_value); }

private:
    QWidget *m_owner;
    QVariantAnimation m_ease;
    bool m_hot = false;
    qreal m_value = 0;
};

} // namespace talvo
