#include "core/records/api/status.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Status = RunnerStatus;

const auto runnerFields = recordFields<Status::Runner>(field("version", &Status::Runner::version),
                                                       field("host", &Status::Runner::host));
const auto loginFields = recordFields<Status::AvailableLogin>(field("agent", &Status::AvailableLogin::agent),
                                                              field("id", &Status::AvailableLogin::id));
const auto permissionsFields = recordFields<Status::Permissions>(field("mode", &Status::Permissions::mode));
const auto cleanupFields = recordFields<Status::Cleanup>(field("path", &Status::Cleanup::path),
                                                         field("bytes", &Status::Cleanup::bytes),
                                                         field("lastRun", &Status::Cleanup::lastRun));
const auto statusFields = recordFields<Status>(
    field("runner", &Status::runner), field("accounts", &Status::accounts), field("models", &Status::models),
    field("clearedAt", &Status::clearedAt), field("permissions", &Status::permissions),
    field("cleanup", &Status::cleanup), field("github", &Status::github), field("checks", &Status::checks),
    field("availableLogins", &Status::availableLogins));
const auto clearedFields = recordFields<ClearedAt>(field("clearedAt", &ClearedAt::clearedAt));
const auto stoppedFields = recordFields<StoppedJobs>(field("stopped", &StoppedJobs::stopped),
                                                     field("jobs", &StoppedJobs::jobs));

} // namespace

void decodeJson(const QJsonValue &json, Status::Runner &value) { runnerFields.decode(json, value); }
QJsonValue encodeJson(const Status::Runner &value) { return runnerFields.encode(value); }
void decodeJson(const QJsonValue &json, Status::AvailableLogin &value) { loginFields.decode(json, value); }
QJsonValue encodeJson(const Status::AvailableLogin &value) { return loginFields.encode(value); }
void decodeJson(const QJsonValue &json, Status::Permissions &value) { permissionsFields.decode(json, value); }
QJsonValue encodeJson(const Status::Permissions &value) { return permissionsFields.encode(value); }
void decodeJson(const QJsonValue &json, Status::Cleanup &value) { cleanupFields.decode(json, value); }
QJsonValue encodeJson(const Status::Cleanup &value) { return cleanupFields.encode(value); }
void decodeJson(const QJsonValue &json, Status &value) { statusFields.decode(json, value); }
void decodeJson(const QJsonValue &json, ClearedAt &value) { clearedFields.decode(json, value); }
QJsonValue encodeJson(const ClearedAt &value) { return clearedFields.encode(value); }
void decodeJson(const QJsonValue &json, StoppedJobs &value) { stoppedFields.decode(json, value); }

} // namespace talvo
