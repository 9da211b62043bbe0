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

const auto deletedJobFields = recordFields<DeletedJob>(field("id", &DeletedJob::id),
                                                        field("deleted", &DeletedJob::deleted));

void decodeJson(const JsonView &json, DeletedJob &value)
{
    deletedJobFields.decode(json, value);
}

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
// A reader gives false when the data reads as no event of its name.
using Reader = bool (*)(const JsonView &data, RunnerEvent &event); // may throw talvo::Error

template<class Case, class Record>
Case caseOf(Record Case::*);

// The case made of one record read from the whole data.
template<auto record>
bool readOne(const JsonView &data, RunnerEvent &event)
{
    using Case = decltype(caseOf(record));
    decodeJson(data, event.value.emplace<Case>().*record);
    return true;
}

bool readJob(const JsonView &json, RunnerEvent &event)
{
    // Only a deletion is read as one; looking at "deleted" first spares every other job
    // event a failed decoding.
    const JsonView deleted = json.member("deleted");
    if (deleted.isBool() && deleted.toBool()) {
        DeletedJob deletion;
        if (tryDecodeInto(json, deletion)) {
            event.value.emplace<RunnerEvent::JobDeleted>(std::move(deletion.id));
            return true;
        }
    }
    auto &job = event.value.emplace<RunnerEvent::Job>();
    decodeJson(json, job.job);
    if (!tryDecodeInto(json, job.extras.emplace()))
        job.extras.reset();
    return true;
}

bool readCleared(const JsonView &json, RunnerEvent &event)
{
    event.value.emplace<RunnerEvent::Cleared>(fromJson<ClearedAt>(json).clearedAt);
    return true;
}

bool readInbox(const JsonView &json, RunnerEvent &event)
{
    if (WatchNotice::isWatchKind(json.member("kind").toString())) {
        WatchNotice notice;
        if (tryDecodeInto(json, notice)) {
            event.value.emplace<RunnerEvent::WatchNotice>(std::move(notice));
            return true;
        }
    }
    auto item = InboxItem::decodeOne(json);
    if (!item)
        return false;
    auto &inbox = event.value.emplace<RunnerEvent::Inbox>(std::move(*item));
    if (!tryDecodeInto(json, inbox.words.emplace()))
        inbox.words.reset();
    return true;
}

bool readTurn(const JsonView &json, RunnerEvent &event)
{
    const auto turn = fromJson<RunnerTurn>(json);
    event.value.emplace<RunnerEvent::Turn>(turn.turn(), turn.extras());
    return true;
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

// The event the row reads from the data; no value when the data does not read as its record.
std::optional<RunnerEvent> readEvent(const Row &row, const QByteArray &data)
{
    std::optional<RunnerEvent> event(std::in_place);
    if (!row.read) {
        event->value.emplace<RunnerEvent::Routine>();
        return event;
    }
    try {
        const JsonDocument document(data);
        if (!row.read(document.root(), *event))
            event.reset();
    } catch (const Error &) {
        event.reset(); // data that does not read as its record gives no event
    }
    return event;
}

} // namespace

std::optional<RunnerEvent> dispatchRunnerEvent(QByteArrayView name, const QByteArray &data)
{
    const Row *row = rowOf(name);
    if (!row)
        return std::nullopt;
    return readEvent(*row, data);
}

} // namespace talvo
