/*
 * Builds pulsing loading bars and stacks them into skeletons for lists, cards and threads. A Bone
 * keeps no value per frame: showing it stamps m_litAt, followClock switches the clock subscription
 * on, and paintEvent works out the opacity from the time passed since that stamp. Hiding the bar
 * ends the pulse, so the next show starts it again from rest. The skeleton classes only lay bars
 * out and give the whole group one accessible name.
 */
#include "ui/design/bones.h"

#include "core/platform/reducemotion.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr qint64 pulseHalf = 900; // milliseconds from resting to full

// A surface of Palette.card with the corners of a card, behind one placeholder card.
class BoneCard : public QWidget
{
public:
    explicit BoneCard(int index)
    {
        auto *layout = new QVBoxLayout(this);
        const int inset = Metrics::cardInset;
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->setSpacing(Metrics::wideGap);
        // Without AlignLeft the layout would centre a bar of fixed width in the card.
        layout->addWidget(new Bone(index == 1 ? 220 : 180, 14, Metrics::smallRadius), 0, Qt::AlignLeft);
        // No alignment here: an aligned widget is held to its size hint, and a bar without a width
        // hints 0.
        layout->addWidget(new Bone(std::nullopt, 12, Metrics::smallRadius));
        layout->addWidget(new Bone(96, 12, Metrics::smallRadius), 0, Qt::AlignLeft);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::card);
        painter.drawRoundedRect(QRectF(rect()), Metrics::cardRadius, Metrics::cardRadius);
    }
};

void markLoading(QWidget *skeleton) { skeleton->setAccessibleName(Bone::tr("Loading")); }

} // namespace

Bone::Bone(std::optional<int> width, int height, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_radius(radius)
{
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    if (width)
        setFixedWidth(*width);
    // Turning reduce motion on stops a running pulse, and turning it off resumes it from the same
    // m_litAt. A bar that was shown while it was on stays unlit and rests at 0.4.
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, &Bone::followClock);
}

// Folds the time into one 1800 ms cycle, mirrors its second half and eases the result. At 450 ms
// rising is 0.5, which eases to 0.5 and gives 0.7; 1350 ms gives 0.7 on the way down, and 2250 ms
// wraps to 450.
qreal Bone::pulse(qint64 sinceMs)
{
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    const qint64 phase = sinceMs % (2 * pulseHalf);
    const qreal rising = phase < pulseHalf ? qreal(phase) / pulseHalf : qreal(2 * pulseHalf - phase) / pulseHalf;
    return 0.4 + 0.6 * easing.valueForProgress(rising);
}

qreal Bone::opacity() const
{
    if (ReduceMotion::shared().isOn())
        return 1.0;
    return m_lit ? pulse(AnimationClock::shared().now() - m_litAt) : 0.4;
}

QSize Bone::sizeHint() const { return {m_width.value_or(0), m_height}; }

void Bone::followClock()
{
    m_clock.setActive(m_lit && isVisible() && !ReduceMotion::shared().isOn());
    // Repaints even when the clock stops, because the opacity may just have jumped to 1.0.
    update();
}

void Bone::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The pulse starts when the bar comes on screen, and only if motion is allowed then.
    m_lit = !ReduceMotion::shared().isOn();
    // Both fields must be set before followClock, which reads m_lit; Qt already counts the widget
    // as visible during its show event.
    m_litAt = AnimationClock::shared().now();
    followClock();
}

void Bone::hideEvent(QHideEvent *event)
{
    m_lit = false;
    m_clock.setActive(false);
    QWidget::hideEvent(event);
}

void Bone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white08);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

RowBones::RowBones(int rows, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Metrics::rowInsets);
    layout->setSpacing(Metrics::groupGap);
    for (int row = 0; row < rows; ++row)
        layout->addWidget(new Bone(row % 2 == 0 ? 168 : 120, 14, Metrics::smallRadius), 0, Qt::AlignLeft);
    // The stretch takes the spare height, so the bars stay together at the top.
    layout->addStretch(1);
    markLoading(this);
}

CardBones::CardBones(int rows, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::wideGap);
    for (int row = 0; row < rows; ++row)
        layout->addWidget(new BoneCard(row));
    layout->addStretch(1);
    markLoading(this);
}

ThreadBones::ThreadBones(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, Metrics::pageGap, 0, 0);
    layout->setSpacing(Metrics::sectionGap);
    layout->addWidget(new Bone(200, 36, Metrics::optionRadius), 0, Qt::AlignRight);
    layout->addWidget(new Bone(280, 14, Metrics::smallRadius), 0, Qt::AlignLeft);
    layout->addWidget(new Bone(210, 14, Metrics::smallRadius), 0, Qt::AlignLeft);
    layout->addWidget(new Bone(150, 36, Metrics::optionRadius), 0, Qt::AlignRight);
    layout->addStretch(1);
    markLoading(this);
}

} // namespace talvo
