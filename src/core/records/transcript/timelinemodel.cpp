/*
 * Turns a job, its facts and the present moment into the rows and headings of the timeline.
 * build() makes the job clock for the heading, then passes each stage to stageRow(), which first
 * settles the stage's mark. Time, detail, note and box all depend on that mark, so it has to come
 * first. The result is plain data with texts already translated, and the one `now` given to
 * build() serves the clock and the rows alike, so their times agree.
 */
#include "core/records/transcript/timelinemodel.h"

#include "core/records/coding/enumnames.h"
#include "core/records/jobrules.h"
#include "core/records/jobstages.h"
#include "core/records/outgoingsentence.h"
#include "core/records/transcript/transcriptwords.h"

#include <QCoreApplication>
#include <QStringList>

namespace talvo {

namespace {

using Mark = TaskFacts::Mark;
using ID = JobStage::ID;

// Looks the text up under the "TimelineModel" context; a text without a translation comes back as
// it is.
QString timelineTr(const char *text) { return QCoreApplication::translate("TimelineModel", text); }

const QString dot = QStringLiteral(" \u00b7 ");

// "1 commit", "3 files": 0 takes the plural.
QString counted(qint64 count, const char *one, const char *many)
{
    return QString::number(count) + u' ' + timelineTr(count == 1 ? one : many);
}

// The runner's context may open with the round that the detail above it already says
// ("Round 1 of 3: the tests are running"): the note keeps the rest.
std::optional<QString> withoutShownRound(const QString &note, const QString &detail, const Job &job)
{
    // A missing round counts as 1, and the total is never below the round: round 4 of 3 planned
    // reads "Round 4 of 4". detailText builds its head by the same rule, and the two must stay
    // alike for the comparison below to match.
    const qint64 round = job.round.value_or(1);
    const QString head = timelineTr("Round %1 of %2").arg(round).arg(std::max(job.rounds.value_or(1), round));
    // The note is cut only when the detail really shows the same round; otherwise the reader would
    // lose it.
    if (!detail.startsWith(head) || !note.startsWith(head))
        return note;
    QString rest = note.mid(head.size());
    qsizetype start = 0;
    while (start < rest.size()
           && (rest.at(start).isSpace() || QStringView(u":\u00b7,;-\u2013\u2014").contains(rest.at(start))))
        ++start;
    // With the head and the separators gone, "Round 1 of 3: the tests are running" becomes "The
    // tests are running". A note that held nothing else is dropped, which also has to happen
    // before its first letter is touched.
    rest = rest.mid(start);
    if (rest.isEmpty())
        return std::nullopt;
    rest[0] = rest.at(0).toUpper();
    return rest;
}

double secondsFromTo(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 1000.0; }

} // namespace

QString plainText(const TextRuns &runs)
{
    QString text;
    for (const TextRun &run : runs)
        text += run.text;
    return text;
}

// Writes "+12 −3", each count in a run of its own so that it can have its own tone. An absent
// count adds no run, while a count of 0 is shown. The space is added only when the runs already
// hold text.
void appendLineCounts(TextRuns &runs, const std::optional<qint64> &added, const std::optional<qint64> &removed)
{
    if (!plainText(runs).isEmpty())
        runs.append(TextRun{QStringLiteral(" ")});
    if (added)
        runs.append(TextRun{u'+' + QString::number(*added), TextRun::Tone::green});
    if (removed)
        runs.append(TextRun{QStringLiteral(" \u2212") + QString::number(*removed), TextRun::Tone::red});
}

// Stage timings are enough without an estimate. build() uses this to choose the title and to
// decide whether there is a time sentence.
bool TimelineModel::hasTiming(const std::optional<JobFacts> &facts)
{
    return facts && (facts->estimate || !facts->stages.isEmpty());
}

// Only a stage in the current state depends on the job: waiting for the user comes first, then
// whether the job is running. The other states map straight to their marks.
Mark TimelineModel::stageMark(const JobStage &stage, bool needs, Job::Status status)
{
    switch (stage.state) {
    case JobStage::State::done:
        return Mark::done;
    case JobStage::State::current:
        if (needs)
            return Mark::needs;
        // A queued job has not begun its current stage.
        return status == Job::Status::running ? Mark::current : Mark::upcoming;
    case JobStage::State::upcoming:
        return Mark::upcoming;
    case JobStage::State::failed:
        return Mark::failed;
    case JobStage::State::skipped:
        return Mark::skipped;
    }
    return Mark::upcoming;
}

// Gives a measured time for stages that have run, a time up to `now` for the one under way and an
// estimate for those ahead. Without the moments it needs it returns none rather than a guess.
std::optional<QString> TimelineModel::timeText(Mark mark, const std::optional<StageTiming> &timing, Job::Status status,
                                               const QDateTime &now)
{
    if (!timing)
        return std::nullopt;
    const double waited = timing->waited.value_or(0);
    switch (mark) {
    case Mark::done:
    case Mark::failed:
        if (!timing->started || !timing->finished)
            return std::nullopt;
        // From 10:00 to 10:20 with 300 s of waits, 1200 - 300 = 900 s are shown.
        return shortDurationText(secondsFromTo(*timing->started, *timing->finished) - waited);
    case Mark::current:
    case Mark::needs:
        if (!timing->started)
            return std::nullopt;
        return shortDurationText(secondsFromTo(*timing->started, now) - waited)
            + (mark == Mark::current ? timelineTr(" so far") : timelineTr(" so far \u00b7 paused"));
    case Mark::upcoming:
        // stageMark gives the current stage of a done job the upcoming mark, so a stage that has
        // already started can arrive here. Its running time goes before any estimate.
        if (timing->started && status == Job::Status::done)
            return shortDurationText(secondsFromTo(*timing->started, now)) + timelineTr(" so far");
        // The middle of the range: 300 to 600 s shows as about 450 s.
        if (timing->estimate)
            return QStringLiteral("\u2248 ") + shortDurationText((timing->estimate->low + timing->estimate->high) / 2);
        return std::nullopt;
    case Mark::skipped:
        return std::nullopt;
    }
    return std::nullopt;
}

// Skipped publish and review stages get a fixed sentence. Other stages get their own detail, to
// which the work stage adds its round and, once done, the size of the change.
std::optional<TextRuns> TimelineModel::detailText(const Job &job, const std::optional<JobFacts> &facts,
                                                  const JobStage &stage, Mark mark)
{
    const bool nothingOut = !job.outgoing || job.outgoing->isEmpty();
    if (mark == Mark::skipped && stage.id == ID::publish && nothingOut) {
        // Compared with false on purpose: `ran` may be unset, and then nothing is said about the
        // scan.
        if (facts && facts->scan && facts->scan->ran == false)
            return TextRuns{
                {timelineTr("Nothing went out \u00b7 the secret scan didn't run, since checks come first")}};
        return TextRuns{{timelineTr("Nothing went out")}};
    }
    if (mark == Mark::skipped && stage.id == ID::review && !job.published)
        return TextRuns{{timelineTr("No pull request to review")}};

    QString first = stage.detail.value_or(QString());
    QStringList parts;
    if (stage.id == ID::work) {
        const qint64 rounds = job.rounds.value_or(0);
        static const QLatin1StringView single("Round 1 of 1");
        // A single round is not worth naming, so "Round 1 of 1 · Writing tests" becomes "Writing
        // tests". With several rounds the head is added instead, unless the detail already opens
        // with "Round ".
        if (rounds <= 1 && first.startsWith(single)) {
            first.remove(0, single.size());
            if (first.startsWith(dot))
                first.remove(0, dot.size());
        } else if (rounds >= 2 && !first.startsWith(QLatin1StringView("Round "))) {
            const qint64 round = job.round.value_or(1);
            const QString head = timelineTr("Round %1 of %2").arg(round).arg(std::max(rounds, round));
            parts << head;
        }
    }
    parts << first;
    const std::optional<JobDiff> diff = facts ? facts->diff : std::nullopt;
    if (stage.id == ID::work && mark == Mark::done) {
        if (job.commits && *job.commits > 0)
            parts << counted(*job.commits, "commit", "commits");
        if (diff && diff->files)
            parts << counted(*diff->files, "file", "files");
    }
    // Empty parts would leave stray dots after joining. An empty string equals QString(), so blank
    // details go as well as missing ones.
    parts.removeAll(QString());
    TextRuns runs;
    if (!parts.isEmpty())
        runs.append(TextRun{parts.join(dot)});
    // The line counts follow the joined text after a space, not a dot, because they need runs with
    // tones.
    if (stage.id == ID::work && mark == Mark::done && diff && (diff->added || diff->removed))
        appendLineCounts(runs, diff->added, diff->removed);
    if (runs.isEmpty())
        return std::nullopt;
    return runs;
}

// A stage under way shows the runner's context; a failed one says what had already gone out or
// where the commits remain. Other marks have no note.
std::optional<QString> TimelineModel::noteText(const Job &job, const std::optional<JobFacts> &facts, Mark mark)
{
    switch (mark) {
    case Mark::current:
    case Mark::needs:
        return facts ? facts->context : std::nullopt;
    case Mark::failed:
        if (job.outgoing && !job.outgoing->isEmpty())
            return timelineTr("Stopped here, after: %1.").arg(sentence(job.outgoing->last()));
        // An absent count is treated as 0 and leaves here, so the lines below can read
        // `job.commits` directly.
        if (job.commits.value_or(0) < 1)
            return timelineTr("Stopped here. Nothing went out.");
        if (*job.commits == 1)
            return timelineTr("Stopped here. Nothing went out: the commit stays on %1.").arg(job.branch);
        return timelineTr("Stopped here. Nothing went out: the %1 commits stay on %2.")
            .arg(*job.commits)
            .arg(job.branch);
    default:
        return std::nullopt;
    }
}

// `ran` is passed by itself because the caller has already unwrapped the optional. The tests go
// from not run, to not clean, to clean.
FactLine TimelineModel::scanRow(const JobScan &scan, bool ran)
{
    FactLine row;
    row.text = timelineTr("Secret scan");
    if (scan.seconds)
        row.time = shortDurationText(*scan.seconds);
    if (!ran) {
        row.mark = Mark::skipped;
        row.note = scan.reason.value_or(timelineTr("didn't run"));
        return row;
    }
    // An unset `clean` does not pass for a clean result; only an explicit true gets the done mark.
    if (scan.clean != true) {
        const qsizetype found = scan.findings ? scan.findings->size() : 0;
        row.mark = Mark::failed;
        row.note = found == 1 && scan.findings ? timelineTr("1 possible secret")
                                               : timelineTr("%1 possible secrets").arg(found);
        return row;
    }
    QStringList scope;
    if (scan.commits)
        scope << counted(*scan.commits, "commit", "commits");
    if (scan.files)
        scope << counted(*scan.files, "file", "files");
    row.mark = Mark::done;
    // With 2 commits and 5 files the note is "clean · 2 commits, 5 files".
    row.note = scope.isEmpty() ? timelineTr("clean") : timelineTr("clean") + dot + scope.join(QStringLiteral(", "));
    return row;
}

FactLine TimelineModel::outgoingRow(const Outgoing &outgoing) { return {Mark::done, sentence(outgoing)}; }

QList<FactLine> TimelineModel::publishRows(const std::optional<JobScan> &scan, const QList<Outgoing> &outgoing)
{
    QList<FactLine> rows;
    // This asks whether `ran` is known, not whether it is true: a scan reported as not run still
    // gets its row, marked skipped. stageRow makes the same test before it opens the box.
    if (scan && scan->ran)
        rows.append(scanRow(*scan, *scan->ran));
    for (const Outgoing &action : outgoing)
        rows.append(outgoingRow(action));
    return rows;
}

// Fills the row in a fixed order: the mark, then time, detail and note, then the box. The note is
// compared with the finished detail, so those two cannot change places.
StageRow TimelineModel::stageRow(const Job &job, const std::optional<JobFacts> &facts, const JobStage &stage,
                                 bool needs, const QDateTime &now)
{
    const QList<Outgoing> outgoing = job.outgoing.value_or(QList<Outgoing>());
    StageRow row;
    row.id = stage.id;
    row.title = stage.title;
    row.mark = stageMark(stage, needs, job.status);
    std::optional<StageTiming> stageTiming;
    if (facts) {
        // Timings are keyed by the stage id's text form. A stage without an entry simply gets no
        // time.
        const auto found = facts->stages.constFind(QString(rawValue(stage.id)));
        if (found != facts->stages.cend())
            stageTiming = *found;
    }
    row.time = timeText(row.mark, stageTiming, job.status, now);
    const QString detail = stage.detail.value_or(QString());
    // The step is left out when the detail already contains it, so it is not read twice.
    if (row.mark == Mark::current && !job.step.isEmpty() && !detail.contains(job.step))
        row.liveStep = job.step;
    if (stage.id == ID::merged && row.mark == Mark::current) {
        row.mergeLink = gitHubWebURL(job.published);
        // Only an address that gitHubWebURL accepts becomes a link; otherwise the row falls back
        // to detailText below.
        if (row.mergeLink)
            row.detail = TextRuns{{stage.detail.value_or(timelineTr("Merge it on GitHub"))}};
    }
    if (!row.mergeLink)
        row.detail = detailText(job, facts, stage, row.mark);
    row.note = noteText(job, facts, row.mark);
    if (stage.id == ID::work && row.detail && row.note)
        row.note = withoutShownRound(*row.note, plainText(*row.detail), job);
    if (row.mark == Mark::failed && stage.reason) {
        const QString &reason = *stage.reason;
        // The reason is dropped when it and the job's summary begin alike, one being the start of
        // the other. The emptiness test is needed because any text starts with an empty one, and
        // every reason would then count as a repeat.
        const bool restates = !job.summary.isEmpty()
            && (reason.startsWith(job.summary) || job.summary.startsWith(reason));
        if (!restates)
            row.reason = reason;
    }

    const std::optional<JobActivity> activity = facts ? facts->activity : std::nullopt;
    switch (stage.id) {
    case ID::work: {
        const std::optional<ToolCounts> counts = activity ? activity->counts : std::nullopt;
        const std::optional<QString> countText = counts ? counts->text() : std::nullopt;
        const QList<ActivityGroup> groups = activity ? activity->groups.value_or(QList<ActivityGroup>())
                                                     : QList<ActivityGroup>();
        // Work under way shows live counts and groups, and either is enough for the box. Finished
        // or failed work shrinks to one line of counts, and has no box without them.
        if (row.mark == Mark::current || row.mark == Mark::needs) {
            if (countText || !groups.isEmpty()) {
                row.box = StageRow::Box::activity;
                if (countText)
                    row.counts = counts;
                row.groups = groups;
            }
        } else if ((row.mark == Mark::done || row.mark == Mark::failed) && countText) {
            row.box = StageRow::Box::summary;
            row.summary = *countText;
        }
        break;
    }
    case ID::check:
        // Only the latest round is shown. If it has no steps yet there is no box, even when
        // earlier rounds had some.
        if (facts && facts->checks && !facts->checks->isEmpty() && !facts->checks->last().steps.isEmpty()) {
            row.box = StageRow::Box::checks;
            row.checks = facts->checks->last().steps;
        }
        break;
    case ID::publish: {
        const std::optional<JobScan> scan = facts ? facts->scan : std::nullopt;
        // A skipped stage has no box, since its detail already says that nothing went out.
        if (row.mark != Mark::skipped && ((scan && scan->ran) || !outgoing.isEmpty())) {
            row.box = StageRow::Box::publish;
            row.publish = publishRows(scan, outgoing);
        }
        break;
    }
    default:
        break;
    }
    return row;
}

TimelineModel TimelineModel::build(const Job &job, const std::optional<JobFacts> &facts,
                                   const std::optional<QString> &mode, bool needs, const QDateTime &now)
{
    TimelineModel model;
    model.active = isActive(job);
    const JobClock clock = JobClock::make(job, facts, mode, needs, now);
    const bool timing = hasTiming(facts);
    model.title = timing ? timelineTr("Timeline") : timelineTr("Stages");
    // estimateText() returns none for a done job, so that phase has to ask tookText() instead.
    if (timing)
        model.aside = clock.phase == JobClock::Phase::done ? clock.tookText() : clock.estimateText();
    model.track = clock.track();
    // The basis explains a forecast, so it goes once the job is done; a job that failed or was
    // stopped keeps it.
    if (clock.phase != JobClock::Phase::done && facts && facts->estimate)
        model.basis = facts->estimate->basis;

    const QList<JobStage> stageList = stages(job).stages;
    model.rows.reserve(stageList.size());
    for (const JobStage &stage : stageList)
        model.rows.append(stageRow(job, facts, stage, needs, now));
    // Set after the loop, when the final row is known; last() needs a list that is not empty.
    if (!model.rows.isEmpty())
        model.rows.last().last = true;
    return model;
}

} // namespace talvo
