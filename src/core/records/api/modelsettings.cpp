#include "core/records/api/modelsettings.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto choiceFields = recordFields<ModelChoice>(field("model", &ModelChoice::model),
                                                    field("effort", &ModelChoice::effort),
                                                    field("complexEffort", &ModelChoice::complexEffort));

const auto cursorFields = recordFields<CursorModelChoice>(field("model", &CursorModelChoice::model));

const auto settingsFields = recordFields<ModelSettings>(field("claude", &ModelSettings::claude),
                                                        field("codex", &ModelSettings::codex),
                                                        field("cursor", &ModelSettings::cursor));

const auto modelFields = recordFields<ModelOptions::Model>(field("id", &ModelOptions::Model::id),
                                                           field("name", &ModelOptions::Model::name),
                                                           field("efforts", &ModelOptions::Model::efforts));

const auto toolFields = recordFields<ModelOptions::Tool>(field("models", &ModelOptions::Tool::models),
                                                         field("efforts", &ModelOptions::Tool::efforts),
                                                         field("complexEfforts", &ModelOptions::Tool::complexEfforts));

const auto optionsFields = recordFields<ModelOptions>(field("claude", &ModelOptions::claude),
                                                      field("codex", &ModelOptions::codex),
                                                      field("cursor", &ModelOptions::cursor));

const auto jobSettingsFields = recordFields<JobSettings>(field("maxRunning", &JobSettings::maxRunning),
                                                         field("accountFailover", &JobSettings::accountFailover));

} // namespace

void decodeJson(const QJsonValue &json, ModelChoice &value) { choiceFields.decode(json, value); }
QJsonValue encodeJson(const ModelChoice &value) { return choiceFields.encode(value); }
void decodeJson(const QJsonValue &json, CursorModelChoice &value) { cursorFields.decode(json, value); }
QJsonValue encodeJson(const CursorModelChoice &value) { return cursorFields.encode(value); }
void decodeJson(const QJsonValue &json, ModelSettings &value) { settingsFields.decode(json, value); }
QJsonValue encodeJson(const ModelSettings &value) { return settingsFields.encode(value); }
void decodeJson(const QJsonValue &json, ModelOptions::Model &value) { modelFields.decode(json, value); }
QJsonValue encodeJson(const ModelOptions::Model &value) { return modelFields.encode(value); }
void decodeJson(const QJsonValue &json, ModelOptions::Tool &value) { toolFields.decode(json, value); }
QJsonValue encodeJson(const ModelOptions::Tool &value) { return toolFields.encode(value); }
void decodeJson(const QJsonValue &json, ModelOptions &value) { optionsFields.decode(json, value); }
QJsonValue encodeJson(const ModelOptions &value) { return optionsFields.encode(value); }
void decodeJson(const QJsonValue &json, JobSettings &value) { jobSettingsFields.decode(json, value); }
QJsonValue encodeJson(const JobSettings &value) { return jobSettingsFields.encode(value); }

} // namespace talvo
