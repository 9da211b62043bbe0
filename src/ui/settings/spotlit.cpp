/*
 * Lays a ring over a control and drives its opacity from two sources multiplied together: a fade
 * that runs once when the spotlight goes on or off, and a pulse computed from the time since
 * m_since. setOn() starts the fade, or jumps to its end when the widget is not visible or motion
 * is reduced. follow() decides whether the clock subscription is active, so it is called after
 * each change to what it reads: the on state, the fade, the ring's visibility and reduce motion.
 */
#include "ui/settings/spotlit.h"

#include "core/platform/reducemotion.h"
#include "ui/design/animationclock.h"
#include "ui/design/motion.h"
#include "ui/design/onscreen.h"
#include "ui/design/palette.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace talvo {

// Painted over the control, on top of it, and transparent to the mouse.
class Spotlit::Ring : public QWidget
{
public:
    explicit Ring(Spotlit *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_owner->opacityNow());
        painter.setPen(QPen(Palette::blue, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The stroke lies inside the inset frame.
        const qreal edge = ringInset + ringWidth / 2;
        // A pen is centred on its path, so the path sits half a stroke further in: 2 + 2 / 2 = 3
        // px from the edge with radius 14 - 1 = 13. The stroke's outer side then lies at 2 px with
        // radius 14.
        painter.drawRoundedRect(QRectF(rect()).adjusted(edge, edge, -edge, -edge), ringRadius - ringWidth / 2,
                                ringRadius - ringWidth / 2);
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Coming back on show, for example when the page is reopened, starts the pulse from dim
        // again.
        m_owner->m_since = AnimationClock::shared().now();
        m_owner->m_onScreen->follow();
        m_owner->follow();
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_owner->follow();
    }

private:
    Spotlit *m_owner;
};

Spotlit::Spotlit(SettingsSpotlight spotlight, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_spotlight(spotlight)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Made after the content, so it lies on top.
    m_ring = new Ring(this);
    // Hidden explicitly, or Qt would show the ring along with its parent. Its show and hide events
    // also use m_clock and m_onScreen, which are made next.
    m_ring->hide();
    m_clock = std::make_unique<ClockSubscription>(m_ring);
    m_onScreen = std::make_unique<OnScreenWatch>(m_ring, [this] { follow(); });
    Motion::change().applyTo(m_fade);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toReal();
        m_ring->update();
    });
    // After a fade in the ring stays; after a fade out this hides it, which in turn stops the
    // clock.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { m_ring->setVisible(m_on); });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        // When the clock stops, the ring needs one more repaint to leave the mid-pulse opacity for
        // the steady one.
        follow();
        m_ring->update();
    });
}

Spotlit::~Spotlit() = default;

void Spotlit::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    m_fade.stop();
    const bool fades = isVisible() && !ReduceMotion::shared().isOn();
    if (on) {
        // Each appearance starts dim.
        m_ring->setGeometry(rect());
        m_ring->raise();
        m_ring->show();
        // Needed besides the ring's showEvent(), which does not come when the ring is still
        // visible from a fade out.
        m_since = AnimationClock::shared().now();
    }
    if (fades) {
        m_fade.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        m_fade.setCurrentTime(on ? 0 : m_fade.duration());
        m_fade.start();
    } else {
        m_shown = on ? 1 : 0;
        m_ring->setVisible(on);
    }
    // Comes after the fade has started, since follow() keeps the clock active during a fade out by
    // looking at the fade's state.
    follow();
    m_ring->update();
}

bool Spotlit::isPulsing() const { return m_clock->isActive(); }

QWidget &Spotlit::ring() const { return *m_ring; }

qreal Spotlit::pulseOpacity(qint64 elapsed, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    // A triangle over two pulses, eased at both ends: 0 at the start, 1 at one pulse, 0 at two.
    const qint64 phase = elapsed % (2 * pulseMs);
    const qreal linear = qreal(phase < pulseMs ? phase : 2 * pulseMs - phase) / pulseMs;
    const qreal eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(linear);
    return dimOpacity + (1 - dimOpacity) * eased;
}

qreal Spotlit::opacityNow() const
{
    return m_shown * pulseOpacity(AnimationClock::shared().now() - m_since, ReduceMotion::shared().isOn());
}

void Spotlit::follow()
{
    m_clock->setActive((m_on || m_fade.state() == QAbstractAnimation::Running) && isOnScreen(m_ring)
                       && !ReduceMotion::shared().isOn());
}

void Spotlit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The ring is outside the layout, so it has to be given the new size by hand.
    m_ring->setGeometry(rect());
}

} // namespace talvo
