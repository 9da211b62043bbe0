/*
 * Maps failure records and their post-mortems to and from JSON. Constant tables pair JSON keys
 * with struct members, and the macros at the end tie each table to its type for the decodeJson and
 * encodeJson overloads that the header declares. Inner types have tables of their own, so a
 * FailureRecord is coded through Evidence and PostMortem, and a PostMortem through Fix and SameAs.
 */
#include "core/records/engine/failurerecord.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Fix = PostMortem::Fix;
using SameAs = PostMortem::SameAs;
using Evidence = FailureRecord::Evidence;

const auto fixFields = recordFields<Fix>(field("files", &Fix::files), field("change", &Fix::change));

// The kind goes by its EnumNames text, so pull request 12 is written with kind "pull-request" and
// number 12.
const auto sameAsFields = recordFields<SameAs>(field("kind", &SameAs::kind), field("number", &SameAs::number));

const auto postMortemFields =
    recordFields<PostMortem>(field("happened", &PostMortem::happened), field("cause", &PostMortem::cause),
                             field("talvoCouldHandle", &PostMortem::talvoCouldHandle), field("fix", &PostMortem::fix),
                             field("signature", &PostMortem::signature), field("by", &PostMortem::by),
                             field("date", &PostMortem::date), field("sameAs", &PostMortem::sameAs));

// The keys marked writeNull stay in the output as null when their optional is empty; dropping a
// mark would change the written shape.
const auto evidenceFields = recordFields<Evidence>(
    field("summary", &Evidence::summary), field("step", &Evidence::step), field("check", &Evidence::check).writeNull(),
    field("reviews", &Evidence::reviews), field("log", &Evidence::log),
    field("worktree", &Evidence::worktree).writeNull(), field("source", &Evidence::source).writeNull());

// The fix key here holds optional text, while the fix inside postMortem is an object with files
// and change.
const auto failureRecordFields = recordFields<FailureRecord>(
    field("id", &FailureRecord::id), field("trigger", &FailureRecord::trigger), field("date", &FailureRecord::date),
    field("job", &FailureRecord::job), field("repo", &FailureRecord::repo), field("title", &FailureRecord::title),
    field("what", &FailureRecord::what), field("rounds", &FailureRecord::rounds),
    field("evidence", &FailureRecord::evidence), field("postMortem", &FailureRecord::postMortem),
    field("studyError", &FailureRecord::studyError), field("tries", &FailureRecord::tries),
    field("acted", &FailureRecord::acted), field("issue", &FailureRecord::issue),
    field("issueError", &FailureRecord::issueError), field("fix", &FailureRecord::fix),
    field("fixedBy", &FailureRecord::fixedBy), field("fixedAt", &FailureRecord::fixedAt));

} // namespace

TALVO_JSON_FROM_FIELDS(PostMortem::Fix, fixFields)
TALVO_JSON_FROM_FIELDS(PostMortem::SameAs, sameAsFields)
TALVO_JSON_FROM_FIELDS(PostMortem, postMortemFields)
TALVO_JSON_FROM_FIELDS(FailureRecord::Evidence, evidenceFields)
TALVO_JSON_FROM_FIELDS(FailureRecord, failureRecordFields)

} // namespace talvo
