/*
 * Decodes the runner's JSON about a job, sorts entries into filter tabs and writes any JSON value
 * as one line of text. The field tables at the top hold the decoding rules that parse() and
 * decodeJson() read through. A field marked lenient is absent when unreadable; a bad field without
 * the mark fails its whole record, which a surrounding list or lenient field can then absorb.
 */
#include "core/records/transcript/transcript.h"

#include "core/records/coding/fields.h"
#include "core/records/transcript/transcriptwords.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

using Entry = TranscriptEntry;
using Detail = TranscriptDetail;

const auto todoFields =
    recordFields<Entry::Todo>(field("text", &Entry::Todo::text), field("state", &Entry::Todo::state).lenient());

const auto entryFields = recordFields<Entry>(
    field("n", &Entry::n), field("at", &Entry::at).lenient(), field("kind", &Entry::kind),
    field("tool", &Entry::tool).lenient(), field("summary", &Entry::summary).lenient(),
    field("text", &Entry::text).lenient(), field("state", &Entry::state).lenient(),
    field("seconds", &Entry::seconds).lenient(), field("exit", &Entry::exit).lenient(),
    field("added", &Entry::added).lenient(), field("removed", &Entry::removed).lenient(),
    field("todos", &Entry::todos).droppingBadElements().lenient(), field("activity", &Entry::activity).lenient(),
    field("file", &Entry::file).lenient(), field("answer", &Entry::answer).lenient());

// The object form of a page answer.
struct WrappedPage
{
    std::optional<qint64> next;
    QList<Entry> entries;
};

// next is not lenient, so an unreadable value fails the page instead of passing for the absent
// value that marks the last page.
const auto wrappedPageFields = recordFields<WrappedPage>(field("next", &WrappedPage::next),
                                                         field("entries", &WrappedPage::entries).droppingBadElements());

// No field is lenient: a single unreadable value fails the whole output, and detailFields then
// leaves output absent while input and diff survive.
const auto outputFields =
    recordFields<Detail::Output>(field("text", &Detail::Output::text), field("lines", &Detail::Output::lines),
                                 field("truncated", &Detail::Output::truncated), field("exit", &Detail::Output::exit));

const auto fileDiffFields =
    recordFields<Detail::FileDiff>(field("path", &Detail::FileDiff::path), field("patch", &Detail::FileDiff::patch));

const auto detailFields = recordFields<Detail>(field("input", &Detail::input).lenient(),
                                               field("output", &Detail::output).lenient(),
                                               field("diff", &Detail::diff).droppingBadElements().lenient());

// The optional lets an unreadable "detail" end as an absent value, which parse() turns into an
// empty detail.
struct DetailAnswer
{
    std::optional<Detail> detail;
};

const auto detailAnswerFields = recordFields<DetailAnswer>(field("detail", &DetailAnswer::detail).lenient());

// Only job must be readable. The others are lenient one by one, so a decoded event may hold none
// of them; check both n and append before appending.
const auto eventFields = recordFields<TranscriptEvent>(
    field("job", &TranscriptEvent::job), field("entry", &TranscriptEvent::entry).lenient(),
    field("n", &TranscriptEvent::n).lenient(), field("append", &TranscriptEvent::append).lenient());

QString numberText(double number)
{
    const double whole = std::round(number); // halves away from zero
    // The bound is tested before the cast, so infinities and huge values never reach qint64, and
    // NaN already fails the equality. 3.0 gives "3"; 2.5 rounds to 3, differs, and takes the
    // shortest form below.
    if (whole == number && std::fabs(number) < 1e15)
        return QString::number(qint64(whole)); // negative zero prints as 0
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool TranscriptEntry::belongsTo(Filter filter) const
{
    switch (filter) {
    case Filter::all:
        return kind != u"start";
    case Filter::said:
        return kind == u"said" || kind == u"thought" || kind == u"you";
    case Filter::commands:
    case Filter::edits:
    case Filter::reads:
    case Filter::plexum:
    case Filter::web:
        // A tool entry for which toolFilter() finds no tab equals no filter here, so it is listed
        // under "All" alone.
        return kind == u"tool" && toolFilter(*this) == filter;
    }
    return false;
}

TranscriptPage TranscriptPage::parse(const QByteArray &bytes)
{
    const QJsonValue json = parseJson(bytes);
    TranscriptPage page;
    if (json.isArray()) {
        decodeJsonDroppingBadElements(json, page.entries);
        return page;
    }
    WrappedPage wrapped;
    // Nothing is caught here: a value that is neither array nor object, or a bad next, fails
    // through to the caller.
    wrappedPageFields.decode(json, wrapped);
    page.entries = std::move(wrapped.entries);
    page.next = wrapped.next;
    return page;
}

TranscriptDetail TranscriptDetail::parse(const QByteArray &bytes)
{
    // Stays outside the try, so bytes that are not JSON still fail instead of giving an empty
    // detail.
    const QJsonValue json = parseJson(bytes);
    DetailAnswer answer;
    try {
        detailAnswerFields.decode(json, answer);
    } catch (const DecodeError &) {
        return {}; // an answer that is not an object gives an empty detail
    }
    return answer.detail.value_or(TranscriptDetail());
}

// Recurses into lists and objects. Strings lose their quotes, so "1" and the number 1 read alike:
// the text is for showing, not for parsing back.
QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue element : value.toArray())
            parts << jsonValueText(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end());
        QStringList parts;
        for (const QString &key : keys)
            parts << key + QStringLiteral(": ") + jsonValueText(object.value(key));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// Both input forms of a type go through the same table, so a rule changed there holds for both.
void decodeJson(const QJsonValue &json, Entry::Todo &value) { todoFields.decode(json, value); }
void decodeJson(const JsonView &json, Entry::Todo &value) { todoFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Entry &value) { entryFields.decode(json, value); }
void decodeJson(const JsonView &json, Entry &value) { entryFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Detail::Output &value) { outputFields.decode(json, value); }
void decodeJson(const JsonView &json, Detail::Output &value) { outputFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Detail::FileDiff &value) { fileDiffFields.decode(json, value); }
void decodeJson(const JsonView &json, Detail::FileDiff &value) { fileDiffFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Detail &value) { detailFields.decode(json, value); }
void decodeJson(const JsonView &json, Detail &value) { detailFields.decode(json, value); }
void decodeJson(const QJsonValue &json, TranscriptEvent &value) { eventFields.decode(json, value); }
void decodeJson(const JsonView &json, TranscriptEvent &value) { eventFields.decode(json, value); }

} // namespace talvo
