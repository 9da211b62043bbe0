/*
 * Decodes job objects into RunnerJobExtras, singly or as a whole array into a map by job id. An
 * object is read twice: extrasFields takes the values under their own keys, then factsOf reads the
 * same object for the facts. DecodeError is caught at the smallest unit that can be given up: the
 * facts, one element or the whole byte text.
 */
#include "core/records/api/jobextras.h"

#include "core/records/coding/fields.h"

#include <algorithm>

namespace talvo {

namespace {

using RunsOnMac = RunnerJobExtras::RunsOnMac;
using Extras = RunnerJobExtras;

const auto runsOnFields = recordFields<RunsOnMac>(field("talvi", &RunsOnMac::talvi), field("owner", &RunsOnMac::owner));

// `id` alone is not lenient, so it alone can make this table reject an object.
const auto extrasFields = recordFields<Extras>(
    field("id", &Extras::id), field("mode", &Extras::mode).lenient(),
    field("permission", &Extras::permission).lenient(), field("question", &Extras::question).lenient(),
    field("conversation", &Extras::conversation).lenient(), field("turn", &Extras::turn).lenient(),
    field("teammates", &Extras::teammates).lenient(), field("artifacts", &Extras::artifacts).lenient(),
    field("routine", &Extras::routine).lenient(), field("plexum", &Extras::plexum).lenient(),
    field("archived", &Extras::archived).lenient(), field("runsOn", &Extras::runsOn).lenient());

// The job's facts stand at the top level of the job object; a job without any reads as none.
template<class Json>
std::optional<JobFacts> factsOf(const Json &job)
{
    // Without this catch, unreadable facts would throw away the extras already decoded for the
    // job.
    try {
        JobFacts facts = fromJson<JobFacts>(job);
        // Facts equal to a default-made JobFacts count as none, so callers need to test only the
        // optional.
        if (facts == JobFacts{})
            return std::nullopt;
        return facts;
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

template<class Json>
void decodeExtras(const Json &json, Extras &value)
{
    extrasFields.decode(json, value);
    value.facts = factsOf(json);
}

} // namespace

TALVO_JSON_FROM_FIELDS(RunsOnMac, runsOnFields)

void decodeJson(const QJsonValue &json, Extras &value) { decodeExtras(json, value); }

void decodeJson(const JsonView &json, Extras &value) { decodeExtras(json, value); }

QHash<QString, RunnerJobExtras> RunnerJobExtras::decodeByID(const QByteArray &bytes)
{
    try {
        // The document stays in scope until the map is built, since the map is filled from views
        // of its content.
        const JsonDocument document(bytes);
        return decodeByID(document.root());
    } catch (const DecodeError &) {
        return {};
    }
}

QHash<QString, RunnerJobExtras> RunnerJobExtras::decodeByID(const JsonView &list, qsizetype room)
{
    QHash<QString, RunnerJobExtras> byID;
    // With `room` 0 and three elements this reserves 3; with `room` 50 it reserves 50.
    byID.reserve(std::max(room, list.size()));
    for (const JsonView element : list.elements()) {
        // The try stands inside the loop so that a bad element is skipped and the next ones are
        // still read.
        try {
            RunnerJobExtras extras = fromJson<RunnerJobExtras>(element);
            // The id is copied first, so the key does not depend on a record that is being moved
            // from.
            const QString id = extras.id;
            byID.insert(id, std::move(extras));
        } catch (const DecodeError &) {
        }
    }
    return byID;
}

} // namespace talvo
