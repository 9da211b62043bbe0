/*
 * Ties the four keys of an approval to its members in one table, from which the macro makes the
 * JSON functions.
 */
#include "core/records/api/approval.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto approvalFields =
    recordFields<Approval>(field("device", &Approval::device), field("action", &Approval::action),
                           field("signedAt", &Approval::signedAt), field("signature", &Approval::signature));

} // namespace

TALVO_JSON_FROM_FIELDS(Approval, approvalFields)

} // namespace talvo
