/*
 * Turns a held artifact record and a version into what the viewer opens, or into a sentence of
 * what went wrong. needsRecord and decide read the same file list: the first reports that it is
 * missing or empty, the second picks a kind and a path from it. No state is kept between calls.
 */
#include "core/records/artifacts/artifactshow.h"

#include <QCoreApplication>

namespace talvo {

namespace {

QString artifactShowTr(const char *text) { return QCoreApplication::translate("ArtifactShow", text); }

ArtifactShow show(ArtifactShow::Kind kind, QString path) { return {kind, std::move(path), {}}; }
ArtifactShow failing(QString sentence) { return {ArtifactShow::Kind::problem, {}, std::move(sentence)}; }

} // namespace

bool ArtifactShow::needsRecord(const std::optional<RunnerArtifact> &artifact, qint64 version)
{
    return !artifact || artifact->files(version).isEmpty();
}

ArtifactShow ArtifactShow::decide(const std::optional<RunnerArtifact> &artifact, qint64 version)
{
    if (!artifact)
        return failing(artifactShowTr("Talvo doesn't keep this artifact any more."));
    const QList<QString> files = artifact->files(version);
    const QString &kind = artifact->kind;
    if (kind == u"html") {
        const QString index = QStringLiteral("index.html");
        // With only a.html and b.html listed, a.html opens; with nothing listed, index.html is
        // still tried. This is why html and canvas come before the check for no files.
        return show(Kind::page, files.contains(index) || files.isEmpty() ? index : files.first());
    }
    if (kind == u"canvas")
        return show(Kind::canvas, QStringLiteral("canvas.json"));
    // Every kind below takes files.first(), which needs a list that is not empty.
    if (files.isEmpty())
        return failing(artifactShowTr("This version has no files."));
    const QString &first = files.first();
    if (kind == u"markdown")
        return show(Kind::markdown, first);
    if (kind == u"pdf")
        return show(Kind::pdf, first);
    if (kind == u"image")
        // An SVG may hold scripts: it goes to the sandboxed web view, not the image reader.
        return show(first.toLower().endsWith(u".svg") ? Kind::page : Kind::image, first);
    return show(Kind::page, first);
}

std::optional<QString> ArtifactShow::statusProblem(std::optional<int> status, const QString &path)
{
    if (status && *status >= 200 && *status <= 299)
        return std::nullopt;
    if (!status)
        return artifactShowTr("The runner's answer wasn't HTTP.");
    // The path goes in last, so a "%1" in a file name is not filled in.
    return artifactShowTr("The runner answered %1 for %2.").arg(*status).arg(path);
}

QString ArtifactShow::noFrames() { return artifactShowTr("The canvas has no frames to show."); }

} // namespace talvo
