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

void decodeJson(const QJsonValue &json, DeletedJob &value)
{
    deletedJobFields.decode(json, value);
}

template<class T>
std::optional<T> tryDecode(const QJsonValue &json)
{
    try {
        return fromJson<T>(json);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

using Reader = std::optional<RunnerEvent> (*)(const QByteArray &data); // may throw talvo::Error

// The case made of one record read from the whole data.
template<class Case, class Record>
std::optional<RunnerEvent> readOne(const QByteArray &data)
{
    return RunnerEvent{Case{fromJson<Record>(parseJson(data))}};
}

std::optional<RunnerEvent> readJob(const QByteArray &data)
{
    const QJsonValue json = parseJson(data);
    // Only a deletion is read as one; looking at "deleted" first spares every other job
    // event a failed decoding.
    if (json.toObject().value(QLatin1StringView("deleted")) == QJsonValue(true)) {
        if (const auto deletion = tryDecode<DeletedJob>(json))
            return RunnerEvent{RunnerEvent::JobDeleted{deletion->id}};
    }
    return RunnerEvent{RunnerEvent::Job{fromJson<Job>(json), tryDecode<RunnerJobExtras>(json)}};
}

std::optional<RunnerEvent> readCleared(const QByteArray &data)
{
    return RunnerEvent{RunnerEvent::Cleared{fromJson<ClearedAt>(parseJson(data)).clearedAt}};
}

std::optional<RunnerEvent> readInbox(const QByteArray &data)
{
    const QJsonValue json = parseJson(data);
    if (WatchNotice::isWatchKind(json.toObject().value(QLatin1StringView("kind")).toString())) {
        if (const auto notice = tryDecode<WatchNotice>(json))
            return RunnerEvent{RunnerEvent::WatchNotice{*notice}};
    }
    if (auto item = InboxItem::decodeOne(json))
        return RunnerEvent{RunnerEvent::Inbox{std::move(*item), tryDecode<InboxWords>(json)}};
    return std::nullopt;
}

std::optional<RunnerEvent> readTurn(const QByteArray &data)
{
    const auto turn = fromJson<RunnerTurn>(parseJson(data));
    return RunnerEvent{RunnerEvent::Turn{turn.turn(), turn.extras()}};
}

std::optional<RunnerEvent> readRoutine(const QByteArray &)
{
    return RunnerEvent{RunnerEvent::Routine{}};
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
    {"routine", readRoutine},
};

} // namespace

std::optional<RunnerEvent> dispatchRunnerEvent(QByteArrayView name, const QByteArray &data)
{
    for (const Row &row : dispatchTable) {
        if (row.name != name)
            continue;
        try {
            return row.read(data);
        } catch (const Error &) {
            return std::nullopt; // data that does not read as its record gives no event
        }
    }
    return std::nullopt;
}

} // namespace talvo
