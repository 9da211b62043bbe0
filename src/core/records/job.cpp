/*
 * Binds the members of `Job` to their JSON keys in one table, from which the macro at the end
 * makes the decoding and encoding functions declared in the header. Reading and writing therefore
 * share the same keys, and a change to the record's JSON form is made in the table alone.
 */
#include "core/records/job.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using J = Job;

// The string is the key in the JSON, so a member can be renamed freely as long as its string
// stays. A member added to `Job` needs an entry here too: without one it would keep its default
// after decoding and be lost on encoding, while the defaulted comparison would still count it.
// This is also why members that Talvo merely carries for the runner are listed. `plexum` is the
// one entry marked lenient; keep that mark when moving entries around.
const auto jobFields = recordFields<J>(
    field("id", &J::id), field("request", &J::request), field("agent", &J::agent), field("account", &J::account),
    field("repo", &J::repo), field("branch", &J::branch), field("base", &J::base), field("pr", &J::pr),
    field("kind", &J::kind), field("task", &J::task), field("title", &J::title), field("status", &J::status),
    field("step", &J::step), field("summary", &J::summary), field("session", &J::session),
    field("created", &J::created), field("started", &J::started), field("finished", &J::finished),
    field("commits", &J::commits), field("published", &J::published), field("pushed", &J::pushed),
    field("publishError", &J::publishError), field("summaries", &J::summaries), field("issue", &J::issue),
    field("fromPR", &J::fromPR), field("rounds", &J::rounds), field("round", &J::round), field("check", &J::check),
    field("model", &J::model), field("complexity", &J::complexity), field("effort", &J::effort),
    field("report", &J::report), field("reads", &J::reads), field("readCommits", &J::readCommits),
    field("notes", &J::notes), field("phase", &J::phase), field("publishStep", &J::publishStep),
    field("pullRequest", &J::pullRequest), field("pullRequestError", &J::pullRequestError),
    field("dismissed", &J::dismissed), field("reviewing", &J::reviewing), field("review", &J::review),
    field("reviewError", &J::reviewError), field("securityReviewRequired", &J::securityReviewRequired),
    field("securityReviewing", &J::securityReviewing), field("securityReview", &J::securityReview),
    field("securityReviewError", &J::securityReviewError), field("generalReview", &J::generalReview),
    field("reviewCapacityRetries", &J::reviewCapacityRetries), field("extraReviews", &J::extraReviews),
    field("reviewOf", &J::reviewOf), field("securityReviewJob", &J::securityReviewJob), field("files", &J::files),
    field("lead", &J::lead), field("batch", &J::batch), field("build", &J::build),
    field("buildSettled", &J::buildSettled), field("claim", &J::claim), field("outgoing", &J::outgoing),
    field("attachments", &J::attachments), field("systemAttachments", &J::systemAttachments),
    field("startCommit", &J::startCommit), field("firstSwiftBuildSeconds", &J::firstSwiftBuildSeconds),
    field("limit", &J::limit), field("question", &J::question), field("xcodeCloud", &J::xcodeCloud),
    field("xcodeCloudError", &J::xcodeCloudError), field("macCheck", &J::macCheck), field("mergeError", &J::mergeError),
    field("rebasedOnto", &J::rebasedOnto), field("rebases", &J::rebases), field("rebasedFrom", &J::rebasedFrom),
    field("appleCheck", &J::appleCheck), field("appleRan", &J::appleRan), field("connectionUses", &J::connectionUses),
    field("plexum", &J::plexum).lenient(), field("moves", &J::moves), field("waiting", &J::waiting),
    field("followUpOf", &J::followUpOf), field("reason", &J::reason), field("nextStep", &J::nextStep),
    field("resumesAt", &J::resumesAt), field("stalled", &J::stalled), field("startWhen", &J::startWhen),
    field("mode", &J::mode), field("permission", &J::permission));

} // namespace

// This stands outside the unnamed namespace because other source files link to these functions
// through the header. It must follow the table it names.
TALVO_JSON_FROM_FIELDS(Job, jobFields)

} // namespace talvo
