#pragma once

// Everything the job timeline shows, worked out from the job, its facts, the permission mode,
// whether it waits for the user, and the present moment: the section's title and time line,
// the time bar, and per stage its mark, title, time, detail, note, failure reason and box.
// The view only draws it; building it again with a later moment is a tick.

#include "core/records/job.h"
#include "core/records/pullrequest.h"
#include "core/records/taskfacts.h"
#include "core/records/transcript/jobclock.h"
#include "core/records/transcript/jobfacts.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

// One run of a styled line: its words and, when it differs from the line's, its colour.
struct TextRun
{
    enum class Tone { line, primary, green, red };
    QString text;
    Tone tone = Tone::line;
    bool medium = false;
    bool operator==(const TextRun &) const = default;
};
using TextRuns = QList<TextRun>;

QString plainText(const TextRuns &runs);
// " +12 −4": a plus and the added count in green, a space, a minus and the removed count in
// red, each only when present; the leading space only after other text.
void appendLineCounts(TextRuns &runs, const std::optional<qint64> &added, const std::optional<qint64> &removed);

// A row of facts: the mark, the fact, a short remark and a time at the end.
struct FactLine
{
    TaskFacts::Mark mark = TaskFacts::Mark::done;
    QString text;
    std::optional<QString> note;
    std::optional<QString> time;
    bool operator==(const FactLine &) const = default;
};

struct StageRow
{
    // What the box under the stage holds.
    enum class Box {
        none,
        activity, // count chips and activity groups of the work in progress
        summary, // the finished work's tool counts, a way to its session
        checks, // the last round's check commands
        publish, // the secret scan and what went out
    };

    JobStage::ID id = JobStage::ID::prepare;
    QString title;
    TaskFacts::Mark mark = TaskFacts::Mark::upcoming;
    bool last = false;
    std::optional<QString> time;
    std::optional<QString> liveStep; // what the job does now, when the detail does not say it
    std::optional<QUrl> mergeLink; // the detail is then the link's words
    std::optional<TextRuns> detail;
    std::optional<QString> note;
    std::optional<QString> reason;

    Box box = Box::none;
    std::optional<ToolCounts> counts; // activity: chips, only when they have words
    QList<ActivityGroup> groups; // activity
    QString summary; // summary
    QList<CheckStep> checks; // checks
    QList<FactLine> publish; // publish

    bool operator==(const StageRow &) const = default;
};

struct TimelineModel
{
    QString title; // "Timeline" with timing facts, else "Stages"
    std::optional<QString> aside;
    std::optional<JobClock::Track> track;
    std::optional<QString> basis;
    QList<StageRow> rows;
    bool active = false; // queued or running: times advance

    static TimelineModel build(const Job &job, const std::optional<JobFacts> &facts, const std::optional<QString> &mode,
                               bool needs, const QDateTime &now);

    // One stage's row (its `last` left false).
    static StageRow stageRow(const Job &job, const std::optional<JobFacts> &facts, const JobStage &stage, bool needs,
                             const QDateTime &now);
    static bool hasTiming(const std::optional<JobFacts> &facts);
    static TaskFacts::Mark stageMark(const JobStage &stage, bool needs, Job::Status status);
    static std::optional<QString> timeText(TaskFacts::Mark mark, const std::optional<StageTiming> &timing,
                                           Job::Status status, const QDateTime &now);
    static std::optional<TextRuns> detailText(const Job &job, const std::optional<JobFacts> &facts,
                                              const JobStage &stage, TaskFacts::Mark mark);
    static std::optional<QString> noteText(const Job &job, const std::optional<JobFacts> &facts, TaskFacts::Mark mark);

    // The publish box: the secret scan when it is known whether it ran, then what went out.
    static QList<FactLine> publishRows(const std::optional<JobScan> &scan, const QList<Outgoing> &outgoing);
    static FactLine scanRow(const JobScan &scan, bool ran);
    static FactLine outgoingRow(const Outgoing &outgoing);

    bool operator==(const TimelineModel &) const = default;
};

} // namespace talvo
