/*
 * Maps the model choices, the models on offer and the job settings to JSON, one table per type.
 * ModelSettings and ModelOptions use the same three agent keys, so the choice under "codex"
 * belongs with the offer under "codex". The macro lines at the end turn each table into the
 * functions that the header declares.
 */
#include "core/records/api/modelsettings.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto choiceFields = recordFields<ModelChoice>(field("model", &ModelChoice::model),
                                                    field("effort", &ModelChoice::effort),
                                                    field("complexEffort", &ModelChoice::complexEffort));

// The Cursor choice has a model and no effort keys, so this table neither reads nor writes an
// effort.
const auto cursorFields = recordFields<CursorModelChoice>(field("model", &CursorModelChoice::model));

const auto settingsFields = recordFields<ModelSettings>(field("claude", &ModelSettings::claude),
                                                        field("codex", &ModelSettings::codex),
                                                        field("cursor", &ModelSettings::cursor));

// "efforts" is a key both here and in toolFields; the two are told apart by the object they stand
// in.
const auto modelFields = recordFields<ModelOptions::Model>(field("id", &ModelOptions::Model::id),
                                                           field("name", &ModelOptions::Model::name),
                                                           field("efforts", &ModelOptions::Model::efforts));

const auto toolFields = recordFields<ModelOptions::Tool>(field("models", &ModelOptions::Tool::models),
                                                         field("efforts", &ModelOptions::Tool::efforts),
                                                         field("complexEfforts", &ModelOptions::Tool::complexEfforts));

// Each agent key holds a whole Tool object, read through toolFields; `cursor` alone may be absent.
const auto optionsFields = recordFields<ModelOptions>(field("claude", &ModelOptions::claude),
                                                      field("codex", &ModelOptions::codex),
                                                      field("cursor", &ModelOptions::cursor));

// Neither field is given a default, so an absent setting stays distinct from 0 or false.
const auto jobSettingsFields = recordFields<JobSettings>(field("maxRunning", &JobSettings::maxRunning),
                                                         field("accountFailover", &JobSettings::accountFailover));

} // namespace

// A new member needs an entry in its table above; these lines need a change only for a new type.
TALVO_JSON_FROM_FIELDS(ModelChoice, choiceFields)
TALVO_JSON_FROM_FIELDS(CursorModelChoice, cursorFields)
TALVO_JSON_FROM_FIELDS(ModelSettings, settingsFields)
TALVO_JSON_FROM_FIELDS(ModelOptions::Model, modelFields)
TALVO_JSON_FROM_FIELDS(ModelOptions::Tool, toolFields)
TALVO_JSON_FROM_FIELDS(ModelOptions, optionsFields)
TALVO_JSON_FROM_FIELDS(JobSettings, jobSettingsFields)

} // namespace talvo
