#pragma once

// A job's transcript as the runner reports it: numbered entries read in pages, the detail
// of one entry, and the live changes of the event stream. Read leniently: a bad optional
// field is absent and a bad list element is dropped.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QByteArray;
class QJsonValue;

namespace talvo {

struct TranscriptEntry
{
    struct Todo
    {
        QString text;
        std::optional<QString> state; // "pending", "running", "done" or another word
        bool operator==(const Todo &) const = default;
    };

    // The filter tabs of a transcript; their words are the tab titles.
    enum class Filter { all, said, commands, edits, reads, plexum, web };

    qint64 n = 0; // the entry's number within the job, its identity
    std::optional<QDateTime> at;
    QString kind; // "said", "you", "thought", "plan", "start", "tool" or another word
    std::optional<QString> tool;
    std::optional<QString> summary;
    std::optional<QString> text;
    std::optional<QString> state;
    std::optional<double> seconds;
    std::optional<qint64> exit;
    std::optional<qint64> added;
    std::optional<qint64> removed;
    std::optional<QList<Todo>> todos;
    std::optional<QString> activity;
    std::optional<QString> file;
    std::optional<QString> answer;

    // Whether the entry is listed under the filter's tab: "All" holds every kind but
    // "start", "Said" the said, thought and you entries, the other tabs the tool entries
    // whose toolFilter() names them.
    bool belongsTo(Filter filter) const;

    bool operator==(const TranscriptEntry &) const = default;
};

template<>
struct EnumNames<TranscriptEntry::Filter>
{
    using Filter = TranscriptEntry::Filter;
    static constexpr EnumEntry<Filter> entries[] = {
        {Filter::all, "All"},     {Filter::said, "Said"},     {Filter::commands, "Commands"}, {Filter::edits, "Edits"},
        {Filter::reads, "Reads"}, {Filter::plexum, "Plexum"}, {Filter::web, "Web"},
    };
};

struct TranscriptPage
{
    QList<TranscriptEntry> entries;
    std::optional<qint64> next; // ask for entries after this number; absent on the last page

    // A page answer: a bare array of entries, or an object with "entries" and "next".
    // Bad entries are dropped; any other shape fails.
    static TranscriptPage parse(const QByteArray &bytes);

    bool operator==(const TranscriptPage &) const = default;
};

struct TranscriptDetail
{
    struct Output
    {
        std::optional<QString> text;
        std::optional<qint64> lines;
        std::optional<bool> truncated;
        std::optional<qint64> exit;
        bool operator==(const Output &) const = default;
    };

    struct FileDiff
    {
        std::optional<QString> path;
        QString patch;
        bool operator==(const FileDiff &) const = default;
    };

    std::optional<QJsonObject> input; // the tool call's arguments, any JSON values
    std::optional<Output> output;
    std::optional<QList<FileDiff>> diff;

    // A detail answer {"detail": …}; only bytes that are not JSON fail, anything else
    // unreadable gives an empty detail.
    static TranscriptDetail parse(const QByteArray &bytes);

    bool operator==(const TranscriptDetail &) const = default;
};

// A live change of a job's transcript: a new or changed entry, or text to append to entry `n`.
struct TranscriptEvent
{
    QString job;
    std::optional<TranscriptEntry> entry;
    std::optional<qint64> n;
    std::optional<QString> append;
    bool operator==(const TranscriptEvent &) const = default;
};

// The one-line text of any JSON value: strings unquoted (also inside lists and objects),
// whole numbers below 10^15 in plain digits, object keys sorted: {a: [1, x, null], b: 1}.
QString jsonValueText(const QJsonValue &value);

void decodeJson(const QJsonValue &json, TranscriptEntry::Todo &value);
void decodeJson(const JsonView &json, TranscriptEntry::Todo &value);
void decodeJson(const QJsonValue &json, TranscriptEntry &value);
void decodeJson(const JsonView &json, TranscriptEntry &value);
void decodeJson(const QJsonValue &json, TranscriptDetail::Output &value);
void decodeJson(const JsonView &json, TranscriptDetail::Output &value);
void decodeJson(const QJsonValue &json, TranscriptDetail::FileDiff &value);
void decodeJson(const JsonView &json, TranscriptDetail::FileDiff &value);
void decodeJson(const QJsonValue &json, TranscriptDetail &value);
void decodeJson(const JsonView &json, TranscriptDetail &value);
void decodeJson(const QJsonValue &json, TranscriptEvent &value);
void decodeJson(const JsonView &json, TranscriptEvent &value);

} // namespace talvo
