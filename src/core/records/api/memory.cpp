/*
 * Holds the JSON keys of the memory records in one table per type, from which the macro lines at
 * the end make the decoders and encoders. The tables nest through the member types: a list or a
 * search result holds suggestions, and a suggestion holds sources. A change to suggestionFields
 * therefore shows in both answers that carry suggestions.
 */
#include "core/records/api/memory.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Suggestion = RunnerMemorySuggestion;
using Found = RunnerMemoryFound;

// `repo` is the one optional member; the other keys fill plain values and are not marked lenient.
const auto memoryFields = recordFields<RunnerMemory>(
    field("id", &RunnerMemory::id), field("scope", &RunnerMemory::scope), field("repo", &RunnerMemory::repo),
    field("kind", &RunnerMemory::kind), field("title", &RunnerMemory::title), field("text", &RunnerMemory::text),
    field("from", &RunnerMemory::from), field("created", &RunnerMemory::created));

// `link` is the optional part of a source; `quote` and `place` are plain texts.
const auto sourceFields = recordFields<Suggestion::Source>(field("quote", &Suggestion::Source::quote),
                                                           field("place", &Suggestion::Source::place),
                                                           field("link", &Suggestion::Source::link));

const auto suggestionFields = recordFields<Suggestion>(
    field("id", &Suggestion::id), field("scope", &Suggestion::scope), field("repo", &Suggestion::repo),
    field("title", &Suggestion::title), field("text", &Suggestion::text), field("from", &Suggestion::from),
    field("sources", &Suggestion::sources));

const auto listFields = recordFields<RunnerMemoryList>(field("memories", &RunnerMemoryList::memories),
                                                       field("suggestions", &RunnerMemoryList::suggestions));

const auto readFields = recordFields<Found::Read>(field("conversations", &Found::Read::conversations),
                                                  field("pullRequests", &Found::Read::pullRequests));

// `read` is a nested object with its own table, not a pair of counts at the top level.
const auto foundFields = recordFields<Found>(field("suggestions", &Found::suggestions), field("read", &Found::read),
                                             field("problems", &Found::problems));

} // namespace

// The tables stand above these lines because the functions made here name them.
TALVO_JSON_FROM_FIELDS(RunnerMemory, memoryFields)
TALVO_JSON_FROM_FIELDS(Suggestion::Source, sourceFields)
TALVO_JSON_FROM_FIELDS(Suggestion, suggestionFields)
TALVO_JSON_FROM_FIELDS(RunnerMemoryList, listFields)
TALVO_JSON_FROM_FIELDS(Found::Read, readFields)
TALVO_JSON_FROM_FIELDS(Found, foundFields)

} // namespace talvo
