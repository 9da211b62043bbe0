/*
 * Shows one stage of a job's timeline and changes it in place as new rows arrive. setRow stores
 * the row first, pushes its fields into widgets that live as long as the view, and ends in
 * applyBox, which reads the stored row to build or refill the part below the words. That part is
 * torn down only when its kind changes; otherwise its children are kept and given new values.
 * Optional parts are hidden rather than emptied, so the getters for them ask whether a widget is
 * hidden before they trust its text.
 */
#include "ui/pages/task/timeline/stagerowview.h"

#include "ui/design/arrivingsaid.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/textblock.h"
#include "ui/design/textbutton.h"
#include "ui/pages/task/timeline/activitygroups.h"
#include "ui/pages/task/timeline/checkrows.h"
#include "ui/pages/task/timeline/timelineblocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

namespace {

using Mark = TaskFacts::Mark;
using Box = StageRow::Box;

// The current stage falls under the default, but setRow never asks for its colour: the sheen draws
// the title then, and m_title is hidden.
QColor titleColor(Mark mark)
{
    switch (mark) {
    case Mark::upcoming:
    case Mark::skipped:
        return Palette::textSecondary;
    case Mark::failed:
        return Palette::errorText;
    default:
        return Palette::text;
    }
}

// These words are spoken, not drawn: setRow puts them in the title's accessible name. Using
// StageRowView's tr keeps the strings in that class's translation context.
QString standing(Mark mark)
{
    switch (mark) {
    case Mark::done:
        return StageRowView::tr("done");
    case Mark::current:
        return StageRowView::tr("current");
    case Mark::needs:
        return StageRowView::tr("current, needs you");
    case Mark::upcoming:
        return StageRowView::tr("to come");
    case Mark::skipped:
        return StageRowView::tr("skipped");
    case Mark::failed:
        return StageRowView::tr("failed");
    }
    return QString();
}

// The label starts hidden and setShown reveals it. Plain text format keeps a note or reason that
// contains angle brackets from being laid out as markup.
QLabel *wrappingLabel(int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(systemFont(size));
    label->setContentsMargins(0, 2, 0, 0);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    label->hide();
    return label;
}

// No value hides the label but leaves its old words in it, which is why noteText and reasonText
// check for hidden first. A present but empty string still shows the label.
void setShown(QLabel *label, const std::optional<QString> &text)
{
    label->setVisible(text.has_value());
    if (text && label->text() != *text)
        label->setText(*text);
}

} // namespace

// Builds the fixed widgets and their layouts once. m_detail and the box are left out, because
// setRow makes them when a row first needs them.
StageRowView::StageRowView(const StageRow &row, const QDateTime &now, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_mark(new TimelineMark(row.mark, 10, QSize(16, 18), this))
    , m_rail(new DottedLine(this))
    , m_railColumn(new QWidget(this))
    , m_content(new QVBoxLayout)
    , m_title(new QLabel(this))
    , m_titleSheen(new Sheen(QString(), 14, this))
    , m_time(new FigureLabel(systemFont(12), Palette::textTertiary, this))
    , m_liveStep(new Sheen(QString(), 14, this))
    , m_merge(new TextButton(QString(), systemFont(14, QFont::Medium), Palette::textSecondary, this))
    , m_note(wrappingLabel(13, Palette::textSecondary, this))
    , m_reason(wrappingLabel(13, Palette::errorText, this))
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(14, QFont::Medium));
    m_titleSheen->hide();
    m_liveStep->setContentsMargins(0, 2, 0, 0);
    m_liveStep->hide();
    m_merge->hide();
    // The link is read from m_row at click time, so one connection made here serves each later
    // row. Without a link or an open handler the click does nothing.
    connect(m_merge, &QAbstractButton::clicked, this, [this] {
        if (m_row.mergeLink && m_actions.open)
            m_actions.open(*m_row.mergeLink);
    });
    m_note->setIndent(0);

    auto *rail = new QVBoxLayout(m_railColumn);
    rail->setContentsMargins(0, 0, 0, 0);
    rail->setSpacing(0);
    rail->addWidget(m_mark, 0, Qt::AlignHCenter);
    rail->addSpacing(4);
    m_rail->setParent(m_railColumn);
    rail->addWidget(m_rail, 1, Qt::AlignHCenter);
    rail->addSpacing(2);
    // Takes the room the line leaves on the last row, so that the mark stays at the top.
    rail->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // As wide as the mark's 16 by 18 frame, so the words of all stages start at the same x
    // whatever the mark.
    m_railColumn->setFixedWidth(16);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    // Title and sheen share one place in the head: setRow shows exactly one of them, and a hidden
    // widget takes no room in the layout.
    head->addWidget(m_title, 0, Qt::AlignBaseline);
    head->addWidget(m_titleSheen, 0, Qt::AlignVCenter);
    head->addStretch(1);
    head->addWidget(m_time, 0, Qt::AlignVCenter);

    // The 18 below is the gap to the next stage. It lies inside this view, so the rail beside it
    // runs on through the gap; setRow drops it for the last row.
    m_content->setContentsMargins(0, 0, 0, 18);
    m_content->setSpacing(0);
    m_content->addLayout(head);
    m_content->addWidget(m_liveStep);
    m_content->addWidget(m_merge, 0, Qt::AlignLeft);
    m_content->addWidget(m_note);
    m_content->addWidget(m_reason);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(m_railColumn);
    line->addLayout(m_content, 1);

    // Comes last because setRow needs the widgets to be in m_content already: it looks up
    // m_merge's position there to place the detail.
    setRow(row, now);
}

void StageRowView::setRow(const StageRow &row, const QDateTime &now)
{
    // Copied before m_row is overwritten, since the comparisons below need both the old and the
    // new row.
    const StageRow before = m_row;
    m_row = row;
    m_mark->setMark(row.mark);
    m_rail->setVisible(!row.last);
    m_content->setContentsMargins(0, 0, 0, row.last ? 0 : 18);

    // While the stage is current only the sheen gets the title, and m_title may keep stale words
    // and colour. When current turns to done with the same title, the changed mark is what forces
    // m_title to be refreshed.
    const bool sweeps = row.mark == Mark::current;
    if (sweeps) {
        m_titleSheen->setText(row.title);
    } else if (m_title->text() != row.title || before.mark != row.mark) {
        m_title->setText(row.title);
        QPalette colours = m_title->palette();
        colours.setColor(QPalette::WindowText, titleColor(row.mark));
        m_title->setPalette(colours);
    }
    m_titleSheen->setVisible(sweeps);
    m_title->setVisible(!sweeps);
    // The mark's colour and shape say where the stage stands; its name says it in words.
    const QString spoken = tr("%1, %2", "a stage's title, then where it stands").arg(row.title, standing(row.mark));
    m_title->setAccessibleName(spoken);
    m_titleSheen->setAccessibleName(spoken);
    m_time->setVisible(row.time.has_value());
    m_time->setText(row.time.value_or(QString()));

    m_liveStep->setVisible(row.liveStep.has_value());
    if (row.liveStep)
        m_liveStep->setText(*row.liveStep);

    // With a merge link the detail becomes the button's label, so the same words are not shown
    // again in the text block. updateGeometry makes the layout ask for the button's new size.
    if (row.mergeLink) {
        const QString words = row.detail ? plainText(*row.detail) : QString();
        if (m_merge->text() != words) {
            m_merge->setText(words);
            m_merge->updateGeometry();
        }
    }
    m_merge->setVisible(row.mergeLink.has_value());
    const bool detail = !row.mergeLink && row.detail;
    // A text box is costly to make and most rows never show a detail: it is made when needed.
    if (detail && !m_detail) {
        m_detail = new TextBlock(this);
        m_detail->setFont(systemFont(14));
        m_detail->setColor(Palette::textTertiary);
        m_detail->setContentsMargins(0, 2, 0, 0);
        m_detail->hide();
        // Placed by index rather than appended, because the note, the reason and perhaps a box
        // already follow in the column.
        m_content->insertWidget(m_content->indexOf(m_merge) + 1, m_detail);
    }
    // An unchanged detail is set again if the block is hidden, as its text may be old. Say it
    // showed A, then a row with a merge link carried B on the button, then a row without a link
    // also has B: the details match, yet the block still holds A.
    if (detail && (before.detail != row.detail || m_detail->isHidden()))
        m_detail->setStyledText(styledRuns(*row.detail, Palette::textTertiary));
    if (m_detail)
        m_detail->setVisible(detail);
    setShown(m_note, row.note);
    setShown(m_reason, row.reason);
    applyBox(now);
}

// The activity groups are the one part that works from the clock; the stage's own time arrives as
// finished text in the row.
void StageRowView::setNow(const QDateTime &now)
{
    if (m_groups)
        m_groups->setNow(now);
}

// Without onSession the summary turns into a disabled button with no chevron. applyBox passes
// m_actions itself, which works because the parameter is a copy that is then moved back.
void StageRowView::setActions(Actions actions)
{
    m_actions = std::move(actions);
    if (m_summary) {
        m_summary->setEnabled(bool(m_actions.onSession));
        m_summary->setTrailingSymbol(m_actions.onSession ? QStringLiteral("chevron.right") : QString(), 9);
    }
}

// Chips, groups, checks and publish rows are children of m_box and go with it, so their pointers
// are only reset. The summary button is a child of the view and needs its own delete.
void StageRowView::clearBox()
{
    delete m_box;
    m_box = nullptr;
    m_chips = nullptr;
    m_groups = nullptr;
    m_checks = nullptr;
    m_scan = nullptr;
    m_wentOut = nullptr;
    delete m_summary;
    m_summary = nullptr;
}

// Works in two steps: a change of kind replaces the outer widget, then the second switch fills
// whatever kind now stands. m_row must already be the new row.
void StageRowView::applyBox(const QDateTime &now)
{
    if (m_row.box != m_boxKind) {
        clearBox();
        m_boxKind = m_row.box;
        switch (m_boxKind) {
        case Box::none:
            break;
        case Box::summary:
            m_summary = new TextButton(QString(), systemFont(12), Palette::textTertiary, this);
            m_summary->setContentsMargins(0, 8, 0, 0);
            connect(m_summary, &QAbstractButton::clicked, this, [this] {
                if (m_actions.onSession)
                    m_actions.onSession();
            });
            m_content->addWidget(m_summary, 0, Qt::AlignLeft);
            // Gives the new button its enabled state and chevron from the actions already held.
            setActions(m_actions);
            break;
        case Box::activity:
        case Box::checks:
        case Box::publish:
            m_box = new StageBox(this);
            m_content->addWidget(m_box);
            break;
        }
    }
    switch (m_boxKind) {
    case Box::none:
        break;
    case Box::summary:
        if (m_summary->text() != m_row.summary) {
            m_summary->setText(m_row.summary);
            m_summary->updateGeometry();
        }
        break;
    case Box::activity:
        // Chips go in at index 0 because the groups may already be there. They are deleted when a
        // row comes without counts, so chips() is null exactly when none are shown.
        if (m_row.counts && !m_chips) {
            m_chips = new CountChips(*m_row.counts, m_box);
            m_box->content()->insertWidget(0, m_chips);
        } else if (m_row.counts) {
            m_chips->setCounts(*m_row.counts);
        } else if (m_chips) {
            delete m_chips;
            m_chips = nullptr;
        }
        if (!m_row.groups.isEmpty() && !m_groups) {
            m_groups = new ActivityGroups(m_box);
            m_groups->setContentsMargins(0, m_chips ? 10 : 0, 0, 0);
            m_box->content()->addWidget(m_groups);
        } else if (m_row.groups.isEmpty() && m_groups) {
            delete m_groups;
            m_groups = nullptr;
        }
        if (m_groups) {
            // Set on each pass because chips can come or go while the groups stay: the gap of 10
            // is only wanted below chips.
            m_groups->setContentsMargins(0, m_chips ? 10 : 0, 0, 0);
            m_groups->setGroups(m_row.groups, now);
        }
        break;
    case Box::checks:
        if (!m_checks) {
            m_checks = new CheckRows(m_box);
            m_box->content()->addWidget(m_checks);
        }
        m_checks->setSteps(m_row.checks);
        break;
    case Box::publish: {
        // Rows by position, 7 apart.
        QList<FactRow *> rows = publishRows();
        // Surplus rows go from the end and the rest are reused. With three rows and two lines the
        // third is deleted and two are refilled; with one row and three lines, one is refilled and
        // two are added.
        while (rows.size() > m_row.publish.size())
            delete rows.takeLast();
        m_box->content()->setSpacing(7);
        for (qsizetype i = 0; i < m_row.publish.size(); ++i) {
            if (i < rows.size())
                rows[i]->setLine(m_row.publish.at(i));
            else
                m_box->content()->addWidget(new FactRow(m_row.publish.at(i), m_box));
        }
        break;
    }
    }
}

// The rows are found by walking the box's layout, so no second list has to be kept in step. The
// cast also passes over items that hold no widget.
QList<FactRow *> StageRowView::publishRows() const
{
    QList<FactRow *> rows;
    if (m_boxKind != Box::publish || !m_box)
        return rows;
    for (int i = 0; i < m_box->content()->count(); ++i) {
        if (auto *row = qobject_cast<FactRow *>(m_box->content()->itemAt(i)->widget()))
            rows << row;
    }
    return rows;
}

QString StageRowView::titleText() const { return m_row.title; }
// isHidden reports what setRow asked for, so the answer holds even before the window is on screen,
// when isVisible would still be false.
bool StageRowView::titleSweeps() const { return !m_titleSheen->isHidden(); }
QString StageRowView::timeText() const { return m_time->isHidden() ? QString() : m_time->text(); }
// The merge button is asked first, since it carries the detail's words whenever there is a link.
QString StageRowView::detailText() const
{
    if (!m_merge->isHidden())
        return m_merge->text();
    return !m_detail || m_detail->isHidden() ? QString() : m_detail->toPlainText();
}
QString StageRowView::noteText() const { return m_note->isHidden() ? QString() : m_note->text(); }
QString StageRowView::reasonText() const { return m_reason->isHidden() ? QString() : m_reason->text(); }
QString StageRowView::liveStepText() const { return m_liveStep->isHidden() ? QString() : m_liveStep->text(); }

} // namespace talvo
