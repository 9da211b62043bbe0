/*
 * Maps the runner's status answers to and from JSON with one field table for each record. The
 * tables for the nested records stand beside the one for the whole status, and the decoders at the
 * end hand each record to its table. RunnerStatus and StoppedJobs are only decoded, so their
 * decoders are written out instead of coming from the macro.
 */
#include "core/records/api/status.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Status = RunnerStatus;

const auto runnerFields =
    recordFields<Status::Runner>(field("version", &Status::Runner::version), field("host", &Status::Runner::host));
const auto loginFields = recordFields<Status::AvailableLogin>(field("agent", &Status::AvailableLogin::agent),
                                                              field("id", &Status::AvailableLogin::id));
const auto permissionsFields = recordFields<Status::Permissions>(field("mode", &Status::Permissions::mode));
const auto cleanupFields = recordFields<Status::Cleanup>(field("path", &Status::Cleanup::path),
                                                         field("bytes", &Status::Cleanup::bytes),
                                                         field("lastRun", &Status::Cleanup::lastRun));
// A member added to RunnerStatus needs an entry here too, or decoding will not fill it.
const auto statusFields = recordFields<Status>(
    field("runner", &Status::runner), field("accounts", &Status::accounts), field("models", &Status::models),
    field("clearedAt", &Status::clearedAt), field("permissions", &Status::permissions),
    field("cleanup", &Status::cleanup), field("github", &Status::github), field("checks", &Status::checks),
    field("availableLogins", &Status::availableLogins));
// The key is the one the status uses, but here the date is not optional.
const auto clearedFields = recordFields<ClearedAt>(field("clearedAt", &ClearedAt::clearedAt));
// The number in "stopped" is read on its own and is not compared with the length of the job list.
const auto stoppedFields =
    recordFields<StoppedJobs>(field("stopped", &StoppedJobs::stopped), field("jobs", &StoppedJobs::jobs));

} // namespace

// Status is this file's alias, so these belong to the RunnerStatus overloads that the header
// declares.
TALVO_JSON_FROM_FIELDS(Status::Runner, runnerFields)
TALVO_JSON_FROM_FIELDS(Status::AvailableLogin, loginFields)
TALVO_JSON_FROM_FIELDS(Status::Permissions, permissionsFields)
TALVO_JSON_FROM_FIELDS(Status::Cleanup, cleanupFields)
void decodeJson(const QJsonValue &json, Status &value) { statusFields.decode(json, value); }
void decodeJson(const JsonView &json, Status &value) { statusFields.decode(json, value); }
TALVO_JSON_FROM_FIELDS(ClearedAt, clearedFields)
void decodeJson(const QJsonValue &json, StoppedJobs &value) { stoppedFields.decode(json, value); }
void decodeJson(const JsonView &json, StoppedJobs &value) { stoppedFields.decode(json, value); }

} // namespace talvo
