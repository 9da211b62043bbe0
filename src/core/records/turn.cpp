/*
 * Keeps the JSON keys of a conversation turn in one table that its coding functions are made from,
 * and searches a list of turns for a job.
 */
#include "core/records/turn.h"

#include "core/records/coding/fields.h"

#include <algorithm>

namespace talvo {

namespace {

const auto turnFields = recordFields<Turn>(field("id", &Turn::id), field("date", &Turn::date), field("who", &Turn::who),
                                           field("text", &Turn::text), field("jobs", &Turn::jobs),
                                           field("voice", &Turn::voice), field("details", &Turn::details),
                                           field("conversation", &Turn::conversation));

} // namespace

bool Turn::listsJob(const QString &job, const QList<Turn> &turns)
{
    // A turn whose `jobs` is absent is passed over, and an empty `turns` gives false.
    return std::any_of(turns.cbegin(), turns.cend(),
                       [&](const Turn &turn) { return turn.jobs && turn.jobs->contains(job); });
}

TALVO_JSON_FROM_FIELDS(Turn, turnFields)

} // namespace talvo
