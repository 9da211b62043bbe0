/*
 * Ties the move request and the teammates' pull requests to their JSON keys. MoveBody has an
 * encoder alone, while the pull request records are both read and written.
 */
#include "core/records/api/jobside.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto moveFields = recordFields<MoveBody>(field("agent", &MoveBody::agent), field("account", &MoveBody::account),
                                               field("model", &MoveBody::model), field("why", &MoveBody::why));

// `clash` is optional, so an absent list stays distinct from an empty one.
const auto prFields =
    recordFields<TeammatePRs::PR>(field("number", &TeammatePRs::PR::number), field("author", &TeammatePRs::PR::author),
                                  field("files", &TeammatePRs::PR::files), field("clash", &TeammatePRs::PR::clash));

const auto teammateFields = recordFields<TeammatePRs>(field("prs", &TeammatePRs::prs));

} // namespace

QJsonValue encodeJson(const MoveBody &value) { return moveFields.encode(value); }
TALVO_JSON_FROM_FIELDS(TeammatePRs::PR, prFields)
TALVO_JSON_FROM_FIELDS(TeammatePRs, teammateFields)

} // namespace talvo
