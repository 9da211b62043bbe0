#include "ui/design/arrivingsaid.h"

#include "core/platform/reducemotion.h"
#include "core/records/conversation/saidtokens.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/saidtext.h"

#include <QAccessible>
#include <QLinearGradient>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace talvo {

ArrivingSaid::ArrivingSaid(const QString &text, const QColor &color, std::optional<QDateTime> since, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_since(std::move(since))
    , m_said(new SaidText(QString(), color))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_said);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_done = true;
        refresh();
    });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, &ArrivingSaid::refresh);
    refresh();
}

double ArrivingSaid::elapsed() const { return m_since ? double(m_since->msecsTo(m_now())) / 1000 : 0; }

double ArrivingSaid::deadline() const
{
    const QList<double> times = SaidTokens::revealTimes(SaidTokens::words(m_text).size(), m_came);
    return (times.isEmpty() ? 0 : times.last()) + SaidTokens::fadeSeconds;
}

void ArrivingSaid::setText(const QString &text)
{
    if (text == m_text)
        return;
    if (m_since) {
        const double now = elapsed();
        if (m_came.isEmpty())
            m_came = QList<double>(SaidTokens::words(m_text).size(), 0.0);
        const qsizetype count = SaidTokens::words(text).size();
        m_came.reserve(count);
        while (m_came.size() < count)
            m_came.append(now);
        m_done = false;
    }
    m_text = text;
    refresh();
}

void ArrivingSaid::refresh()
{
    // A screen reader reads the words, not their reveal: each frame of it would be a change of
    // text for it to wade through, and behind that flood it drops what arrives to be said.
    const bool settled = !m_since || ReduceMotion::shared().isOn() || QAccessible::isActive() || m_done
        || elapsed() >= deadline();
    m_animated = !settled;
    if (settled) {
        m_deadline.stop();
        m_said->setContent(m_text);
        setAccessibleName(QString());
    } else {
        const SaidTokens::Revealed shown = SaidTokens::revealed(m_text, m_came, elapsed());
        m_said->setContent(shown.text, shown.fading);
        // Assistive technology reads the whole text, not the part shown so far.
        setAccessibleName(m_text);
        const double left = deadline() - elapsed();
        m_deadline.start(std::max(0, int(std::ceil(left * 1000))));
    }
    followClock();
}

void ArrivingSaid::followClock()
{
    const bool ticking = m_animated && isOnScreen(this);
    if (ticking == m_clock.isActive())
        return;
    m_clock.setActive(ticking);
    disconnect(m_ticks);
    if (ticking)
        m_ticks = connect(&AnimationClock::shared(), &AnimationClock::ticked, this, &ArrivingSaid::refresh);
}

void ArrivingSaid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen.follow();
    refresh();
}

void ArrivingSaid::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followClock();
}

Sheen::Sheen(const QString &text, int size, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(systemFont(size));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layOut();
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        followClock();
        update();
    });
}

void Sheen::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    layOut();
    updateGeometry();
    update();
}

void Sheen::layOut()
{
    // One line, as a single-line label draws it.
    QString line = m_text;
    line.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    m_laidOut.setText(line);
    m_laidOut.setTextFormat(Qt::PlainText);
    m_laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    m_laidOut.prepare(QTransform(), font());
}

double Sheen::bandCentre(const QDateTime &moment)
{
    // Counted from one fixed moment, so that all sheens agree.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = double(reference.msecsTo(moment)) / 1000;
    double phase = std::fmod(seconds, period) / period;
    if (phase < 0)
        phase += 1;
    return phase * period - 0.3;
}

QLinearGradient Sheen::band(qreal left, qreal textWidth, const QDateTime &moment)
{
    const double p = bandCentre(moment);
    const qreal width = std::max<qreal>(1, textWidth);
    if (p - 0.15 >= 0 && p + 0.15 <= 1) {
        // Wholly on the words: the same stops on every frame, only moved. The paint engine
        // keeps a gradient's colour table by its stops, so a band that only moves reuses it
        // instead of building it again thirty times a second.
        static const QGradientStops moving{
            {0, Palette::textTertiary}, {0.5, Palette::text}, {1, Palette::textTertiary}};
        QLinearGradient gradient(left + (p - 0.15) * width, 0, left + (p + 0.15) * width, 0);
        gradient.setStops(moving);
        return gradient;
    }
    // Coming on or going off the words, it is pressed against their edge.
    QLinearGradient gradient(left, 0, left + width, 0);
    gradient.setColorAt(0, Palette::textTertiary);
    gradient.setColorAt(std::clamp(p - 0.15, 0.0, 1.0), Palette::textTertiary);
    gradient.setColorAt(std::clamp(p, 0.0, 1.0), Palette::text);
    gradient.setColorAt(std::clamp(p + 0.15, 0.0, 1.0), Palette::textTertiary);
    gradient.setColorAt(1, Palette::textTertiary);
    return gradient;
}

QSize Sheen::sizeHint() const { return {fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height()}; }

int Sheen::wordsWidth() const { return std::min(width(), int(std::ceil(m_laidOut.size().width()))); }

QRect Sheen::wordsRect() const { return {0, 0, std::min(width(), wordsWidth() + 4), height()}; }

QRect Sheen::bandRect(const QDateTime &moment) const
{
    // As band() clamps its stops: from -0.15 (a stop at the left edge in the bright colour) until
    // 1 (every stop muted), part of the words is brighter than the rest.
    const double p = bandCentre(moment);
    if (p <= -0.15 || p >= 1)
        return {};
    const double words = std::max(1, wordsWidth());
    const double left = std::clamp(p - 0.15, 0.0, 1.0) * words;
    const double right = std::clamp(p + 0.15, 0.0, 1.0) * words;
    // A pixel is coloured at its centre: two more on each side cover the rounding.
    return QRect(QPoint(int(std::floor(left)) - 2, 0), QPoint(int(std::ceil(right)) + 2, height() - 1)) & wordsRect();
}

QDateTime Sheen::moment() const { return m_frameAt.isValid() ? m_frameAt : m_now(); }

void Sheen::setClock(std::function<QDateTime()> clock)
{
    m_now = std::move(clock);
    if (m_frameAt.isValid())
        m_frameAt = m_now();
    update();
}

void Sheen::nextFrame()
{
    const QDateTime before = moment();
    m_frameAt = m_now();
    // Outside the band the words are muted in both frames.
    const QRect changed = bandRect(before) | bandRect(m_frameAt);
    if (!changed.isEmpty())
        update(changed);
}

void Sheen::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_ground.fill(painter, event->region());
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect box = rect();
    if (ReduceMotion::shared().isOn())
        painter.setPen(Palette::text);
    else
        painter.setPen(QPen(QBrush(band(0, wordsWidth(), moment())), 1));
    // Words longer than the view are cut at its edge by the widget's own clip.
    painter.drawStaticText(QPointF(0, (box.height() - m_laidOut.size().height()) / 2), m_laidOut);
}

void Sheen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOut();
}

void Sheen::followClock()
{
    const bool ticking = isOnScreen(this) && !ReduceMotion::shared().isOn();
    m_clock.setActive(ticking);
    if (!ticking)
        m_frameAt = QDateTime();
    else if (!m_frameAt.isValid())
        m_frameAt = m_now();
}

void Sheen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen.follow();
    followClock();
}

void Sheen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followClock();
}

} // namespace talvo
