/*
 * Ties each member of Review to a JSON key of the same name through one field table.
 */
#include "core/records/review.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using R = Review;

// Every member of the struct is listed. One added there but not here would still take part in
// operator== yet have no key in the JSON, so a decoded copy could differ from the original.
const auto reviewFields = recordFields<R>(
    field("verdict", &R::verdict), field("job", &R::job), field("agent", &R::agent), field("account", &R::account),
    field("sameAccount", &R::sameAccount), field("round", &R::round), field("policyVersion", &R::policyVersion),
    field("date", &R::date), field("checkRun", &R::checkRun), field("comment", &R::comment),
    field("postError", &R::postError), field("branch", &R::branch), field("blocking", &R::blocking),
    field("blockedBefore", &R::blockedBefore), field("repeated", &R::repeated), field("cameBack", &R::cameBack),
    field("followUps", &R::followUps), field("followUpIssue", &R::followUpIssue), field("applying", &R::applying));

} // namespace

TALVO_JSON_FROM_FIELDS(Review, reviewFields)

} // namespace talvo
