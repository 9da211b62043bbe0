#pragma once

// What the runner reports about one job beside its record: tool activity, tokens and
// cost, usage-window shares, estimates, check rounds, the secret scan, the size of the
// change and the timing of each stage. The facts' keys sit in the job extras object.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonValue;

namespace talvo {

// A range of seconds.
struct Span
{
    double low = 0;
    double high = 0;
    bool operator==(const Span &) const = default;
};

struct StageTiming
{
    std::optional<QDateTime> started;
    std::optional<QDateTime> finished;
    std::optional<double> waited;
    std::optional<Span> estimate;
    bool operator==(const StageTiming &) const = default;
};

struct JobEstimate
{
    double low = 0;
    double high = 0;
    std::optional<QString> basis;
    std::optional<qint64> samples;
    std::optional<Span> firstGiven;
    bool operator==(const JobEstimate &) const = default;
};

// Tool calls by sort.
struct ToolCounts
{
    std::optional<qint64> read;
    std::optional<qint64> search;
    std::optional<qint64> edit;
    std::optional<qint64> command;
    std::optional<qint64> test;
    std::optional<qint64> plexum;
    std::optional<qint64> web;
    std::optional<qint64> mcp;

    // The positive counts with their words, in a fixed order: (2, "searches").
    QList<QPair<qint64, QString>> parts() const;
    // "1 read · 2 searches · 3 web"; none when there is no positive count.
    std::optional<QString> text() const;

    bool operator==(const ToolCounts &) const = default;
};

struct LineDiff
{
    std::optional<qint64> added;
    std::optional<qint64> removed;
    bool operator==(const LineDiff &) const = default;
};

struct JobTool
{
    std::optional<QString> tool;
    std::optional<QString> kind;
    QString summary;
    std::optional<QString> state;
    std::optional<QDateTime> started;
    std::optional<double> seconds;
    bool operator==(const JobTool &) const = default;
};

struct ActivityGroup
{
    QString id;
    QString title;
    std::optional<QString> state; // "running", "failed"; any other word or none is finished
    std::optional<QDateTime> started;
    std::optional<QDateTime> finished;
    std::optional<ToolCounts> counts;
    std::optional<QList<QString>> files;
    std::optional<LineDiff> diff;
    std::optional<QList<JobTool>> tools;
    bool operator==(const ActivityGroup &) const = default;
};

struct JobActivity
{
    std::optional<ToolCounts> counts;
    std::optional<QList<ActivityGroup>> groups;
    bool operator==(const JobActivity &) const = default;
};

struct JobUsage
{
    std::optional<qint64> input;
    std::optional<qint64> output;
    std::optional<qint64> cacheRead;
    std::optional<qint64> cacheWrite;
    std::optional<double> costUsd;
    std::optional<QString> priced; // "plan": the user's plan covers it

    // The sum of the token counts present; none when none is.
    std::optional<qint64> tokens() const;

    bool operator==(const JobUsage &) const = default;
};

// Percent points (0 to 100) of the account's windows used by this job.
struct WindowShare
{
    std::optional<double> fiveHour;
    std::optional<double> sevenDay;
    std::optional<bool> estimate;
    bool operator==(const WindowShare &) const = default;
};

struct TestCount
{
    std::optional<qint64> passed;
    std::optional<qint64> failed;
    std::optional<qint64> total;
    bool operator==(const TestCount &) const = default;
};

struct CheckStep
{
    QString command;
    std::optional<bool> passed;
    std::optional<double> seconds;
    std::optional<bool> running;
    std::optional<TestCount> tests;
    bool operator==(const CheckStep &) const = default;
};

struct FailingTest
{
    QString test;
    std::optional<QString> message;
    bool operator==(const FailingTest &) const = default;
};

struct CheckRound
{
    std::optional<qint64> round;
    QList<CheckStep> steps;
    std::optional<QList<FailingTest>> failing;
    bool operator==(const CheckRound &) const = default;
};

struct JobScan
{
    struct Finding
    {
        QString file;
        std::optional<qint64> line;
        std::optional<QString> rule;
        bool operator==(const Finding &) const = default;
    };

    std::optional<bool> ran;
    std::optional<bool> clean;
    std::optional<qint64> commits;
    std::optional<qint64> files;
    std::optional<double> seconds;
    std::optional<QString> reason;
    std::optional<QList<Finding>> findings;
    bool operator==(const JobScan &) const = default;
};

struct JobDiff
{
    struct File
    {
        QString path;
        std::optional<qint64> added;
        std::optional<qint64> removed;
        bool operator==(const File &) const = default;
    };

    std::optional<qint64> files;
    std::optional<qint64> added;
    std::optional<qint64> removed;
    std::optional<QList<File>> byFile;
    bool operator==(const JobDiff &) const = default;
};

// Read key by key: a bad value under one key leaves only that field absent. Inside each
// field the records are strict. Fails only when the value is not an object.
struct JobFacts
{
    // The facts' keys in the extras object, in the order they are read.
    enum class Keys { activity, usage, windowShare, estimate, checks, scan, diff, context, pipeline };

    std::optional<JobActivity> activity;
    std::optional<JobUsage> usage;
    std::optional<WindowShare> windowShare;
    std::optional<JobEstimate> estimate;
    std::optional<QList<CheckRound>> checks;
    std::optional<JobScan> scan;
    std::optional<JobDiff> diff;
    std::optional<QString> context;
    QMap<QString, StageTiming> stages; // by stage id, folded from "pipeline"

    // The waiting time of all stages, in seconds.
    double totalWaited() const;

    bool operator==(const JobFacts &) const = default;
};

template<>
struct EnumNames<JobFacts::Keys>
{
    static constexpr EnumEntry<JobFacts::Keys> entries[] = {
        {JobFacts::Keys::activity, "activity"},
        {JobFacts::Keys::usage, "usage"},
        {JobFacts::Keys::windowShare, "windowShare"},
        {JobFacts::Keys::estimate, "estimate"},
        {JobFacts::Keys::checks, "checks"},
        {JobFacts::Keys::scan, "scan"},
        {JobFacts::Keys::diff, "diff"},
        {JobFacts::Keys::context, "context"},
        {JobFacts::Keys::pipeline, "pipeline"},
    };
};

// The address as a GitHub web link: only an https address on GitHub's web host.
std::optional<QUrl> gitHubWebURL(const std::optional<QString> &text);

void decodeJson(const QJsonValue &json, Span &value);
void decodeJson(const JsonView &json, Span &value);
QJsonValue encodeJson(const Span &value);
void decodeJson(const QJsonValue &json, StageTiming &value);
void decodeJson(const JsonView &json, StageTiming &value);
QJsonValue encodeJson(const StageTiming &value);
void decodeJson(const QJsonValue &json, JobEstimate &value);
void decodeJson(const JsonView &json, JobEstimate &value);
QJsonValue encodeJson(const JobEstimate &value);
void decodeJson(const QJsonValue &json, ToolCounts &value);
void decodeJson(const JsonView &json, ToolCounts &value);
QJsonValue encodeJson(const ToolCounts &value);
void decodeJson(const QJsonValue &json, LineDiff &value);
void decodeJson(const JsonView &json, LineDiff &value);
QJsonValue encodeJson(const LineDiff &value);
void decodeJson(const QJsonValue &json, JobTool &value);
void decodeJson(const JsonView &json, JobTool &value);
QJsonValue encodeJson(const JobTool &value);
void decodeJson(const QJsonValue &json, ActivityGroup &value);
void decodeJson(const JsonView &json, ActivityGroup &value);
QJsonValue encodeJson(const ActivityGroup &value);
void decodeJson(const QJsonValue &json, JobActivity &value);
void decodeJson(const JsonView &json, JobActivity &value);
QJsonValue encodeJson(const JobActivity &value);
void decodeJson(const QJsonValue &json, JobUsage &value);
void decodeJson(const JsonView &json, JobUsage &value);
QJsonValue encodeJson(const JobUsage &value);
void decodeJson(const QJsonValue &json, WindowShare &value);
void decodeJson(const JsonView &json, WindowShare &value);
QJsonValue encodeJson(const WindowShare &value);
void decodeJson(const QJsonValue &json, TestCount &value);
void decodeJson(const JsonView &json, TestCount &value);
QJsonValue encodeJson(const TestCount &value);
void decodeJson(const QJsonValue &json, CheckStep &value);
void decodeJson(const JsonView &json, CheckStep &value);
QJsonValue encodeJson(const CheckStep &value);
void decodeJson(const QJsonValue &json, FailingTest &value);
void decodeJson(const JsonView &json, FailingTest &value);
QJsonValue encodeJson(const FailingTest &value);
void decodeJson(const QJsonValue &json, CheckRound &value);
void decodeJson(const JsonView &json, CheckRound &value);
QJsonValue encodeJson(const CheckRound &value);
void decodeJson(const QJsonValue &json, JobScan::Finding &value);
void decodeJson(const JsonView &json, JobScan::Finding &value);
QJsonValue encodeJson(const JobScan::Finding &value);
void decodeJson(const QJsonValue &json, JobScan &value);
void decodeJson(const JsonView &json, JobScan &value);
QJsonValue encodeJson(const JobScan &value);
void decodeJson(const QJsonValue &json, JobDiff::File &value);
void decodeJson(const JsonView &json, JobDiff::File &value);
QJsonValue encodeJson(const JobDiff::File &value);
void decodeJson(const QJsonValue &json, JobDiff &value);
void decodeJson(const JsonView &json, JobDiff &value);
QJsonValue encodeJson(const JobDiff &value);
void decodeJson(const QJsonValue &json, JobFacts &value);
void decodeJson(const JsonView &json, JobFacts &value);

} // namespace talvo
