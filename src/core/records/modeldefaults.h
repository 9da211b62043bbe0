#pragma once

#include "core/records/coding/jsonview.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace talvo {

// The per-agent model settings live in the user defaults under "<agent>.<setting>"
// ("claude.model", "codex.complexEffort"); these are their fallbacks, to be registered
// with the user-defaults store when the application starts.
const QMap<QString, QString> &modelDefaults();

struct ClaudeModel
{
    QString identifier;
    QString displayName;
};

// The Claude models offered when a job moves to another agent, in the order shown.
const QList<ClaudeModel> &claudeModels();

// Offered for Codex besides its configured model.
inline constexpr char extraCodexModelOffer[] = "gpt-6-astra";

// What the user-defaults store holds under a key, when it holds a text there.
using StoredText = std::function<std::optional<QString>(const QString &key)>;

// A model setting ("model", "effort" or "complexEffort") of an agent: the stored text
// (the empty text included), else its default, else the empty text.
QString modelSetting(const QString &agent, const QString &key, const StoredText &stored);

// The models to offer per agent ("claude", "codex", "cursor"), in order; built afresh
// from the settings on every call.
QMap<QString, QStringList> modelCatalogue(const StoredText &stored);

// The name to show for a model identifier; unknown identifiers stand as they are.
QString modelDisplayName(const QString &model);

// Where a job is to be moved.
struct MoveTarget
{
    std::optional<QString> agent;
    std::optional<QString> account;
    std::optional<QString> model;
    bool operator==(const MoveTarget &) const = default;
};

void decodeJson(const QJsonValue &json, MoveTarget &value);
void decodeJson(const JsonView &json, MoveTarget &value);
QJsonValue encodeJson(const MoveTarget &value);

} // namespace talvo
