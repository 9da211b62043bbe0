/*
 * Decodes artifacts, their events and streamed turn text, and holds the rules for addressing,
 * naming and leaving an artifact. ArtifactRef::url writes the address of one file in one version,
 * and ArtifactRef::path reads such an address back for the same id and version, so a change to the
 * form of one needs the same change in the other. RunnerArtifact answers questions about files and
 * captions from its decoded fields. LinkGate remembers a single press, which takeTouch uses up.
 */
#include "core/records/artifacts/artifact.h"

#include "core/records/coding/fields.h"

#include <QStringList>
#include <QUrl>

namespace talvo {

namespace {

using Version = RunnerArtifact::Version;

const auto refFields =
    recordFields<ArtifactRef>(field("id", &ArtifactRef::id), field("version", &ArtifactRef::version));

// An entry without usable files still reads, as a version with no files; the version number has no
// such fallback.
const auto versionFields =
    recordFields<Version>(field("version", &Version::version), field("files", &Version::files).lenient().orDefault({}));

// One version that fails empties the whole list of versions.
const auto artifactFields = recordFields<RunnerArtifact>(
    field("id", &RunnerArtifact::id), field("title", &RunnerArtifact::title).lenient().orDefault(QString()),
    field("kind", &RunnerArtifact::kind).lenient().orDefault(QString()),
    field("conversation", &RunnerArtifact::conversation).lenient(), field("job", &RunnerArtifact::job).lenient(),
    field("versions", &RunnerArtifact::versions).lenient().orDefault({}));

// Everything but the id may stay unset, so a reader can tell a missing title from an empty one.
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

// Matched with case: a kind of "PDF" is not found here and comes out of capitalisedWords as "Pdf".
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
            // One character replaces one, so the index and size stay right. Any first character
            // ends the word start, even a digit: "3d MODEL" becomes "3d Model".
            result.replace(i, 1, result.at(i).toUpper());
            wordStart = false;
        }
    }
    return result;
}

} // namespace

// Hashes the same two fields that equality compares, so equal references hash alike.
size_t qHash(const ArtifactRef &ref, size_t seed) noexcept { return qHashMulti(seed, ref.id, ref.version); }

QUrl ArtifactRef::url(const QString &path) const
{
    if (id.isEmpty() || path.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QLatin1StringView(artifactScheme));
    // The id "Ab1" has the bytes 41 62 31 and gives the host "x416231".
    url.setHost(u'x' + QString::fromLatin1(id.toUtf8().toHex()));
    // Decoded mode takes the path as literal text, so a "%" or "?" in a file name is encoded and
    // not read as URL syntax.
    url.setPath(QLatin1Char('/') + QString::number(version) + QLatin1Char('/') + path, QUrl::DecodedMode);
    return url.isValid() ? url : QUrl();
}

std::optional<QString> ArtifactRef::path(const QUrl &url) const
{
    if (!url.isValid() || url.scheme() != QLatin1StringView(artifactScheme) || id.isEmpty())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.startsWith(u'x'))
        return std::nullopt;
    const QByteArray hex = host.sliced(1).toLatin1();
    // fromHex skips characters that are not hex digits, so "41zz" would pass for the id "A".
    // Turning the bytes back into hex and comparing refuses such a host.
    if (hex.isEmpty() || hex.size() % 2 != 0 || QByteArray::fromHex(hex) != id.toUtf8()
        || QByteArray::fromHex(hex).toHex() != hex)
        return std::nullopt;
    // Decoded before it is split: an encoded slash is a slash, and "%2E%2E" is "..".
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(u'/');
    // "/3/img/a.png" splits into "", "3", "img" and "a.png": the leading slash makes the empty
    // first piece, and at least one file piece must follow the version.
    if (pieces.size() < 3 || !pieces[0].isEmpty() || pieces[1] != QString::number(version))
        return std::nullopt;
    const QStringList file = pieces.mid(2);
    for (const QString &piece : file) {
        // No file's name holds a NUL ("%00"): a page asking for one is refused here.
        if (piece.isEmpty() || piece == u"." || piece == u".." || piece.contains(QChar(u'\0')))
            return std::nullopt;
    }
    return file.join(u'/');
}

bool LinkGate::takeTouch(Clock::time_point now)
{
    // A refusal blocks the link without clearing the stored press.
    if (refused || !touched)
        return false;
    const Clock::duration since = now - *touched;
    // Exactly one second still passes. A press that is too old, or later than now, is left in
    // place until another touch replaces it.
    if (since < Clock::duration::zero() || since > std::chrono::seconds(1))
        return false;
    // Cleared before the answer, so a second link from the same press is refused.
    touched.reset();
    return true;
}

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
    // An empty kind stays empty here, which caption allows for.
    return capitalisedWords(kind);
}

QString RunnerArtifact::caption(std::optional<qint64> version, const std::optional<QString> &agent) const
{
    QStringList parts;
    parts << kindName();
    if (version)
        parts << QLatin1Char('v') + QString::number(*version);
    // Without a job the agent is ignored; with a job but no known agent the maker is "a task".
    const QString maker = !job ? QStringLiteral("Talvo") : agent ? *agent : QStringLiteral("a task");
    parts << QStringLiteral("made by ") + maker;
    // Drops an empty kind name so that no separator leads the line: version 2 of an unnamed kind,
    // from a job without an agent, reads "v2 · made by a task".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00b7 "));
}

TALVO_JSON_FROM_FIELDS(ArtifactRef, refFields)
void decodeJson(const QJsonValue &json, Version &value) { versionFields.decode(json, value); }
// Versions, artifacts and events are only decoded, while ArtifactRef and TurnDelta use the macro
// because the header also declares an encodeJson for them.
void decodeJson(const JsonView &json, Version &value) { versionFields.decode(json, value); }
void decodeJson(const QJsonValue &json, RunnerArtifact &value) { artifactFields.decode(json, value); }
void decodeJson(const JsonView &json, RunnerArtifact &value) { artifactFields.decode(json, value); }
void decodeJson(const QJsonValue &json, ArtifactEvent &value) { eventFields.decode(json, value); }
void decodeJson(const JsonView &json, ArtifactEvent &value) { eventFields.decode(json, value); }
TALVO_JSON_FROM_FIELDS(TurnDelta, deltaFields)

} // namespace talvo
