#include "core/runner/runnerevent.h"

#include "core/records/api/runnerturn.h"
#include "core/records/coding/fields.h"

namespace talvo {

namespace {

// The shape of a "job" event that announces a deletion.
struct DeletedJob
{
    QString id;
    bool deleted = false;
};

const auto deletedJobFields =
    recordFields<DeletedJob>(field("id", &DeletedJob::id), field("deleted", &DeletedJob::deleted));

void decodeJson(const JsonView &json, DeletedJob &value) { deletedJobFields.decode(json, value); }

// Decodes into `target` in place; false, with `target` left partly read, when it does not read.
template<class T>
bool tryDecodeInto(const JsonView &json, T &target)
{
    try {
        decodeJson(json, target);
        return true;
    } catch (const DecodeError &) {
        return false;
    }
}

// Each event's data is parsed once and its records are all read from that one document,
// straight into the event's case: a job record is large, and every move of one costs.
// No value when the data reads as no event of its name.
using Reader = std::optional<RunnerEvent> (*)(const JsonView &data); // may throw talvo::Error

template<class Case, class Record>
Case caseOf(Record Case::*);

// The case made of one record read from the whole data.
template<auto record>
std::optional<RunnerEvent> readOne(const JsonView &data)
{
    using Case = decltype(caseOf(record));
    std::optional<RunnerEvent> event = RunnerEvent{Case{}};
    decodeJson(data, std::get<Case>(event->value).*record);
    return event;
}

std::optional<RunnerEvent> readWholeJob(const JsonView &json)
{
    // An event made in place holds its first case: a job.
    static_assert(std::is_same_v<std::variant_alternative_t<0, RunnerEvent::Case>, RunnerEvent::Job>);
    std::optional<RunnerEvent> event(std::in_place);
    auto &job = std::get<RunnerEvent::Job>(event->value);
    decodeJson(json, job.job);
    if (!tryDecodeInto(json, job.extras.emplace()))
        job.extras.reset();
    return event;
}

std::optional<RunnerEvent> readJob(const JsonView &json)
{
    // Only a deletion is read as one; looking at "deleted" first spares every other job
    // event a failed decoding.
    const JsonView deleted = json.member("deleted");
    if (deleted.isBool() && deleted.toBool()) {
        DeletedJob deletion;
        if (tryDecodeInto(json, deletion))
            return RunnerEvent{RunnerEvent::JobDeleted{std::move(deletion.id)}};
    }
    return readWholeJob(json);
}

std::optional<RunnerEvent> readCleared(const JsonView &json)
{
    return RunnerEvent{RunnerEvent::Cleared{fromJson<ClearedAt>(json).clearedAt}};
}

std::optional<RunnerEvent> readInbox(const JsonView &json)
{
    if (WatchNotice::isWatchKind(json.member("kind").toString())) {
        WatchNotice notice;
        if (tryDecodeInto(json, notice))
            return RunnerEvent{RunnerEvent::WatchNotice{std::move(notice)}};
    }
    auto item = InboxItem::decodeOne(json);
    if (!item)
        return std::nullopt;
    std::optional<InboxWords> words(std::in_place);
    if (!tryDecodeInto(json, *words))
        words.reset();
    return RunnerEvent{RunnerEvent::Inbox{std::move(*item), std::move(words)}};
}

std::optional<RunnerEvent> readTurn(const JsonView &json)
{
    const auto turn = fromJson<RunnerTurn>(json);
    return RunnerEvent{RunnerEvent::Turn{turn.turn(), turn.extras()}};
}

struct Row
{
    QByteArrayView name;
    Reader read;
};

// The events Talvo reads, by name. Names not listed give no event.
const Row dispatchTable[] = {
    {"job", readJob},
    {"transcript", readOne<&RunnerEvent::Transcript::change>},
    {"inbox", readInbox},
    {"turn", readTurn},
    {"step", readOne<&RunnerEvent::Step::step>},
    {"delta", readOne<&RunnerEvent::Delta::delta>},
    {"conversation", readOne<&RunnerEvent::Conversation::conversation>},
    {"artifact", readOne<&RunnerEvent::Artifact::artifact>},
    {"accounts", readOne<&RunnerEvent::Accounts::accounts>},
    {"clear", readCleared},
    {"check", readOne<&RunnerEvent::Check::check>},
    {"cleanup", readOne<&RunnerEvent::Cleanup::cleanup>},
    {"plexum", readOne<&RunnerEvent::Plexum::status>},
    {"slack", readOne<&RunnerEvent::Slack::status>},
    {"sentry", readOne<&RunnerEvent::Sentry::status>},
    {"watch", readOne<&RunnerEvent::Watch::status>},
    {"github", readOne<&RunnerEvent::GitHub::work>},
    {"routine", nullptr}, // the data is not read
};

const Row *rowOf(QByteArrayView name)
{
    for (const Row &row : dispatchTable) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<RunnerEvent> dispatchRunnerEvent(QByteArrayView name, const QByteArray &data)
{
    const Row *row = rowOf(name);
    if (!row)
        return std::nullopt;
    if (!row->read)
        return RunnerEvent{RunnerEvent::Routine{}};
    try {
        const JsonDocument document(data);
        return row->read(document.root());
    } catch (const Error &) {
        return std::nullopt; // data that does not read as its record gives no event
    }
}

} // namespace talvo
