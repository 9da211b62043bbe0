/*
 * Shows a job's activity as a column of groups, each with a title and a time, plus a subline and
 * painted tool rows while it is running. setGroups() matches groups by id and updates the kept
 * views in place; setNow() moves the time on without new data. Both write m_now, which groups read
 * from their owner and tool rows through a pointer, so labels and painted times agree. Running
 * rows are repainted by setNow() and by a frame clock, which followClock() switches on while a
 * tool runs, the widget is on screen and motion is not reduced.
 */
#include "ui/pages/task/timeline/activitygroups.h"

#include "core/platform/reducemotion.h"
#include "core/records/transcript/transcriptwords.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/workmarkview.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

using Mark = TaskFacts::Mark;

double secondsBetween(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 1000.0; }

// One line of styled runs, clipped and faded at its trailing edge.
class RunsLine : public QWidget
{
public:
    RunsLine(const QFont &font, const QColor &line, QWidget *parent)
        : QWidget(parent)
        , m_line(line)
    {
        setFont(font);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(font).height())));
    }
    void setRuns(const TextRuns &runs)
    {
        if (runs == m_runs)
            return;
        m_runs = runs;
        // The runs are painted, not held by a label, so the accessible name carries their words;
        // Group::spokenText() reads it back.
        setAccessibleName(plainText(runs));
        update();
    }
    // Asks for no width, so long runs cannot widen the column; the Expanding policy gives the line
    // whatever room there is.
    QSize sizeHint() const override { return {0, height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const StyledText styled = styledRuns(m_runs, m_line);
        paintEdgeFaded(painter, rect(), [&](QPainter &layer) {
            QTextLayout layout(styled.text, font());
            layout.setFormats(styled.formats);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // A width this large keeps the runs on the one line created here. With the widget's
            // own width, words that wrapped would be missing instead of fading at the edge.
            line.setLineWidth(100000);
            layout.endLayout();
            layer.setPen(m_line);
            layout.draw(&layer, QPointF(0, 0));
        });
    }

private:
    QColor m_line;
    TextRuns m_runs;
};

// A state whose mark is neither current nor failed is spoken as done.
QString stateWord(const std::optional<QString> &state)
{
    switch (TaskFacts::markForState(state)) {
    case Mark::current:
        return ActivityGroups::tr("Working");
    case Mark::failed:
        return ActivityGroups::tr("Failed");
    default:
        return ActivityGroups::tr("Done");
    }
}

} // namespace

// Tool rows

std::optional<QString> ToolRow::timeText(const JobTool &tool, const QDateTime &now)
{
    // A running tool with a start is measured against `now`; otherwise its recorded seconds count,
    // and without those there is no time. Started at 10:00:00 with `now` at 10:01:05, it gives 65
    // seconds whatever `seconds` holds.
    if (tool.state == QLatin1StringView("running") && tool.started)
        return shortDurationText(secondsBetween(*tool.started, now));
    if (tool.seconds)
        return shortDurationText(*tool.seconds);
    return std::nullopt;
}

// `now` is kept as a pointer, so the row reads the latest time whenever it paints or is spoken. It
// must not be null and must stay valid as long as the row is used; Group passes its owner's m_now.
ToolRow::ToolRow(const JobTool &tool, const QDateTime *now, QWidget *parent)
    : AccessibleBlock(parent)
    , m_tool(tool)
    , m_now(now)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
}

void ToolRow::setTool(const JobTool &tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    // The height is fixed, so a different tool needs a repaint but no new layout.
    update();
}

QString ToolRow::spokenText() const
{
    const std::optional<QString> time = timeText(m_tool, *m_now);
    return time ? m_tool.summary + QStringLiteral(", ") + *time : m_tool.summary;
}

QSize ToolRow::sizeHint() const { return {200, rowHeight}; }

void ToolRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Mark mark = TaskFacts::markForState(m_tool.state);
    TimelineMark::paint(painter, QRectF(0, (height() - 12) / 2.0, 12, 12), mark, 8,
                        WorkMarkView::pulseOpacity(AnimationClock::shared().now(), ReduceMotion::shared().isOn()));
    const QFont small = systemFont(12);
    const std::optional<QString> time = timeText(m_tool, *m_now);
    const qreal timeWidth = time ? figuresWidth(small, *time) : 0;
    const QFontMetricsF smallMetrics(small);
    if (time) {
        painter.setPen(Palette::textTertiary);
        // Text is placed by its baseline: half the spare height plus the ascent centres it. With a
        // row of 20, a font height of 16 and an ascent of 12 that is 2 + 12 = 14. The summary
        // below uses the same sum with its own font.
        drawFigures(painter,
                    QPointF(width() - timeWidth, (height() - smallMetrics.height()) / 2 + smallMetrics.ascent()), small,
                    *time);
    }
    const int left = 12 + 8;
    // The mark takes 12 px and a gap of 8, so the summary starts at 20; a time takes its width and
    // another 8 at the right. A row of 300 with a time of 30 leaves 300 - 20 - 38 = 242. The bound
    // of 0 keeps a very narrow row from a negative width.
    const QRect summary(left, 0, std::max(0, int(width() - left - (time ? timeWidth + 8 : 0))), height());
    const QFont font = systemFont(13);
    const QFontMetricsF metrics(font);
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const auto paintSummary = [&](QPainter &layer) {
        layer.setFont(font);
        if (mark == Mark::current && !ReduceMotion::shared().isOn()) {
            const qreal textWidth = metrics.horizontalAdvance(m_tool.summary);
            // The band is worked out from the time of this paint, so it moves only as often as the
            // row is repainted. With motion reduced the row takes the plain colour below.
            layer.setPen(QPen(QBrush(Sheen::band(left, textWidth, QDateTime::currentDateTimeUtc())), 1));
        } else {
            layer.setPen(mark == Mark::failed        ? Palette::errorText
                             : mark == Mark::current ? Palette::text
                                                     : Palette::textTertiary);
        }
        layer.drawText(QPointF(left, baseline), m_tool.summary);
    };
    // Only a summary too long for its room is faded; the rest are drawn straight, which many
    // rows repainting each second can afford.
    if (metrics.horizontalAdvance(m_tool.summary) > summary.width())
        paintEdgeFaded(painter, summary, paintSummary);
    else
        paintSummary(painter);
}

// Groups

class ActivityGroups::Group : public AccessibleBlock
{
public:
    Group(const ActivityGroup &group, ActivityGroups *owner)
        : AccessibleBlock(owner)
        , m_owner(owner)
        , m_mark(new TimelineMark(Mark::done, 8, QSize(12, 12), this))
        , m_title(new FadeTruncated(QString(), this))
        , m_subline(new RunsLine(systemFont(12), Palette::textTertiary, this))
        , m_time(new FigureLabel(systemFont(12), Palette::textTertiary, this))
        , m_tools(new QWidget(this))
        , m_toolColumn(new QVBoxLayout(m_tools))
    {
        m_title->setFont(systemFont(14));
        auto *lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        lines->addWidget(m_title);
        lines->addWidget(m_subline);
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->setSpacing(10);
        head->addWidget(m_mark, 0, Qt::AlignVCenter);
        head->addLayout(lines, 1);
        head->addWidget(m_time, 0, Qt::AlignVCenter);
        // The left margin of 22 is the mark's 12 px plus the head's spacing of 10, so the tool
        // rows start under the title.
        m_toolColumn->setContentsMargins(22, 8, 0, 0);
        m_toolColumn->setSpacing(4);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 10, 0, 9);
        m_column->setSpacing(0);
        m_column->addLayout(head);
        m_column->addWidget(m_tools);
        // Whether the group is last is not known here; setGroups() calls setGroup() again at once
        // with the answer. m_set is still false, so the widgets are filled even from a group equal
        // to an empty one.
        setGroup(group, false);
    }

    const ActivityGroup &group() const { return m_group; }
    QList<ToolRow *> &rows() { return m_rows; }

    void setGroup(const ActivityGroup &group, bool last)
    {
        // Set on each call, because a group can become the last, or stop being it, without any
        // change of its own.
        m_column->setContentsMargins(0, 10, 0, last ? 0 : 9);
        // Worked out before m_group takes the new value; afterwards the two would compare equal.
        const bool changed = !(group == m_group) || !m_set;
        m_set = true;
        m_group = group;
        if (changed) {
            const Mark mark = TaskFacts::markForState(group.state);
            m_mark->setMark(mark);
            m_title->setText(group.title);
            m_title->setColor(mark == Mark::current ? Palette::text : Palette::white80);
            const std::optional<TextRuns> sub = mark == Mark::current ? subline(group) : std::nullopt;
            m_subline->setVisible(sub.has_value());
            if (sub)
                m_subline->setRuns(*sub);
            // Tools belong to a running group. Once the mark is no longer current this list is
            // empty, so the loop below deletes the rows and the group shrinks to its head.
            const QList<JobTool> tools = mark == Mark::current ? group.tools.value_or(QList<JobTool>())
                                                               : QList<JobTool>();
            while (m_rows.size() > tools.size())
                delete m_rows.takeLast();
            for (qsizetype i = 0; i < tools.size(); ++i) {
                if (i < m_rows.size()) {
                    m_rows[i]->setTool(tools.at(i));
                } else {
                    auto *row = new ToolRow(tools.at(i), &m_owner->m_now, m_tools);
                    m_toolColumn->addWidget(row);
                    m_rows.append(row);
                }
            }
            m_tools->setVisible(!m_rows.isEmpty());
        }
        // Outside the test above, since the owner's m_now may have moved while the group stayed
        // the same.
        tick();
    }

    // A finished group is measured to its own end and stands still; an unfinished one runs to the
    // owner's m_now. Started at 10:00:00 and finished at 10:02:30, it stays at 150 seconds.
    // Without a start the time is hidden.
    void tick()
    {
        m_time->setVisible(m_group.started.has_value());
        if (m_group.started)
            m_time->setText(
                shortDurationText(secondsBetween(*m_group.started, m_group.finished.value_or(m_owner->m_now))));
    }

    QString spokenText() const override
    {
        QString text = m_group.title;
        // isHidden() asks about the subline itself. isVisible() would also be false while a parent
        // is not shown, and the subline would drop out of the spoken text.
        if (!m_subline->isHidden())
            text += QStringLiteral(", ") + m_subline->accessibleName();
        return text;
    }
    QString spokenValue() const override { return stateWord(m_group.state); }

    QWidget *tools() const { return m_tools; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), Palette::white05);
    }

private:
    ActivityGroups *m_owner;
    ActivityGroup m_group;
    bool m_set = false;
    TimelineMark *m_mark;
    FadeTruncated *m_title;
    RunsLine *m_subline;
    FigureLabel *m_time;
    // Has to stay declared before m_toolColumn, whose layout is made on it: members are
    // initialised in the order of declaration.
    QWidget *m_tools;
    QVBoxLayout *m_toolColumn;
    QVBoxLayout *m_column;
    QList<ToolRow *> m_rows;
};

// Joins the counts and the file names with a middle dot and appends the line counts as runs of
// their own. With none of these it returns none, and setGroup() hides the line.
std::optional<TextRuns> ActivityGroups::subline(const ActivityGroup &group)
{
    QStringList parts;
    if (group.counts) {
        if (const std::optional<QString> counts = group.counts->text())
            parts << tr("%1 so far").arg(*counts);
    }
    if (group.files && !group.files->isEmpty()) {
        const QList<QString> &files = *group.files;
        QStringList names;
        // At most two names show, without their folders. Five files starting with "src/a.cpp" and
        // "src/b.cpp" read "a.cpp, b.cpp and 3 more"; two files read as just their names.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, files.size()); ++i)
            names << QFileInfo(files.at(i)).fileName();
        QString part = names.join(QStringLiteral(", "));
        if (files.size() >= 3)
            part = tr("%1 and %2 more").arg(part).arg(files.size() - 2);
        parts << part;
    }
    const bool diff = group.diff && (group.diff->added || group.diff->removed);
    if (parts.isEmpty() && !diff)
        return std::nullopt;
    TextRuns runs;
    if (!parts.isEmpty())
        runs.append(TextRun{parts.join(QStringLiteral(" \u00b7 "))});
    if (diff)
        appendLineCounts(runs, group.diff->added, group.diff->removed);
    return runs;
}

ActivityGroups::ActivityGroups(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_frames(this, AnimationClock::Rate::frame, [this] { repaintRunning(); })
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Reduced motion can be switched while tools are running, so the frame clock is judged again
    // on each change.
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] { followClock(); });
}

ActivityGroups::~ActivityGroups() = default;

void ActivityGroups::setGroups(const QList<ActivityGroup> &groups, const QDateTime &now)
{
    // Set before a Group is made, because its constructor already works out a time from m_now.
    m_now = now;
    QHash<QString, Group *> kept;
    for (Group *group : std::as_const(m_groups))
        kept.insert(group->group().id, group);
    // A group id sent twice is one group, the first.
    QList<const ActivityGroup *> shown;
    // The pointers refer into the caller's list, which is not copied, so they hold for this call
    // alone.
    shown.reserve(groups.size());
    QSet<QString> seen;
    for (const ActivityGroup &group : groups) {
        if (!seen.contains(group.id)) {
            seen.insert(group.id);
            shown.append(&group);
        }
    }
    QList<Group *> next;
    next.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const ActivityGroup &group = *shown.at(i);
        const bool last = i == shown.size() - 1;
        // Taking the view out of `kept` leaves there just the views whose ids are no longer sent.
        Group *view = kept.take(group.id);
        if (!view)
            view = new Group(group, this);
        view->setGroup(group, last);
        next.append(view);
    }
    // Old views go after the new ones are made, so a new view cannot have a deleted one's address
    // and comparing pointers is enough to see a change. Until it is replaced, m_groups may hold
    // deleted pointers; they are compared here, not followed.
    qDeleteAll(kept);
    if (next != m_groups) {
        for (qsizetype i = 0; i < next.size(); ++i) {
            // Views are placed from the front. Going from A, B, C to C, A, D, B is already deleted
            // and out of the layout; C goes to 0, A to 1 and D to 2. Removing a view that is not
            // in the layout yet does nothing.
            m_column->removeWidget(next.at(i));
            m_column->insertWidget(int(i), next.at(i));
        }
        m_groups = next;
    }
    followClock();
}

// Group times are labels and get new text from tick(); tool rows paint theirs, so the running ones
// in view are repainted. With motion reduced the frame clock stands still, and this call is what
// keeps their times moving.
void ActivityGroups::setNow(const QDateTime &now)
{
    m_now = now;
    for (Group *group : std::as_const(m_groups))
        group->tick();
    repaintRunning();
}

QStringList ActivityGroups::groupIds() const
{
    QStringList ids;
    for (Group *group : m_groups)
        ids << group->group().id;
    return ids;
}

QWidget *ActivityGroups::groupView(const QString &id) const
{
    for (Group *group : m_groups) {
        if (group->group().id == id)
            return group;
    }
    return nullptr;
}

// Returns a copy of the list, but the rows remain the group's and a later setGroups() may delete
// them. An unknown id and a group without rows both give an empty list.
QList<ToolRow *> ActivityGroups::toolRows(const QString &id) const
{
    for (Group *group : m_groups) {
        if (group->group().id == id)
            return group->rows();
    }
    return {};
}

void ActivityGroups::repaintRunning()
{
    for (Group *group : std::as_const(m_groups)) {
        if (group->rows().isEmpty())
            continue;
        // One look at what is in view per group; then each row is a rectangle test.
        const QRect seen = group->tools()->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        for (ToolRow *row : std::as_const(group->rows())) {
            // Both rectangles are in the coordinates of the tools widget, so they compare without
            // mapping.
            if (row->isRunning() && row->geometry().intersects(seen))
                row->update();
        }
    }
}

// To be called after a change to what it weighs: the running tools, being on screen or reduced
// motion. Otherwise frames would be spent on nothing, or a running row's sheen would stall between
// calls of setNow().
void ActivityGroups::followClock()
{
    bool running = false;
    for (Group *group : std::as_const(m_groups)) {
        for (ToolRow *row : std::as_const(group->rows()))
            running = running || row->isRunning();
    }
    m_frames.setActive(running && isOnScreen(this) && !ReduceMotion::shared().isOn());
}

void ActivityGroups::showEvent(QShowEvent *event)
{
    m_onScreen.follow();
    // Groups may have been set while the widget was hidden, so the clock is judged afresh.
    followClock();
    QWidget::showEvent(event);
}

void ActivityGroups::hideEvent(QHideEvent *event)
{
    // Stops the frames directly instead of weighing the conditions again; showEvent() brings them
    // back if a tool is still running.
    m_frames.setActive(false);
    QWidget::hideEvent(event);
}

} // namespace talvo
