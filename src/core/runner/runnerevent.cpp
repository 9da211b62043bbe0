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

template<class T>
std::optional<T> tryDecode(const JsonView &json)
{
    try {
        return fromJson<T>(json);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// Each event's data is parsed once; its records are all read from that one document.
using Reader = std::optional<RunnerEvent> (*)(const JsonView &data); // may throw talvo::Error

// The case made of one record read from the whole data.
template<class Case, class Record>
std::optional<RunnerEvent> readOne(const JsonView &data)
{
    return RunnerEvent{Case{fromJson<Record>(data)}};
}

std::optional<RunnerEvent> readJob(const JsonView &json)
{
    // Only a deletion is read as one; looking at "deleted" first spares every other job
    // event a failed decoding.
    const JsonView deleted = json.member("deleted");
    if (deleted.isBool() && deleted.toBool()) {
        if (const auto deletion = tryDecode<DeletedJob>(json))
            return RunnerEvent{RunnerEvent::JobDeleted{deletion->id}};
    }
    return RunnerEvent{RunnerEvent::Job{fromJson<Job>(json), tryDecode<RunnerJobExtras>(json)}};
}

std::optional<RunnerEvent> readCleared(const JsonView &json)
{
    return RunnerEvent{RunnerEvent::Cleared{fromJson<ClearedAt>(json).clearedAt}};
}

std::optional<RunnerEvent> readInbox(const JsonView &json)
{
    if (WatchNotice::isWatchKind(json.member("kind").toString())) {
        if (const auto notice = tryDecode<WatchNotice>(json))
            return RunnerEvent{RunnerEvent::WatchNotice{*notice}};
    }
    if (auto item = InboxItem::decodeOne(json))
        return RunnerEvent{RunnerEvent::Inbox{std::move(*item), tryDecode<InboxWords>(json)}};
    return std::nullopt;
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
    {"transcript", readOne<RunnerEvent::Transcript, TranscriptEvent>},
    {"inbox", readInbox},
    {"turn", readTurn},
    {"step", readOne<RunnerEvent::Step, TurnStep>},
    {"delta", readOne<RunnerEvent::Delta, TurnDelta>},
    {"conversation", readOne<RunnerEvent::Conversation, RunnerConversation>},
    {"artifact", readOne<RunnerEvent::Artifact, ArtifactEvent>},
    {"accounts", readOne<RunnerEvent::Accounts, QList<AccountState>>},
    {"clear", readCleared},
    {"check", readOne<RunnerEvent::Check, MacCheck>},
    {"cleanup", readOne<RunnerEvent::Cleanup, RunnerStatus::Cleanup>},
    {"plexum", readOne<RunnerEvent::Plexum, PlexumStatus>},
    {"slack", readOne<RunnerEvent::Slack, SlackStatus>},
    {"sentry", readOne<RunnerEvent::Sentry, SentryStatus>},
    {"watch", readOne<RunnerEvent::Watch, WatchStatus>},
    {"github", readOne<RunnerEvent::GitHub, GitHubWork>},
    {"routine", nullptr}, // the data is not read
};

} // namespace

std::optional<RunnerEvent> dispatchRunnerEvent(QByteArrayView name, const QByteArray &data)
{
    for (const Row &row : dispatchTable) {
        if (row.name != name)
            continue;
        if (!row.read)
            return RunnerEvent{RunnerEvent::Routine{}};
        try {
            const JsonDocument document(data);
            return row.read(document.root());
        } catch (const Error &) {
            return std::nullopt; // data that does not read as its record gives no event
        }
    }
    return std::nullopt;
}

} // namespace talvo
