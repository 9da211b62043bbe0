/*
 * Paints one row for each check command and keeps the column of rows matched to a list of steps.
 * setSteps hands steps to rows by position and reuses the widgets; a row keeps its own copy of its
 * step, which painting and the spoken text both read. The mark and the progress width are worked
 * out from the step alone, with no widget state.
 */
#include "ui/pages/task/timeline/checkrows.h"

#include "core/records/transcript/transcriptwords.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

using Mark = TaskFacts::Mark;

constexpr int rowHeight = 16;

// An absent verdict is not a failure: an empty optional compares unequal to false.
bool failedStep(const CheckStep &step) { return step.passed == false; }

} // namespace

Mark CheckRow::mark(const CheckStep &step)
{
    // Running is tested first, so a running step shows as current even if it already carries a
    // verdict.
    if (step.running == true)
        return Mark::current;
    if (failedStep(step))
        return Mark::failed;
    return step.passed == true ? Mark::done : Mark::upcoming;
}

std::optional<qreal> CheckRow::progressWidth(const CheckStep &step)
{
    // A total below 1 is turned away here, which also keeps the division below from dividing by
    // zero.
    if (step.running != true || !step.tests || !step.tests->passed || !step.tests->total || *step.tests->total < 1)
        return std::nullopt;
    // 30 of 40 passed gives 0.75 × 64 = 48; 50 of 40 is held at the full 64.
    return std::min(double(*step.tests->passed) / double(*step.tests->total), 1.0) * barWidth;
}

CheckRow::CheckRow(const CheckStep &step, QWidget *parent)
    : AccessibleBlock(parent)
    , m_step(step)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
}

void CheckRow::setStep(const CheckStep &step)
{
    if (step == m_step)
        return;
    m_step = step;
    update();
}

QString CheckRow::spokenText() const
{
    QStringList parts{m_step.command};
    if (const std::optional<QString> result = resultText(m_step))
        parts << *result;
    if (m_step.seconds)
        parts << shortDurationText(*m_step.seconds);
    return parts.join(QStringLiteral(", "));
}

QSize CheckRow::sizeHint() const { return {240, rowHeight}; }

void CheckRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Mark stepMark = mark(m_step);
    const bool failed = failedStep(m_step);
    TimelineMark::paint(painter, QRectF(0, 0, 12, rowHeight), stepMark, 8, 0.8);

    const QFont small = systemFont(12);
    const QFontMetricsF smallMetrics(small);
    const qreal baseline = (rowHeight - smallMetrics.height()) / 2 + smallMetrics.ascent();
    qreal right = width();
    // The time is placed first, against the right edge; right then marks where everything else has
    // to end.
    if (m_step.seconds) {
        const QString time = shortDurationText(*m_step.seconds);
        right -= figuresWidth(small, time);
        painter.setPen(Palette::textTertiary);
        drawFigures(painter, QPointF(right, baseline), small, time);
        right -= 8;
    }
    // The command keeps its width first; the bar and the result follow it.
    const QFont code = monospacedFont(12);
    const QFontMetricsF codeMetrics(code);
    const qreal left = 12 + 8;
    const std::optional<qreal> progress = progressWidth(m_step);
    const std::optional<QString> result = resultText(m_step);
    const qreal resultWidth = result ? smallMetrics.horizontalAdvance(*result) : 0;
    const qreal trailing = (progress ? barWidth + 8 : 0) + (result ? resultWidth + 8 : 0);
    // Space for the bar and the result is set aside before the command is cut: with right at 300,
    // a bar, and a result 50 wide, 300 − 20 − 72 − 58 leaves 150. The floor of 40 keeps some of
    // the command in a narrow row, at the cost of the result.
    const qreal commandRoom = std::max(right - left - trailing, 40.0);
    const QString command = codeMetrics.elidedText(m_step.command, Qt::ElideMiddle, commandRoom);
    painter.setFont(code);
    painter.setPen(failed ? Palette::errorText : Palette::white80);
    painter.drawText(QPointF(left, (rowHeight - codeMetrics.height()) / 2 + codeMetrics.ascent()), command);
    qreal x = left + codeMetrics.horizontalAdvance(command) + 8;
    if (progress) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
        painter.drawRoundedRect(QRectF(x, (rowHeight - 4) / 2.0, barWidth, 4), 2, 2);
        if (*progress > 0) {
            painter.setBrush(Palette::white55);
            painter.drawRoundedRect(QRectF(x, (rowHeight - 4) / 2.0, *progress, 4), 2, 2);
        }
        x += barWidth + 8;
    }
    if (result) {
        painter.setFont(small);
        painter.setPen(failed ? Palette::errorText : Palette::textTertiary);
        // With the floor of 40 in force x can pass right, so the width is held at zero.
        painter.drawText(QRectF(x, 0, std::max(right - x, 0.0), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(*result, Qt::ElideRight, std::max(right - x, 0.0)));
    }
}

CheckRows::CheckRows(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(7);
}

void CheckRows::setSteps(const QList<CheckStep> &steps)
{
    // Surplus rows go from the end; a deleted widget leaves its layout by itself.
    while (m_rows.size() > steps.size())
        delete m_rows.takeLast();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (i < m_rows.size()) {
            m_rows[i]->setStep(steps.at(i));
        } else {
            auto *row = new CheckRow(steps.at(i), this);
            m_column->addWidget(row);
            m_rows.append(row);
        }
    }
}

} // namespace talvo
