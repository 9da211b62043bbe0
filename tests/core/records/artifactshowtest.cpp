/*
 * Pins down how one version of an artifact becomes something to show, and how a response status
 * becomes either nothing or a sentence. The helper builds a record with two versions, and each
 * table row drives both the decision and the question whether the record must be fetched. An
 * absent record yields a problem text and asks for a fetch.
 */
#include "core/records/artifacts/artifactshow.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using Kind = ArtifactShow::Kind;

RunnerArtifact artifact(const char *kind, QList<QString> files)
{
    RunnerArtifact record;
    record.id = QStringLiteral("a1");
    record.kind = QString::fromUtf8(kind);
    // Version 1 is a decoy: a lookup that ignored the requested version could return old.html
    // instead of the row's files.
    record.versions = {{3, std::move(files)}, {1, {QStringLiteral("old.html")}}};
    return record;
}

TEST(ArtifactShow, KindAndFilesPickWhatIsShown)
{
    const QString noFiles = QStringLiteral("This version has no files.");
    // For html, index.html wins wherever it stands in the list, otherwise the first file does.
    // With no files, html and canvas still name a default, while markdown and image report a
    // problem. An svg image becomes a page, whatever the case of its extension.
    const struct
    {
        const char *kind;
        QList<QString> files;
        ArtifactShow shown;
    } cases[] = {
        {"html", {u"style.css"_s, u"index.html"_s}, {Kind::page, u"index.html"_s, {}}},
        {"html", {u"report.html"_s, u"b.html"_s}, {Kind::page, u"report.html"_s, {}}},
        {"html", {}, {Kind::page, u"index.html"_s, {}}},
        {"canvas", {}, {Kind::canvas, u"canvas.json"_s, {}}},
        {"markdown", {u"notes.md"_s, u"x.md"_s}, {Kind::markdown, u"notes.md"_s, {}}},
        {"pdf", {u"a.pdf"_s}, {Kind::pdf, u"a.pdf"_s, {}}},
        {"image", {u"Chart.SVG"_s}, {Kind::page, u"Chart.SVG"_s, {}}},
        {"image", {u"chart.png"_s}, {Kind::image, u"chart.png"_s, {}}},
        {"csv", {u"data.csv"_s}, {Kind::page, u"data.csv"_s, {}}},
        {"HTML", {u"a.html"_s}, {Kind::page, u"a.html"_s, {}}},
        {"markdown", {}, {Kind::problem, {}, noFiles}},
        {"image", {}, {Kind::problem, {}, noFiles}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const RunnerArtifact record = artifact(c.kind, c.files);
        EXPECT_EQ(ArtifactShow::decide(record, 3), c.shown);
        // An empty list asks for the record even where a default name can already be shown, as
        // with html.
        EXPECT_EQ(ArtifactShow::needsRecord(record, 3), c.files.isEmpty());
    }
    EXPECT_EQ(ArtifactShow::decide(std::nullopt, 3).problem, u"Talvo doesn't keep this artifact any more.");
    EXPECT_TRUE(ArtifactShow::needsRecord(std::nullopt, 1));
    // A version the record does not know yet is fetched again.
    EXPECT_TRUE(ArtifactShow::needsRecord(artifact("html", {u"index.html"_s}), 4));
}

TEST(ArtifactShow, StatusesOutsideSuccessAreSentences)
{
    EXPECT_EQ(ArtifactShow::statusProblem(200, QStringLiteral("canvas.json")), std::nullopt);
    EXPECT_EQ(ArtifactShow::statusProblem(299, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(ArtifactShow::statusProblem(500, QStringLiteral("canvas.json")),
              QStringLiteral("The runner answered 500 for canvas.json."));
    EXPECT_EQ(ArtifactShow::statusProblem(404, QStringLiteral("a b.png")),
              QStringLiteral("The runner answered 404 for a b.png."));
    EXPECT_EQ(ArtifactShow::statusProblem(std::nullopt, QStringLiteral("a")),
              QStringLiteral("The runner's answer wasn't HTTP."));
}

} // namespace
} // namespace talvo
