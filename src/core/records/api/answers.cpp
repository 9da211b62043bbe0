/*
 * Decodes the runner's small answers, each through a table that ties a JSON key to a struct
 * member. The tables are built once, and the overloads at the end only pick the right one, for
 * both a QJsonValue and a JsonView. Removing a connection is the exception: its statement comes in
 * a refusal, so it is read from the raw status and body, and a body that doesn't decode is a
 * normal outcome there, not an error.
 */
#include "core/records/api/answers.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

// What the runner wants approved before it removes a connection.
struct Ask
{
    // Kept private to this file, since callers get only the text.
    QString action;
};

const auto askFields = recordFields<Ask>(field("action", &Ask::action));
const auto publishActionFields = recordFields<PublishActionAnswer>(field("action", &PublishActionAnswer::action));
const auto publishedFields = recordFields<PublishedAnswer>(field("url", &PublishedAnswer::url));
const auto reposFields = recordFields<ReposAnswer>(field("repos", &ReposAnswer::repos));
// Same key as in the table below, but here the member is optional, so an answer without a check
// decodes; there the same answer fails.
const auto nextCheckFields = recordFields<NextCheckAnswer>(field("check", &NextCheckAnswer::check));
const auto checkResultFields = recordFields<CheckResultAnswer>(field("check", &CheckResultAnswer::check));
const auto deviceFields = recordFields<DeviceAnswer>(field("id", &DeviceAnswer::id));
const auto revokedFields = recordFields<RevokedAnswer>(field("revoked", &RevokedAnswer::revoked));
const auto removedFields = recordFields<RemovedAnswer>(field("removed", &RemovedAnswer::removed));

} // namespace

// For example, 403 with {"action": "x"} gives "x", while the same body with status 200 gives none,
// as does a 403 whose body lacks the key.
std::optional<QString> connectionRemovalAction(int status, const QByteArray &body)
{
    // Tested before parsing, so the body of any other answer is left for the usual response check.
    if (status != 403)
        return std::nullopt;
    try {
        Ask ask;
        askFields.decode(parseJson(body), ask);
        return ask.action;
    } catch (const DecodeError &) {
        // A 403 can have another cause and another body. Swallowing the decode error lets the
        // caller report that refusal itself; exceptions of other types still pass through.
        return std::nullopt;
    }
}

QString nothingToApproveSentence() { return QStringLiteral("The runner didn't say what to approve."); }

// A new answer type needs its struct, its table and both overloads, each using the same table so
// that the two JSON forms follow the same rules.
void decodeJson(const QJsonValue &json, PublishActionAnswer &value) { publishActionFields.decode(json, value); }
void decodeJson(const JsonView &json, PublishActionAnswer &value) { publishActionFields.decode(json, value); }
void decodeJson(const QJsonValue &json, PublishedAnswer &value) { publishedFields.decode(json, value); }
void decodeJson(const JsonView &json, PublishedAnswer &value) { publishedFields.decode(json, value); }
void decodeJson(const QJsonValue &json, ReposAnswer &value) { reposFields.decode(json, value); }
void decodeJson(const JsonView &json, ReposAnswer &value) { reposFields.decode(json, value); }
void decodeJson(const QJsonValue &json, NextCheckAnswer &value) { nextCheckFields.decode(json, value); }
void decodeJson(const JsonView &json, NextCheckAnswer &value) { nextCheckFields.decode(json, value); }
void decodeJson(const QJsonValue &json, CheckResultAnswer &value) { checkResultFields.decode(json, value); }
void decodeJson(const JsonView &json, CheckResultAnswer &value) { checkResultFields.decode(json, value); }
void decodeJson(const QJsonValue &json, DeviceAnswer &value) { deviceFields.decode(json, value); }
void decodeJson(const JsonView &json, DeviceAnswer &value) { deviceFields.decode(json, value); }
void decodeJson(const QJsonValue &json, RevokedAnswer &value) { revokedFields.decode(json, value); }
void decodeJson(const JsonView &json, RevokedAnswer &value) { revokedFields.decode(json, value); }
void decodeJson(const QJsonValue &json, RemovedAnswer &value) { removedFields.decode(json, value); }
void decodeJson(const JsonView &json, RemovedAnswer &value) { removedFields.decode(json, value); }

} // namespace talvo
