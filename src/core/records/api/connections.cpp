/*
 * Maps the JSON keys of four record types to their members through constant field tables, and
 * forwards the decodeJson overloads to those tables. One table serves both JSON sources,
 * QJsonValue and JsonView, so the two readers of a type cannot come to know different keys.
 * PairedWatch takes its functions from a macro, while the other types have hand-written decoders
 * and no encoder.
 */
#include "core/records/api/connections.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

const auto watchFields = recordFields<PairedWatch>(field("id", &PairedWatch::id), field("name", &PairedWatch::name),
                                                   field("registered", &PairedWatch::registered));

// None of these fields is marked lenient; only the members declared std::optional, such as `mcp`
// and `api`, have an absent state of their own.
const auto appFields = recordFields<ConnectedApp>(
    field("name", &ConnectedApp::name), field("mcp", &ConnectedApp::mcp), field("api", &ConnectedApp::api),
    field("secret", &ConnectedApp::secret), field("header", &ConnectedApp::header),
    field("secretSaved", &ConnectedApp::secretSaved), field("lastUsed", &ConnectedApp::lastUsed));

const auto repoFields = recordFields<RunnerRepo>(field("repo", &RunnerRepo::repo),
                                                 field("defaultBranch", &RunnerRepo::defaultBranch),
                                                 field("listed", &RunnerRepo::listed));

// `kinds` and `state` are read as plain text, so a word the runner adds later is kept as it came.
const auto pluginFields = recordFields<RunnerPlugin>(
    field("id", &RunnerPlugin::id), field("name", &RunnerPlugin::name), field("version", &RunnerPlugin::version),
    field("kinds", &RunnerPlugin::kinds), field("enabled", &RunnerPlugin::enabled),
    field("state", &RunnerPlugin::state), field("lastError", &RunnerPlugin::lastError));

} // namespace

TALVO_JSON_FROM_FIELDS(PairedWatch, watchFields)
void decodeJson(const QJsonValue &json, ConnectedApp &value) { appFields.decode(json, value); }
// The same table is used with the other JSON source; a key added to appFields reaches both
// overloads at once.
void decodeJson(const JsonView &json, ConnectedApp &value) { appFields.decode(json, value); }
void decodeJson(const QJsonValue &json, RunnerRepo &value) { repoFields.decode(json, value); }
void decodeJson(const JsonView &json, RunnerRepo &value) { repoFields.decode(json, value); }
void decodeJson(const QJsonValue &json, RunnerPlugin &value) { pluginFields.decode(json, value); }
void decodeJson(const JsonView &json, RunnerPlugin &value) { pluginFields.decode(json, value); }

} // namespace talvo
