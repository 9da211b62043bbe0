/*
 * Reads JSON reports into plain structs through one table of fields per struct. Each pair of
 * decodeJson() overloads hands its input to the same table, so a QJsonValue and a JsonView follow
 * the same rules. What a bad value does is decided in the tables, by whether its field is lenient.
 */
#include "core/records/watch/watchstatus.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Project = SentryStatus::Project;
using Rules = WatchStatus::Rules;

// No field here is lenient, so a project with a bad "slug" fails as a whole; the lenient
// "projects" of the table below then reads as an empty list.
const auto projectFields = recordFields<Project>(field("slug", &Project::slug), field("name", &Project::name),
                                                 field("follow", &Project::follow), field("repo", &Project::repo));

// The optional members need no orDefault(), since they can hold none; the plain ones name the
// value they fall back to.
const auto sentryFields = recordFields<SentryStatus>(
    field("connected", &SentryStatus::connected).lenient().orDefault(false), field("url", &SentryStatus::url).lenient(),
    field("org", &SentryStatus::org).lenient(), field("projects", &SentryStatus::projects).lenient().orDefault({}),
    field("repos", &SentryStatus::repos).lenient().orDefault({}), field("error", &SentryStatus::error).lenient());

const auto slackFields = recordFields<SlackStatus>(
    field("connected", &SlackStatus::connected).lenient().orDefault(false), field("team", &SlackStatus::team).lenient(),
    field("socket", &SlackStatus::socket).lenient().orDefault(false), field("error", &SlackStatus::error).lenient(),
    field("tellAuthors", &SlackStatus::tellAuthors).lenient().orDefault(false));

const auto rulesFields =
    recordFields<Rules>(field("name", &Rules::name), field("live", &Rules::live), field("enabled", &Rules::enabled));

// Not lenient, unlike the Sentry and Slack fields, so a failure in the strict table above reaches
// the caller instead of passing for absent rules.
const auto watchFields = recordFields<WatchStatus>(field("rules", &WatchStatus::rules));

} // namespace

void decodeJson(const QJsonValue &json, Project &value) { projectFields.decode(json, value); }
void decodeJson(const JsonView &json, Project &value) { projectFields.decode(json, value); }
void decodeJson(const QJsonValue &json, SentryStatus &value) { sentryFields.decode(json, value); }
void decodeJson(const JsonView &json, SentryStatus &value) { sentryFields.decode(json, value); }
void decodeJson(const QJsonValue &json, SlackStatus &value) { slackFields.decode(json, value); }
void decodeJson(const JsonView &json, SlackStatus &value) { slackFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Rules &value) { rulesFields.decode(json, value); }
void decodeJson(const JsonView &json, Rules &value) { rulesFields.decode(json, value); }
void decodeJson(const QJsonValue &json, WatchStatus &value) { watchFields.decode(json, value); }
void decodeJson(const JsonView &json, WatchStatus &value) { watchFields.decode(json, value); }

} // namespace talvo
