/*
 * Shows what a job used: a headline of tokens, cost and account name, and under it one small bar
 * for each known usage window. setValues passes its inputs through the static functions, which
 * turn them into plain text runs and clamped percentages, and touches widgets only where that
 * outcome differs from what is shown. The row views do no arithmetic on usage themselves; they
 * paint the prepared row and ask bar for the widths of its parts.
 */
#include "ui/pages/task/timeline/jobusageline.h"

#include "core/records/transcript/transcriptwords.h"
#include "ui/design/centeredflow.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/textblock.h"
#include "ui/pages/task/timeline/timelineblocks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

constexpr qreal rowSpacing = 8;

class WindowRowView : public AccessibleBlock
{
public:
    WindowRowView(const JobUsageLine::WindowRow &row, QWidget *parent)
        : AccessibleBlock(parent)
        , m_row(row)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString spokenText() const override { return m_row.spoken; }
    QSize sizeHint() const override
    {
        // Adds up the same pieces and gaps that paintEvent lays out, so the two must change
        // together; rounding up keeps the last fraction of a pixel from being cut.
        const QFont font = systemFont(12);
        const qreal width = QFontMetricsF(font).horizontalAdvance(m_row.label) + rowSpacing + JobUsageLine::barWidth
            + rowSpacing + figuresWidth(font, plainText(m_row.text));
        return {int(std::ceil(width)), int(std::ceil(QFontMetricsF(font).height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = systemFont(12);
        const QFontMetricsF metrics(font);
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.setFont(font);
        painter.setPen(Palette::textTertiary);
        painter.drawText(QPointF(0, baseline), m_row.label);
        qreal x = metrics.horizontalAdvance(m_row.label) + rowSpacing;
        const QRectF track(x, (height() - 4) / 2.0, JobUsageLine::barWidth, 4);
        QPainterPath capsule;
        capsule.addRoundedRect(track, 2, 2);
        painter.save();
        // The fills below have square corners; this clip gives the bar its round ends.
        painter.setClipPath(capsule);
        painter.fillRect(track, Palette::white08);
        const JobUsageLine::Bar bar = JobUsageLine::bar(m_row.used, m_row.job);
        if (bar.job > 0)
            painter.fillRect(QRectF(x, track.top(), bar.job, 4), Palette::text);
        // The gap of 2 parts the job's share from the rest and is left out when there is no share.
        // It pushes the rest to the right, so at 100 percent used the rest would end 2 past the
        // track, and the clip cuts it there.
        const qreal restLeft = x + (bar.job > 0 ? bar.job + 2 : 0);
        painter.fillRect(QRectF(restLeft, track.top(), bar.rest, 4), Palette::white40);
        painter.restore();
        x += JobUsageLine::barWidth + rowSpacing;
        for (const TextRun &run : m_row.text) {
            painter.setPen(run.tone == TextRun::Tone::primary ? Palette::text : Palette::textTertiary);
            drawFigures(painter, QPointF(x, baseline), font, run.text);
            x += figuresWidth(font, run.text);
        }
    }

private:
    JobUsageLine::WindowRow m_row;
};

} // namespace

std::optional<TextRuns> JobUsageLine::headline(const std::optional<JobUsage> &usage,
                                               const std::optional<Usage::Snapshot> &account)
{
    // Each known fact makes one piece, and separators come in only when the pieces are joined, so
    // an absent fact leaves no stray dot.
    QList<TextRuns> pieces;
    if (usage) {
        if (const std::optional<qint64> tokens = usage->tokens())
            pieces.append(TextRuns{{tokensText(*tokens), TextRun::Tone::primary, true}, {tr(" tokens")}});
        // A cost of 1.5 reads as $1.50; the remark about the plan hangs on the cost and does not
        // appear without it.
        if (usage->costUsd) {
            QString cost = u'$' + QString::number(*usage->costUsd, 'f', 2) + tr(" at API prices");
            if (usage->priced == QLatin1StringView("plan"))
                cost += tr(", covered by your plan");
            pieces.append(TextRuns{{cost}});
        }
    }
    if (account)
        pieces.append(TextRuns{{account->name}});
    if (pieces.isEmpty())
        return std::nullopt;
    TextRuns runs;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            runs.append(TextRun{QStringLiteral(" \u00b7 ")});
        runs += pieces.at(i);
    }
    return runs;
}

JobUsageLine::WindowRow JobUsageLine::windowRow(const QString &label, double used, const std::optional<double> &job,
                                                bool done)
{
    WindowRow row;
    row.label = label;
    // used arrives as a fraction and job as a percentage: 0.42 becomes 42, and a job of 50 is then
    // cut to 42, so the part does not exceed the whole. Finiteness is tested first because
    // clamping would let NaN through.
    row.used = std::clamp(std::isfinite(used) ? used * 100 : 0.0, 0.0, 100.0);
    if (job)
        row.job = std::clamp(std::isfinite(*job) ? *job : 0.0, 0.0, row.used);
    row.text.append(TextRun{percentText(row.used)});
    row.spoken = tr("%1: %2 used").arg(label, percentText(row.used));
    // A job share of 0 still counts as known and is written out; only an absent one leaves the
    // text at the total.
    if (row.job) {
        row.text.append(TextRun{tr(" · this job ") + (done ? tr("used ") : QString()) + QStringLiteral("\u2248 ")});
        row.text.append(TextRun{percentText(*row.job), TextRun::Tone::primary});
        row.spoken += tr(", %1 by this job").arg(percentText(*row.job));
    }
    return row;
}

QList<JobUsageLine::WindowRow> JobUsageLine::windowRows(const std::optional<WindowShare> &share,
                                                        const std::optional<Usage::Snapshot> &account, bool done)
{
    QList<WindowRow> rows;
    // A share without an account gives no rows, since the totals come from the account.
    if (!account)
        return rows;
    if (account->fiveHour)
        rows.append(windowRow(tr("5-hour"), *account->fiveHour, share ? share->fiveHour : std::nullopt, done));
    if (account->sevenDay)
        rows.append(windowRow(tr("Week"), *account->sevenDay, share ? share->sevenDay : std::nullopt, done));
    return rows;
}

JobUsageLine::Bar JobUsageLine::bar(double used, const std::optional<double> &job)
{
    const double share = job.value_or(0);
    // used 50 and job 20 give 20 and 30 percent of the bar width: the rest excludes the job's
    // part, and stops at zero if job exceeds used.
    return {share > 0 ? share * barWidth / 100 : 0, std::max(used - share, 0.0) * barWidth / 100};
}

JobUsageLine::JobUsageLine(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_rows(new CenteredFlow(18, false))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_column->addLayout(m_rows);
}

void JobUsageLine::setValues(const std::optional<JobUsage> &usage, const std::optional<WindowShare> &share,
                             const std::optional<Usage::Snapshot> &account, bool done)
{
    const std::optional<TextRuns> head = headline(usage, account);
    // A text box is costly to make: it is made with the first headline.
    if (head && !m_headline) {
        m_headline = new TextBlock(this);
        m_headline->setFont(systemFont(13));
        m_headline->setColor(Palette::textSecondary);
        // Index 0 puts the late-made headline above the rows, whose layout has been in the column
        // since construction.
        m_column->insertWidget(0, m_headline);
    }
    if (m_headline) {
        m_headline->setVisible(head.has_value());
        if (head && plainText(*head) != headlineText())
            m_headline->setStyledText(styledRuns(*head, Palette::textSecondary));
        // The block is kept for reuse but emptied, so headlineText reports nothing while it is
        // hidden.
        if (!head)
            m_headline->setText(QString());
    }
    const QList<WindowRow> rows = windowRows(share, account, done);
    // Equal rows keep their widgets; after any difference the whole set is made anew.
    if (rows == m_shown)
        return;
    m_shown = rows;
    // A layout item does not own its widget, so both are deleted here.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const WindowRow &row : rows)
        m_rows->addWidget(new WindowRowView(row, this));
}

QString JobUsageLine::headlineText() const { return m_headline ? m_headline->toPlainText() : QString(); }

QList<QWidget *> JobUsageLine::rowViews() const
{
    QList<QWidget *> views;
    // The pointers hold only until setValues next rebuilds the rows.
    for (int i = 0; i < m_rows->count(); ++i)
        views << m_rows->itemAt(i)->widget();
    return views;
}

} // namespace talvo
