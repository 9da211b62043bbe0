#include "core/records/artifacts/artifact.h"

#include "core/records/coding/fields.h"

#include <QStringList>

namespace talvo {

namespace {

using Version = RunnerArtifact::Version;

const auto refFields =
    recordFields<ArtifactRef>(field("id", &ArtifactRef::id), field("version", &ArtifactRef::version));

const auto versionFields =
    recordFields<Version>(field("version", &Version::version), field("files", &Version::files).lenient().orDefault({}));

// One version that fails empties the whole list of versions.
const auto artifactFields = recordFields<RunnerArtifact>(
    field("id", &RunnerArtifact::id), field("title", &RunnerArtifact::title).lenient().orDefault(QString()),
    field("kind", &RunnerArtifact::kind).lenient().orDefault(QString()),
    field("conversation", &RunnerArtifact::conversation).lenient(), field("job", &RunnerArtifact::job).lenient(),
    field("versions", &RunnerArtifact::versions).lenient().orDefault({}));

const auto eventFields = recordFields<ArtifactEvent>(
    field("id", &ArtifactEvent::id), field("version", &ArtifactEvent::version).lenient(),
    field("title", &ArtifactEvent::title).lenient(), field("kind", &ArtifactEvent::kind).lenient(),
    field("conversation", &ArtifactEvent::conversation).lenient(), field("job", &ArtifactEvent::job).lenient(),
    field("deleted", &ArtifactEvent::deleted).lenient());

const auto deltaFields = recordFields<TurnDelta>(field("conversation", &TurnDelta::conversation),
                                                 field("turn", &TurnDelta::turn), field("text", &TurnDelta::text));

struct KindName
{
    const char *kind;
    const char *name;
};

constexpr KindName kindNames[] = {
    {"html", "Page"}, {"markdown", "Document"}, {"image", "Image"}, {"pdf", "PDF"}, {"canvas", "Canvas"},
};

// Each word (delimited by white space) with its first letter upper case and the rest lower case.
QString capitalisedWords(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result[i].isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            result.replace(i, 1, result.at(i).toUpper());
            wordStart = false;
        }
    }
    return result;
}

} // namespace

size_t qHash(const ArtifactRef &ref, size_t seed) noexcept { return qHashMulti(seed, ref.id, ref.version); }

QList<QString> RunnerArtifact::files(qint64 version) const
{
    for (const Version &entry : versions) {
        if (entry.version == version)
            return entry.files;
    }
    return {};
}

QString RunnerArtifact::kindName() const
{
    for (const KindName &entry : kindNames) {
        if (kind == QLatin1StringView(entry.kind))
            return QLatin1StringView(entry.name);
    }
    return capitalisedWords(kind);
}

QString RunnerArtifact::caption(std::optional<qint64> version, const std::optional<QString> &agent) const
{
    QStringList parts;
    parts << kindName();
    if (version)
        parts << QLatin1Char('v') + QString::number(*version);
    const QString maker = !job ? QStringLiteral("Talvo") : agent ? *agent : QStringLiteral("a task");
    parts << QStringLiteral("made by ") + maker;
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00b7 "));
}

TALVO_JSON_FROM_FIELDS(ArtifactRef, refFields)
void decodeJson(const QJsonValue &json, Version &value) { versionFields.decode(json, value); }
void decodeJson(const JsonView &json, Version &value) { versionFields.decode(json, value); }
void decodeJson(const QJsonValue &json, RunnerArtifact &value) { artifactFields.decode(json, value); }
void decodeJson(const JsonView &json, RunnerArtifact &value) { artifactFields.decode(json, value); }
void decodeJson(const QJsonValue &json, ArtifactEvent &value) { eventFields.decode(json, value); }
void decodeJson(const JsonView &json, ArtifactEvent &value) { eventFields.decode(json, value); }
TALVO_JSON_FROM_FIELDS(TurnDelta, deltaFields)

} // namespace talvo
