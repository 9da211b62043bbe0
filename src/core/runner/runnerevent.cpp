#include "core/runner/runnerevent.h"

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

std::optional<RunnerEvent> readJob(const QByteArray &data)
{
    const QJsonValue json = parseJson(data);
    if (const auto deleted = tryDecode<DeletedJob>(json); deleted && deleted->deleted)
        return RunnerEvent{RunnerEvent::JobDeleted{deleted->id}};
    return std::nullopt;
}

std::optional<RunnerEvent> readRoutine(const QByteArray &)
{
    return RunnerEvent{RunnerEvent::Routine{}};
}

struct Row
{
    QByteArrayView name;
    std::optional<RunnerEvent> (*read)(const QByteArray &data); // may throw DecodeError
};

// The events Talvo reads, by name. Names not listed give no event.
const Row dispatchTable[] = {
    {"job", readJob},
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
        } catch (const DecodeError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace talvo
