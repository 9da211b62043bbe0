#include "core/records/watch/plexumjobreport.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Report = PlexumJobReport;
using Gaps = PlexumJobReport::Gaps;
using Failure = PlexumJobReport::Gaps::Failure;

// Older runners report the saved sessions only inside "stamps".
struct Stamps
{
    std::optional<QList<QString>> sessions;
};

const auto failureFields = recordFields<Failure>(field("tool", &Failure::tool), field("error", &Failure::error));

const auto gapsFields = recordFields<Gaps>(
    field("noResults", &Gaps::noResults).lenient().orDefault({}),
    field("missing", &Gaps::missing).lenient().orDefault({}),
    field("unknownFiles", &Gaps::unknownFiles).lenient().orDefault({}),
    field("failed", &Gaps::failed).lenient().orDefault({}), field("sent", &Gaps::sent).lenient(),
    field("session", &Gaps::session).lenient(), field("notSent", &Gaps::notSent).lenient());

const auto stampsFields = recordFields<Stamps>(field("sessions", &Stamps::sessions).lenient());

void decodeJson(const QJsonValue &json, Stamps &value) { stampsFields.decode(json, value); }

const auto reportFields = recordFields<Report>(
    field("connected", &Report::connected).lenient(), field("calls", &Report::calls).lenient().orDefault({}),
    field("context", &Report::context).lenient(), field("gaps", &Report::gaps).lenient(),
    field("unreachable", &Report::unreachable).lenient());

} // namespace

TALVO_JSON_FROM_FIELDS(Failure, failureFields)
TALVO_JSON_FROM_FIELDS(Gaps, gapsFields)

void decodeJson(const QJsonValue &json, Report &value)
{
    value = Report{};
    if (!json.isObject())
        return;
    const QJsonObject object = json.toObject();
    reportFields.decodeObject(object, value);
    std::optional<QList<QString>> saved;
    try {
        decodeJson(object.value(QLatin1StringView("saved")), saved);
    } catch (const DecodeError &) {
        saved.reset();
    }
    if (!saved) {
        try {
            saved = fromJson<Stamps>(object.value(QLatin1StringView("stamps"))).sessions;
        } catch (const DecodeError &) {
        }
    }
    value.saved = saved.value_or(QList<QString>());
}

QJsonValue encodeJson(const Report &value)
{
    QJsonObject object = reportFields.encode(value);
    object.insert(QLatin1StringView("saved"), encodeJson(value.saved));
    return object;
}

} // namespace talvo
