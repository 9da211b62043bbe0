/*
 * Ties a permission rule's JSON keys to its members and defines the rule's decoding and encoding
 * from that one table.
 */
#include "core/records/api/runnermode.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto ruleFields = recordFields<RunnerRule>(
    field("id", &RunnerRule::id), field("rule", &RunnerRule::rule), field("repo", &RunnerRule::repo),
    field("decision", &RunnerRule::decision), field("created", &RunnerRule::created));

} // namespace

TALVO_JSON_FROM_FIELDS(RunnerRule, ruleFields)

} // namespace talvo
