#pragma once

// The agent's activity under a running work stage: one row per group, keyed by its id (the
// first of a repeated id kept), and
// under each running group its tool calls, one painted row each, keyed by position. New
// facts and the ticks change the rows in place; only rows in view repaint.

#include "core/records/transcript/jobfacts.h"
#include "core/records/transcript/timelinemodel.h"
#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"
#include "ui/pages/task/timeline/timelineblocks.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

class QVBoxLayout;

namespace talvo {

class FadeTruncated;
class FigureLabel;

// One tool call: its mark, its summary (sweeping while it runs) and its time.
class ToolRow : public AccessibleBlock
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 18;

    // The running time from `started`, else the time it took; none without either.
    static std::optional<QString> timeText(const JobTool &tool, const QDateTime &now);

    ToolRow(const JobTool &tool, const QDateTime *now, QWidget *parent = nullptr);
    void setTool(const JobTool &tool);
    const JobTool &tool() const { return m_tool; }
    bool isRunning() const { return m_tool.state == QLatin1StringView("running"); }

    QString spokenText() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    JobTool m_tool;
    const QDateTime *m_now;
};

class ActivityGroups : public QWidget
{
    Q_OBJECT
public:
    // A running group's second line: "2 edits so far · b.txt, d.txt and 1 more +3 −1".
    static std::optional<TextRuns> subline(const ActivityGroup &group);

    explicit ActivityGroups(QWidget *parent = nullptr);
    ~ActivityGroups() override;

    void setGroups(const QList<ActivityGroup> &groups, const QDateTime &now);
    // A tick: the times move; rows are neither made nor dropped.
    void setNow(const QDateTime &now);

    QStringList groupIds() const;
    QWidget *groupView(const QString &id) const;
    QList<ToolRow *> toolRows(const QString &id) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Group;
    void followClock();
    // Repaints the running tool rows that lie in view.
    void repaintRunning();

    QVBoxLayout *m_column;
    QList<Group *> m_groups;
    QDateTime m_now;
    ClockSubscription m_frames;
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
};

} // namespace talvo
