/*
 * Binds the JSON keys of a research report, its proposals and the call that files one to struct
 * members, one table per record. The decodeJson and encodeJson functions at the end hand their
 * work to these tables, so a new member travels only once its table lists it.
 */
#include "core/records/api/research.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto proposalFields =
    recordFields<ResearchProposal>(field("index", &ResearchProposal::index), field("repo", &ResearchProposal::repo),
                                   field("title", &ResearchProposal::title), field("body", &ResearchProposal::body),
                                   field("labels", &ResearchProposal::labels), field("filed", &ResearchProposal::filed),
                                   field("filedAt", &ResearchProposal::filedAt));

const auto documentFields = recordFields<ResearchDocument>(
    field("job", &ResearchDocument::job), field("commit", &ResearchDocument::commit),
    field("markdown", &ResearchDocument::markdown), field("proposals", &ResearchDocument::proposals));

const auto fileBodyFields = recordFields<FileProposalBody>(field("start", &FileProposalBody::start));

const auto fileResultFields = recordFields<FileProposalResult>(field("issue", &FileProposalResult::issue),
                                                               field("jobId", &FileProposalResult::jobId));

} // namespace

TALVO_JSON_FROM_FIELDS(ResearchProposal, proposalFields)
TALVO_JSON_FROM_FIELDS(ResearchDocument, documentFields)
QJsonValue encodeJson(const FileProposalBody &value) { return fileBodyFields.encode(value); }
// The result is only read and the request above only written, so neither takes the macro, which
// serves the records the header declares in both directions.
void decodeJson(const QJsonValue &json, FileProposalResult &value) { fileResultFields.decode(json, value); }
void decodeJson(const JsonView &json, FileProposalResult &value) { fileResultFields.decode(json, value); }

} // namespace talvo
