/*
 * Shows a job's Plexum report as a column of labels and keeps it current with the feed.
 * PlexumSection looks up its job's report when the job is set or permissions change, hides itself
 * when there is none, and otherwise hands it to PlexumReportView. That view has plexumReportRows
 * turn the report into rows, one label each, and touches the labels only when the rows differ.
 * m_rows and m_labels run in parallel and must change together.
 */
#include "ui/pages/task/plexumreportview.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"

#include "core/feed/feedstore.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

namespace {

using ReportKind = PlexumReportRow::Kind;

QFont fontOf(ReportKind kind)
{
    switch (kind) {
    case ReportKind::heading:
        return systemFont(12, QFont::Medium);
    case ReportKind::gap:
        return systemFont(14);
    default:
        return systemFont(12);
    }
}

QColor colourOf(ReportKind kind)
{
    switch (kind) {
    case ReportKind::warning:
        return Palette::orange;
    case ReportKind::heading:
        return Palette::white40;
    case ReportKind::gap:
        return Palette::textSecondary;
    default:
        return Palette::textTertiary;
    }
}

// Room above a line beyond the column's own gap.
int extraAbove(ReportKind kind)
{
    switch (kind) {
    case ReportKind::heading:
        return 10;
    case ReportKind::sendLine:
        return 2;
    default:
        return 0;
    }
}

} // namespace

PlexumReportView::PlexumReportView(const PlexumJobReport &report, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_column->addStretch(1); // room to spare goes below the lines
    setReport(report);
}

QLabel *PlexumReportView::makeLabel(const PlexumReportRow &row)
{
    QLabel *label = makePlainLabel(row.text, fontOf(row.kind), colourOf(row.kind), this);
    label->setWordWrap(true);
    if (row.kind == ReportKind::heading) {
        label->setAccessibleDescription(tr("Heading"));
        label->setProperty("heading", true);
    } else {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Adds to the column's spacing of 6, which is the same between all lines: a heading below
    // another line gets 6 + 10 = 16, a sendLine 6 + 2 = 8.
    label->setContentsMargins(0, extraAbove(row.kind), 0, 0);
    return label;
}

void PlexumReportView::setReport(const PlexumJobReport &report)
{
    const QList<PlexumReportRow> rows = plexumReportRows(report);
    if (rows == m_rows)
        return;
    // Labels whose kind is the same at the same place are re-texted; the rest are made anew.
    qsizetype keep = 0;
    // Only the leading run of equal kinds is kept, because font, colour and margins are fixed when
    // a label is made. Going from heading, gap, warning to heading, gap, sendLine, warning keeps
    // two labels and makes two, the warning's included.
    while (keep < rows.size() && keep < m_rows.size() && rows[keep].kind == m_rows[keep].kind)
        ++keep;
    while (m_labels.size() > keep)
        delete m_labels.takeLast();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i < keep) {
            m_labels[i]->setText(rows[i].text);
            continue;
        }
        QLabel *label = makeLabel(rows[i]);
        // Goes before the stretch, the column's last item: with two labels kept, count() is 3 and
        // the index 2. Deleted labels have already left the layout, so the count holds.
        m_column->insertWidget(m_column->count() - 1, label);
        m_labels.append(label);
    }
    m_rows = rows;
}

PlexumSection::PlexumSection(FeedView feed, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_view(new PlexumReportView({}, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel *title = makePlainLabel(tr("Plexum"), systemFont(13, QFont::DemiBold), Palette::text, this);
    title->setAccessibleDescription(tr("Heading"));
    column->addWidget(title);
    column->addWidget(m_view);
    connect(&m_feed.store(), &FeedStore::permissionsChanged, this, &PlexumSection::refresh);
    // No job is set yet, so this hides the section until setJob() names one with a report.
    refresh();
}

void PlexumSection::setJob(std::optional<QString> job)
{
    m_job = std::move(job);
    refresh();
}

void PlexumSection::refresh()
{
    // Points into the feed's state, so it is used within this call and not stored.
    const PlexumJobReport *report = nullptr;
    if (m_job) {
        const auto extras = m_feed.state().permissions.extras.constFind(*m_job);
        if (extras != m_feed.state().permissions.extras.constEnd() && extras->plexum && !extras->plexum->isEmpty())
            report = &*extras->plexum;
    }
    // A hidden section keeps its last lines; setReport() brings them up to date when there is a
    // report again.
    setVisible(report != nullptr);
    if (report)
        m_view->setReport(*report);
}

} // namespace talvo
