/*
 * Builds the card of sections once, in the constructor, and then refills the same widgets from
 * each View handed to update(). The constructor also wires the controls, whose clicks leave as
 * signals, so the card carries out no action itself. update() shows or hides sections by
 * `view.plan` and leaves the larger ones to a helper each. Details and notes reuse their labels by
 * position, while follow-up rows are kept by job id.
 */
#include "ui/pages/task/tasksections.h"

#include "core/records/conversation/chatruns.h"
#include "core/records/jobrules.h"
#include "core/records/transcript/jobfacts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plainlabel.h"
#include "ui/design/roundedfill.h"
#include "ui/design/textbutton.h"
#include "ui/design/threadtask.h"
#include "ui/pages/task/plexumreportview.h"
#include "ui/pages/task/publishcontrols.h"
#include "ui/pages/task/selectonpointer.h"
#include "ui/pages/task/timeline/jobtimeline.h"
#include "ui/pages/task/timeline/jobusageline.h"
#include "ui/pages/task/timeline/timelineblocks.h"
#include "ui/pages/task/timeline/wentout.h"

#include <QGridLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr qreal sectionCardRadius = 18;
constexpr int cardSide = 18;
constexpr int nameColumn = 96;

// The label starts empty and wraps; the update helpers give it its words. `selectable` is false
// just for the note line of a follow-up row.
QLabel *textLabel(FontRole role, const QColor &colour, bool selectable = true)
{
    QLabel *label = makePlainLabel(QString(), fontFor(role), colour);
    label->setWordWrap(true);
    if (selectable)
        selectOnPointer(label);
    return label;
}

QFont summaryFont()
{
    QFont font = fontFor(FontRole::title);
    font.setPixelSize(16);
    return font;
}

// None and an empty string both hide the label, so the column closes up instead of keeping a blank
// line.
void setShownText(QLabel *label, const std::optional<QString> &text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text && !text->isEmpty());
}

} // namespace

TaskSections::TaskSections(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(cardSide, 0, cardSide, 0);
    column->setSpacing(0);

    m_result = new PageSection(tr("Result"), true);
    QVBoxLayout *result = m_result->content();
    result->setSpacing(Metrics::smallGap);
    m_summary = makePlainLabel(QString(), summaryFont(), Palette::text);
    m_summary->setWordWrap(true);
    selectOnPointer(m_summary);
    result->addWidget(m_summary);
    m_handoffCaption = makePlainLabel(tr("Handoff note"), fontFor(FontRole::label), Palette::textTertiary);
    result->addWidget(m_handoffCaption);
    m_handoff = textLabel(FontRole::body, Palette::textSecondary);
    result->addWidget(m_handoff);
    m_resultLine = textLabel(FontRole::caption, Palette::textTertiary);
    result->addWidget(m_resultLine);
    m_pullRequest = new TextButton(tr("Open pull request"), fontFor(FontRole::label), Palette::textSecondary);
    // The slot reads m_pullRequestURL at the click, not when it is connected, so this one
    // connection follows each address updateResult() stores.
    connect(m_pullRequest, &QAbstractButton::clicked, this, [this] { Q_EMIT linkRequested(m_pullRequestURL); });
    result->addWidget(m_pullRequest, 0, Qt::AlignLeft);
    m_wentOut = new WentOut;
    result->addWidget(m_wentOut);
    m_pullRequestError = textLabel(FontRole::caption, Palette::textTertiary);
    result->addWidget(m_pullRequestError);
    m_dismissed = makePlainLabel(tr("Dismissed. Tell the agent something to pick it up again."),
                                 fontFor(FontRole::caption), Palette::textTertiary);
    result->addWidget(m_dismissed);
    m_publishControls = new PublishControls;
    connect(m_publishControls, &PublishControls::publishRequested, this, &TaskSections::publishRequested);
    connect(m_publishControls, &PublishControls::confirmed, this, &TaskSections::publishConfirmed);
    connect(m_publishControls, &PublishControls::declined, this, &TaskSections::publishDeclined);
    result->addWidget(m_publishControls);
    m_readReport = new PillButton(tr("Read report"));
    connect(m_readReport, &QAbstractButton::clicked, this, &TaskSections::readReportRequested);
    result->addWidget(m_readReport, 0, Qt::AlignLeft);
    column->addWidget(m_result);

    m_timeline = new JobTimeline;
    // The timeline's callback and the Full session link both end in sessionRequested(), so the
    // host has one signal to handle.
    m_timeline->setOnSession([this] { Q_EMIT sessionRequested(); });
    column->addWidget(m_timeline);

    m_usage = new PageSection(tr("Usage"), false);
    m_usageLine = new JobUsageLine;
    m_usage->content()->addWidget(m_usageLine);
    column->addWidget(m_usage);

    m_details = new PageSection(tr("Details"), false);
    m_fullSession = new TextButton(tr("Full session"), fontFor(FontRole::label), Palette::textSecondary);
    connect(m_fullSession, &QAbstractButton::clicked, this, &TaskSections::sessionRequested);
    m_details->accessory()->addWidget(m_fullSession);
    auto *grid = new QWidget;
    m_detailGrid = new QGridLayout(grid);
    m_detailGrid->setContentsMargins(0, 0, 0, 0);
    m_detailGrid->setHorizontalSpacing(Metrics::rowGap);
    m_detailGrid->setVerticalSpacing(Metrics::smallGap);
    // Names keep a column of at least 96 px and the values take the spare width, where they wrap.
    m_detailGrid->setColumnMinimumWidth(0, nameColumn);
    m_detailGrid->setColumnStretch(1, 1);
    m_details->content()->addWidget(grid);
    column->addWidget(m_details);

    m_asked = new PageSection(tr("What you asked"), false);
    m_request = textLabel(FontRole::reading, Palette::textSecondary);
    m_asked->content()->addWidget(m_request);
    m_notesCaption = makePlainLabel(tr("You told the agent"), fontFor(FontRole::label), Palette::white40);
    m_asked->content()->addSpacing(Metrics::groupGap);
    m_asked->content()->addWidget(m_notesCaption);
    m_notesColumn = new QVBoxLayout;
    m_notesColumn->setSpacing(Metrics::smallGap);
    m_asked->content()->addLayout(m_notesColumn);
    column->addWidget(m_asked);

    m_plexum = new PageSection(tr("Plexum"), false);
    m_plexumView = new PlexumReportView;
    m_plexum->content()->addWidget(m_plexumView);
    column->addWidget(m_plexum);

    m_followUps = new PageSection(tr("Follow-ups"), false);
    // updateFollowUps() inserts its rows from index 0, so a widget added to this layout here would
    // end up below them.
    m_followColumn = m_followUps->content();
    m_followColumn->setSpacing(Metrics::groupGap);
    column->addWidget(m_followUps);

    // The links in reading order: the pull request, the full session, then the report.
    setTabOrder(m_fullSession, m_readReport);
}

void TaskSections::update(const View &view)
{
    // Without extras there are neither facts nor a mode; the timeline is still updated, with none
    // for both.
    const std::optional<JobFacts> facts = view.extras ? view.extras->facts : std::nullopt;
    const std::optional<QString> mode = view.extras ? view.extras->mode : std::nullopt;

    m_result->setVisible(view.plan.result);
    if (view.plan.result)
        updateResult(view);

    m_timeline->update(view.job, facts, mode, view.needs);
    m_timeline->setFirst(!view.plan.result);

    m_usage->setVisible(view.plan.usage);
    // `facts` is opened on the plan's word: `plan.usage` may be true only when the extras carry
    // facts.
    if (view.plan.usage)
        m_usageLine->setValues(facts->usage, facts->windowShare, view.account, view.job.status == Job::Status::done);

    m_fullSession->setVisible(view.hasSession);
    updateDetails(view);
    updateAsked(view);

    m_plexum->setVisible(view.plan.plexum);
    // The same holds here: the plan may ask for Plexum only when the extras hold a report.
    if (view.plan.plexum)
        m_plexumView->setReport(*view.extras->plexum);

    m_followUps->setVisible(view.plan.followUps);
    // Runs for a hidden section too, so rows of jobs that are no longer listed are let go.
    updateFollowUps(view);
}

// Called just when the plan shows Result; a hidden section keeps its old words until then. The
// lines decide their own visibility, since a job can have a summary without a pull request, or the
// reverse.
void TaskSections::updateResult(const View &view)
{
    const Job &job = view.job;
    setShownText(m_summary, job.summary);
    // The handoff note hangs on `stalled`: once the job has no such record, the note is hidden
    // whatever it said before.
    const std::optional<QString> handoff = job.stalled ? job.stalled->note : std::nullopt;
    setShownText(m_handoff, handoff);
    m_handoffCaption->setVisible(m_handoff->isVisible());
    // A line handed in with the view wins over the job's commit line. The test is for presence, so
    // a line that is there but empty hides the label and does not fall back.
    setShownText(m_resultLine, view.resultLine ? view.resultLine : TaskPageRules::commitLine(job));
    // When gitHubWebURL() gives none for what was published, the stored URL becomes empty and the
    // link is hidden along with it.
    const std::optional<QUrl> pullRequest = gitHubWebURL(job.published);
    m_pullRequestURL = pullRequest.value_or(QUrl());
    m_pullRequest->setVisible(pullRequest.has_value());
    m_wentOut->setVisible(job.outgoing && !job.outgoing->isEmpty());
    if (job.outgoing && !job.outgoing->isEmpty())
        m_wentOut->setOutgoing(*job.outgoing);
    setShownText(m_pullRequestError, job.pullRequestError);
    m_dismissed->setVisible(job.dismissed.has_value());
    m_publishControls->setVisible(readyToPublish(job));
    m_publishControls->update(view.publish, view.action, view.problem, view.busy);
    // Reading the report never waits for the page's other actions.
    m_readReport->setVisible(job.report.value_or(false));
}

// Pairs are matched by position, so entry i of the list sits in grid row i: surplus pairs leave
// from the end and new ones join there. With 3 pairs shown, a list of 5 reuses 0 to 2 and adds 3
// and 4; a list of 2 after that deletes the last three.
void TaskSections::updateDetails(const View &view)
{
    while (m_detailRows.size() > view.details.size()) {
        // Deleting a label also takes it out of the grid, so the row number is free for a later
        // pair.
        auto [name, value] = m_detailRows.takeLast();
        delete name;
        delete value;
    }
    for (qsizetype i = 0; i < view.details.size(); ++i) {
        const TaskFacts::DetailRow &row = view.details.at(i);
        if (i == m_detailRows.size()) {
            QLabel *name = makePlainLabel(QString(), fontFor(FontRole::reading), Palette::textTertiary);
            QLabel *value = textLabel(FontRole::reading, Palette::textSecondary);
            m_detailGrid->addWidget(name, int(i), 0, Qt::AlignLeft | Qt::AlignTop);
            m_detailGrid->addWidget(value, int(i), 1, Qt::AlignTop);
            m_detailRows.append(std::pair(name, value));
        }
        auto [name, value] = m_detailRows.at(i);
        name->setText(row.name);
        value->setText(row.value);
        // Set on each pass, because a reused label may have held a value in the other font.
        value->setFont(row.mono ? fontFor(FontRole::inlineCode) : fontFor(FontRole::reading));
    }
}

// Reads the labels back, so it tells what the card holds now: the name "Branch" with the value
// "main" gives "Branch: main".
QStringList TaskSections::detailTexts() const
{
    QStringList texts;
    for (const auto &[name, value] : m_detailRows)
        texts.append(name->text() + QStringLiteral(": ") + value->text());
    return texts;
}

// A job without a notes list counts as one with no notes: the caption hides and the loop deletes
// the labels left from before. Otherwise labels are reused by position and only the difference is
// made or deleted.
void TaskSections::updateAsked(const View &view)
{
    m_request->setText(view.job.request);
    const QList<QString> notes = view.job.notes.value_or(QList<QString>());
    m_notesCaption->setVisible(!notes.isEmpty());
    while (m_notes.size() > notes.size())
        delete m_notes.takeLast();
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (i == m_notes.size()) {
            m_notes.append(textLabel(FontRole::reading, Palette::textSecondary));
            m_notesColumn->addWidget(m_notes.constLast());
        }
        m_notes.at(i)->setText(notes.at(i));
    }
}

// Takes each listed job's row out of m_followRows, fills it and puts it at the next index, so what
// remains in the map belongs to jobs no longer listed. With rows for A and B and a new list of B
// and C, B moves to index 0, C is made at 1 and A is deleted.
void TaskSections::updateFollowUps(const View &view)
{
    QHash<QString, QWidget *> kept;
    int at = 0;
    for (const auto &[job, account] : view.followUps) {
        if (kept.contains(job.id))
            continue; // a job listed twice is one row, the first
        QWidget *row = m_followRows.take(job.id);
        if (!row) {
            row = new QWidget;
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(Metrics::gap);
            rowColumn->addWidget(textLabel(FontRole::reading, Palette::textSecondary));
            rowColumn->addWidget(textLabel(FontRole::body, Palette::textTertiary, false));
            // The id is copied into the callback because `job` refers into the view, which may be
            // gone by the click. A row is reused for the same id alone, so the copy stays right.
            rowColumn->addWidget(
                new ThreadTask(job, account, std::nullopt, [this, id = job.id] { Q_EMIT openJobRequested(id); }));
        }
        // The casts rely on the order the row was built in above: request, note, task. A widget
        // added before them shifts these indexes.
        auto *rowColumn = static_cast<QVBoxLayout *>(row->layout());
        static_cast<QLabel *>(rowColumn->itemAt(0)->widget())->setText(job.request);
        static_cast<QLabel *>(rowColumn->itemAt(1)->widget())->setText(ChatRuns::followUpNote(job, account));
        static_cast<ThreadTask *>(rowColumn->itemAt(2)->widget())->setJob(job, account, std::nullopt);
        // A row already in the layout is moved, not added twice. The rows before `at` have their
        // final places, so it comes from `at` or further down and the index still fits.
        m_followColumn->insertWidget(at++, row);
        kept.insert(job.id, row);
    }
    // This has to come before the map is replaced, which would drop the last pointers to the old
    // rows.
    qDeleteAll(m_followRows);
    m_followRows = kept;
}

void TaskSections::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pulses on the card repaint small parts of it, clear of its corners.
    fillRounded(painter, QRectF(rect()), sectionCardRadius, Palette::card, event->region().boundingRect());
}

} // namespace talvo
