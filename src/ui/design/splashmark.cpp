/*
 * Paints a launch card and decides when it is over. The constructor records the start time, and
 * the first show plans two checks through m_timing, one at the shortest duration and one at the
 * longest, while readyChanged can ask in between. These all go through finishIfDue, which measures
 * the time since m_began and calls m_finish when isDue agrees. The card does not close itself:
 * that is left to the callback.
 */
#include "ui/design/splashmark.h"

#include "core/platform/reducemotion.h"
#include "ui/design/bones.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/talvomark.h"
#include "ui/uiversion.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace talvo {

namespace {

qint64 steadyMs()
{
    // Started by the first call, so only differences between two readings mean anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

SplashMark::Timing SplashMark::Timing::real()
{
    // The owner is the timer's context: a step due after the card is gone never runs.
    return {steadyMs, [](qint64 delayMs, QObject *owner, std::function<void()> step) {
                QTimer::singleShot(int(delayMs), owner, std::move(step));
            }};
}

// m_timing is declared before m_began, so it is already in place when m_began reads the clock
// through it.
SplashMark::SplashMark(std::function<bool()> ready, std::function<void(bool)> finish, Timing timing,
                       std::optional<qint64> began, QWidget *parent)
    : QWidget(parent)
    , m_ready(std::move(ready))
    , m_finish(std::move(finish))
    , m_timing(std::move(timing))
    , m_began(began.value_or(m_timing.now()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    setAccessibleName(QString::fromLatin1(ui::applicationDisplayName));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Metrics::splashInsets);
    layout->setSpacing(Metrics::sectionGap);
    auto *mark = new TalvoMark(200);
    mark->setAccessibleName(QString());
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    auto *name = new QLabel(QString::fromLatin1(ui::applicationDisplayName));
    name->setFont(fontFor(FontRole::display));
    QPalette colours = name->palette();
    colours.setColor(QPalette::WindowText, Palette::text);
    name->setPalette(colours);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(new Bone(56, 3, 2), 0, Qt::AlignHCenter);
    // The card reads as one element.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAccessibleName(QString());
}

// A ready character still waits at 1999 ms and ends the splash at 2000 ms; at 4500 ms readiness no
// longer matters.
bool SplashMark::isDue(qint64 elapsedMs, bool ready)
{
    return elapsedMs >= longestMs || (elapsedMs >= shortestMs && ready);
}

void SplashMark::finishIfDue(bool ready)
{
    if (isDue(std::llabs(m_timing.now() - m_began), ready) && m_finish)
        m_finish(ReduceMotion::shared().isOn());
}

void SplashMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A card that is hidden and shown again keeps the checks of its first show.
    if (m_started)
        return;
    m_started = true;
    const qint64 elapsed = m_timing.now() - m_began;
    // A card shown 500 ms after it began waits 1500 ms here and 4000 ms below. An empty m_ready
    // counts as not ready.
    m_timing.after(std::max<qint64>(0, shortestMs - elapsed), this, [this] { finishIfDue(m_ready && m_ready()); });
    // Passing true means that a timer firing a little early, at 4400 ms say, still finds the
    // splash due.
    m_timing.after(std::max<qint64>(0, longestMs - elapsed), this, [this] { finishIfDue(true); });
}

void SplashMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the 1 px outline fills whole pixels and is not cut at
    // the edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Palette::window);
    painter.setPen(QPen(Palette::white08, 1));
    painter.drawRoundedRect(card, Metrics::cardRadius, Metrics::cardRadius);
}

} // namespace talvo
