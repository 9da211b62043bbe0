#include "core/records/api/memory.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Suggestion = RunnerMemorySuggestion;
using Found = RunnerMemoryFound;

const auto memoryFields = recordFields<RunnerMemory>(
    field("id", &RunnerMemory::id), field("scope", &RunnerMemory::scope), field("repo", &RunnerMemory::repo),
    field("kind", &RunnerMemory::kind), field("title", &RunnerMemory::title), field("text", &RunnerMemory::text),
    field("from", &RunnerMemory::from), field("created", &RunnerMemory::created));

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

const auto foundFields = recordFields<Found>(field("suggestions", &Found::suggestions), field("read", &Found::read),
                                             field("problems", &Found::problems));

} // namespace

void decodeJson(const QJsonValue &json, RunnerMemory &value) { memoryFields.decode(json, value); }
QJsonValue encodeJson(const RunnerMemory &value) { return memoryFields.encode(value); }
void decodeJson(const QJsonValue &json, Suggestion::Source &value) { sourceFields.decode(json, value); }
QJsonValue encodeJson(const Suggestion::Source &value) { return sourceFields.encode(value); }
void decodeJson(const QJsonValue &json, Suggestion &value) { suggestionFields.decode(json, value); }
QJsonValue encodeJson(const Suggestion &value) { return suggestionFields.encode(value); }
void decodeJson(const QJsonValue &json, RunnerMemoryList &value) { listFields.decode(json, value); }
QJsonValue encodeJson(const RunnerMemoryList &value) { return listFields.encode(value); }
void decodeJson(const QJsonValue &json, Found::Read &value) { readFields.decode(json, value); }
QJsonValue encodeJson(const Found::Read &value) { return readFields.encode(value); }
void decodeJson(const QJsonValue &json, Found &value) { foundFields.decode(json, value); }
QJsonValue encodeJson(const Found &value) { return foundFields.encode(value); }

} // namespace talvo
