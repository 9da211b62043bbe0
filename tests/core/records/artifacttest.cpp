#include "core/records/artifacts/artifact.h"
#include "core/records/artifacts/canvas.h"

#include "apitesting.h"
#include "recordtesting.h"

#include <QSet>

namespace talvo {
namespace {

using namespace test;

TEST(Artifacts, ReadLenientlyAroundTheirId)
{
    const auto artifact = fromJson<RunnerArtifact>(json(R"({"id":"a1","title":5,"kind":"html","job":"j1",
        "versions":[{"version":1,"files":["index.html","app.js"]},{"version":2,"files":"index.html"},
                    {"version":1,"files":["old.html"]}],"extra":true})"));
    EXPECT_TRUE(artifact.title.isEmpty());
    EXPECT_EQ(artifact.files(1), (QList<QString>{QStringLiteral("index.html"), QStringLiteral("app.js")}));
    EXPECT_EQ(artifact.files(2), QList<QString>());
    EXPECT_EQ(artifact.files(3), QList<QString>());

    const auto noVersions = fromJson<RunnerArtifact>(json(R"({"id":"a1","versions":[{"version":1},{"files":[]}]})"));
    EXPECT_TRUE(noVersions.versions.isEmpty());
    EXPECT_EQ(decodeFailure<RunnerArtifact>(json(R"({"title":"T"})")), "id");

    const auto deleted = fromJson<ArtifactEvent>(json(R"({"id":"a1","deleted":true,"version":"2"})"));
    EXPECT_EQ(deleted.deleted, true);
    EXPECT_EQ(deleted.version, std::nullopt);
}

TEST(Artifacts, KindNamesAndCaptions)
{
    const struct
    {
        const char *kind;
        std::optional<qint64> version;
        bool job;
        std::optional<QString> agent;
        const char *caption;
    } cases[] = {
        {"html", 2, true, QStringLiteral("Claude Code"), "Page \u00b7 v2 \u00b7 made by Claude Code"},
        {"markdown", std::nullopt, true, std::nullopt, "Document \u00b7 made by a task"},
        {"pdf", 1, false, QStringLiteral("Codex"), "PDF \u00b7 v1 \u00b7 made by Talvo"},
        {"canvas", std::nullopt, false, std::nullopt, "Canvas \u00b7 made by Talvo"},
        {"image", 0, false, std::nullopt, "Image \u00b7 v0 \u00b7 made by Talvo"},
        {"", std::nullopt, false, std::nullopt, "made by Talvo"},
        {"HTML", std::nullopt, false, std::nullopt, "Html \u00b7 made by Talvo"},
        {"sLIDE deck", std::nullopt, false, std::nullopt, "Slide Deck \u00b7 made by Talvo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        RunnerArtifact artifact;
        artifact.kind = QString::fromLatin1(c.kind);
        if (c.job)
            artifact.job = QStringLiteral("j1");
        EXPECT_EQ(artifact.caption(c.version, c.agent).toStdString(), c.caption);
    }
}

TEST(Artifacts, ReferencesAndDeltas)
{
    const QJsonValue ref = json(R"({"id":"a1","version":3})");
    EXPECT_EQ(reencode<ArtifactRef>(ref), ref);
    EXPECT_EQ(decodeFailure<ArtifactRef>(json(R"({"id":"a1"})")), "version");
    const QSet<ArtifactRef> refs{{QStringLiteral("a1"), 3}, {QStringLiteral("a1"), 3}, {QStringLiteral("a1"), 4}};
    EXPECT_EQ(refs.size(), 2);

    const QJsonValue delta = json(R"({"conversation":"c1","turn":"t1","text":" more"})");
    EXPECT_EQ(reencode<TurnDelta>(delta), delta);
    EXPECT_EQ(fromJson<TurnDelta>(json(R"({"conversation":null,"turn":"t1","text":""})")).conversation, std::nullopt);
    EXPECT_EQ(decodeFailure<TurnDelta>(json(R"({"turn":"t1"})")), "text");
}

QByteArray framesDocument(int count, const char *extra = "")
{
    QByteArray document = "[";
    for (int i = 0; i < count; ++i)
        document += "{\"file\":\"frame" + QByteArray::number(i) + ".html\",\"x\":" + QByteArray::number(i * 10)
            + ",\"y\":0,\"w\":100,\"h\":50},";
    return document + extra + "7]";
}

TEST(Canvas, FramesAreCheckedBeforeTheyAreLaidOut)
{
    const struct
    {
        const char *frame;
        bool kept;
    } cases[] = {
        {R"({"file":"index.html","x":0,"y":0,"w":10,"h":10,"title":"Home","picked":true})", true},
        {R"({"file":"pages/./a.html","x":-5,"y":-5,"w":10,"h":10})", true},
        {R"({"file":"/etc/passwd","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"../other/index.html","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"pages/../../x.html","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"pages//a.html","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"pages/","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"a.html","x":0,"y":0,"w":0,"h":10})", false},
        {R"({"file":"a.html","x":0,"y":0,"w":10,"h":-1})", false},
        {R"({"file":"a.html","x":0,"y":0,"w":10})", false},
        {R"({"file":"a.html","x":"0","y":0,"w":10,"h":10})", false},
        {R"({"file":"a.html","x":0,"y":0,"w":10,"h":10,"picked":"yes"})", false},
        {R"("a.html")", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame);
        const QByteArray array = QByteArray("[") + c.frame + "]";
        EXPECT_EQ(Artboards::frames(array).size(), c.kept ? 1 : 0);
        EXPECT_EQ(Artboards::frames("{\"frames\":" + array + "}").size(), c.kept ? 1 : 0);
    }

    const QList<CanvasFrame> many =
        Artboards::frames(framesDocument(30, R"({"file":"big.html","x":0,"y":0,"w":10000,"h":5},)"));
    ASSERT_EQ(many.size(), 24);
    EXPECT_EQ(many.last().file, QStringLiteral("frame23.html"));
    const QList<CanvasFrame> big =
        Artboards::frames(framesDocument(1, R"({"file":"big.html","x":0,"y":0,"w":10000,"h":5},)"));
    ASSERT_EQ(big.size(), 2);
    EXPECT_EQ(big[1].w, 4096);
    EXPECT_EQ(big[1].h, 5);

    for (const char *none : {R"({"pages":[]})", R"({"frames":{}})", "not json", "", "null"})
        EXPECT_TRUE(Artboards::frames(QByteArray(none)).isEmpty()) << none;
}

TEST(Canvas, BoundsHoldEveryFrame)
{
    const QList<CanvasFrame> frames = Artboards::frames(
        R"([{"file":"a.html","x":0,"y":0,"w":100,"h":100},{"file":"b.html","x":200,"y":50,"w":100,"h":100}])");
    EXPECT_EQ(Artboards::bounds(frames), QRectF(0, 0, 300, 150));
    EXPECT_EQ(Artboards::bounds({}), QRectF());
    const QList<CanvasFrame> negative = Artboards::frames(R"([{"file":"a.html","x":-50,"y":-20,"w":10,"h":10}])");
    EXPECT_EQ(Artboards::bounds(negative), QRectF(-50, -20, 10, 10));
}

} // namespace
} // namespace talvo
