/*
 * Runs a row of exclusive segments whose owner decides what is chosen. A click or an arrow key
 * goes to userChose(), which asks choose() and, if that accepts, emits picked(). The check marks
 * are set in present(), and each setChecked() there reaches checkStateSet(), which moves the Tab
 * stop and starts the fade.
 */
#include "ui/settings/setsegmented.h"

#include "core/platform/reducemotion.h"
#include "ui/design/hoverfade.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace talvo {

namespace {

QFont segmentFont() { return fontFor(FontRole::body); }

} // namespace

SetSegment::SetSegment(const QString &label, int index, SetSegmentedBase *owner)
    : ControlButton(owner)
    , m_owner(owner)
    , m_index(index)
{
    setCheckable(true);
    setText(label);
    setFont(segmentFont());
    setFixedHeight(Metrics::setSegmentHeight);
    Motion::hover().applyTo(m_ease);
    connect(&m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toReal();
        update();
    });
}

QSize SetSegment::sizeHint() const
{
    return {QFontMetrics(segmentFont()).horizontalAdvance(text()) + 2 * Metrics::setSegmentPadding,
            Metrics::setSegmentHeight};
}

// QAbstractButton would toggle the check mark here. This override leaves it alone and asks the
// owner, so a refused choice changes no mark.
void SetSegment::nextCheckState()
{
    // A click chooses, and the chosen segment takes the focus; choosing the chosen one again
    // changes nothing.
    if (!isChecked()) {
        m_owner->userChose(m_index, false);
        // The press found this segment with NoFocus, so Qt did not focus it.
        setFocus(Qt::MouseFocusReason);
    }
}

void SetSegment::checkStateSet()
{
    ControlButton::checkStateSet();
    // setChecked() gets here even when the state stays the same, so the Tab stop that present()
    // lends to the first segment is taken back at the next present().
    setFocusPolicy(isChecked() ? Qt::StrongFocus : Qt::NoFocus);
    const qreal target = isChecked() ? 1 : 0;
    m_ease.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_fill = target;
        update();
        return;
    }
    // Starting from the current fill lets a fade reversed at 0.4 go back from 0.4 without a jump.
    m_ease.setStartValue(m_fill);
    m_ease.setEndValue(target);
    m_ease.start();
}

void SetSegment::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step != 0 && event->modifiers() == Qt::NoModifier) {
        // At either end the key is accepted but does nothing, so the base class cannot move the
        // focus with it: with three segments, Right on index 2 gives 3, which is out of range.
        const int next = m_index + step;
        if (next >= 0 && next < m_owner->segments().size())
            m_owner->userChose(next, true);
        event->accept();
        return;
    }
    ControlButton::keyPressEvent(event);
}

void SetSegment::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(Metrics::setDisabledOpacity);
    if (m_fill > 0) {
        painter.setPen(Qt::NoPen);
        QColor fill = Palette::white12;
        // The fill's own alpha is scaled by the fade, so 0.5 draws it at half strength. The clamp
        // keeps the factor within 0 to 1, as setAlphaF() needs.
        fill.setAlphaF(fill.alphaF() * float(std::clamp(m_fill, 0.0, 1.0)));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), Metrics::setSegmentRadius, Metrics::setSegmentRadius);
    }
    painter.setPen(easedColor(Palette::textSecondary, Palette::text, m_fill));
    painter.setFont(segmentFont());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, QRectF(rect()), Metrics::setSegmentRadius);
}

SetSegmentedBase::SetSegmentedBase(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(title);
    m_row = new QHBoxLayout(this);
    constexpr int inset = Metrics::setSegmentInset;
    m_row->setContentsMargins(inset, inset, inset, inset);
    m_row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Labels are compared in order. When they all match, the widgets stay, and with them the focus and
// any running fade. One difference rebuilds the whole row, since a segment's index is fixed when
// it is made.
void SetSegmentedBase::present(const QStringList &labels, int chosen)
{
    bool same = labels.size() == m_segments.size();
    for (int i = 0; same && i < labels.size(); ++i)
        same = m_segments.at(i)->text() == labels.at(i);
    if (!same) {
        qDeleteAll(m_segments);
        m_segments.clear();
        for (int i = 0; i < labels.size(); ++i) {
            auto *segment = new SetSegment(labels.at(i), i, this);
            segment->setFocusPolicy(Qt::NoFocus);
            m_row->addWidget(segment);
            m_segments.append(segment);
        }
    }
    m_chosen = chosen;
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(i == chosen);
    // With nothing chosen the first segment takes the Tab stop.
    if (chosen < 0 && !m_segments.isEmpty())
        m_segments.constFirst()->setFocusPolicy(Qt::StrongFocus);
}

void SetSegmentedBase::userChose(int index, bool focus)
{
    // A refusal ends here, with no focus change and no signal. For a key press the focus moves
    // before picked() goes out, so its listeners find it in place.
    if (!choose(index))
        return;
    if (focus)
        m_segments.at(index)->setFocus(Qt::TabFocusReason);
    Q_EMIT picked(index);
}

void SetSegmentedBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::white10, 1));
    painter.setBrush(Palette::card);
    // The half-pixel inset centres the 1 px edge on pixel centres, which keeps it sharp and inside
    // the widget. The radius shrinks by the same half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::setControlRadius - 0.5,
                            Metrics::setControlRadius - 0.5);
}

} // namespace talvo
