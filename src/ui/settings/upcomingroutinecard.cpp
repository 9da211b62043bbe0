/*
 * Shows one routine as a rounded card: its name beside a queued mark, then its repository and
 * schedule, then its next start if there is one. The constructor builds the labels once, and
 * present() fills them from m_routine, both at the end of construction and whenever setRoutine()
 * brings a routine that differs.
 */
#include "ui/settings/upcomingroutinecard.h"

#include "core/records/api/runnerphrases.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/workmarkview.h"
#include "ui/settings/setabout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int cardRadius = 22;

} // namespace

UpcomingRoutineCard::UpcomingRoutineCard(RunnerRoutine routine, Clock now, QWidget *parent)
    : QWidget(parent)
    , m_routine(std::move(routine))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 18, 20, 18);
    stack->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_name = new QLabel(this);
    QFont nameFont = fontFor(FontRole::title);
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    makeSetText(m_name, nameFont, Palette::text);
    m_name->setWordWrap(true);
    // The stretch gives the name all the spare width, which keeps the mark at the right edge.
    top->addWidget(m_name, 1, Qt::AlignTop);
    top->addSpacing(8);
    top->addWidget(new WorkMarkView(WorkMark::queued, 8, this), 0, Qt::AlignTop);
    stack->addLayout(top);
    m_where = new QLabel(this);
    makeSetText(m_where, fontFor(FontRole::body), Palette::textTertiary);
    m_where->setWordWrap(false);
    stack->addWidget(m_where);
    m_starts = new QLabel(this);
    makeSetText(m_starts, fontFor(FontRole::body), Palette::textTertiary);
    m_starts->setWordWrap(true);
    stack->addWidget(m_starts);
    present();
}

void UpcomingRoutineCard::setRoutine(const RunnerRoutine &routine)
{
    // An equal routine leaves the labels and the accessible name untouched.
    if (routine == m_routine)
        return;
    m_routine = routine;
    present();
}

// Empty when the routine is disabled or has no next run, which present() takes as the sign to hide
// the row. The day is phrased relative to the clock at the moment of the call.
QString UpcomingRoutineCard::startsText() const
{
    if (!m_routine.enabled || !m_routine.nextRun)
        return {};
    return tr("Starts %1").arg(dayPhrase(*m_routine.nextRun, m_now()));
}

void UpcomingRoutineCard::present()
{
    m_name->setText(m_routine.name);
    m_where->setText(m_routine.repoName() + QStringLiteral(" · ") + m_routine.when);
    const QString starts = startsText();
    m_starts->setText(starts);
    m_starts->setVisible(!starts.isEmpty());
    // One element: the parts read together.
    QStringList parts{m_routine.name, m_where->text()};
    if (!starts.isEmpty())
        parts.append(starts);
    setAccessibleName(parts.join(QStringLiteral(", ")));
    // Only the name may take two lines.
    const QFontMetrics metrics(m_name->font());
    // Wrapping alone sets no limit, so the height is capped: a line spacing of 18 px, say, allows
    // 36 px.
    m_name->setMaximumHeight(metrics.lineSpacing() * 2);
}

void UpcomingRoutineCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would draw an outline around the card.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card);
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
}

} // namespace talvo
