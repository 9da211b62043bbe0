/*
 * Exercises the artifact records and the canvas built from them: lenient decoding, captions, the
 * custom URLs that tie a file to one artifact version, the one-shot gate for links, and the layout
 * and zoom arithmetic of frames. Most tests are tables whose rows sit on both sides of a limit.
 * Frames go through the parser before bounds are taken, so the layout tests rely on its filtering
 * too. URLs are tested in both directions, built from a reference and read back by it.
 */
#include "core/records/artifacts/artifact.h"
#include "core/records/artifacts/canvas.h"

#include "apitesting.h"
#include "recordtesting.h"

#include <QSet>
#include <QUrl>

namespace talvo {
namespace {

using namespace test;

TEST(Artifacts, ReadLenientlyAroundTheirId)
{
    // A title of the wrong type reads as empty instead of failing the record. Version 1 is listed
    // twice and the first entry answers; version 2 has a string where a list belongs, so it offers
    // no files, just like the unknown version 3.
    const auto artifact = fromJson<RunnerArtifact>(json(R"({"id":"a1","title":5,"kind":"html","job":"j1",
        "versions":[{"version":1,"files":["index.html","app.js"]},{"version":2,"files":"index.html"},
                    {"version":1,"files":["old.html"]}],"extra":true})"));
    EXPECT_TRUE(artifact.title.isEmpty());
    EXPECT_EQ(artifact.files(1), (QList<QString>{QStringLiteral("index.html"), QStringLiteral("app.js")}));
    EXPECT_EQ(artifact.files(2), QList<QString>());
    EXPECT_EQ(artifact.files(3), QList<QString>());

    // A version entry needs both its number and its files. Each of these lacks one, so both are
    // dropped while the record itself still decodes; a missing id is what makes decoding fail.
    const auto noVersions = fromJson<RunnerArtifact>(json(R"({"id":"a1","versions":[{"version":1},{"files":[]}]})"));
    EXPECT_TRUE(noVersions.versions.isEmpty());
    EXPECT_EQ(decodeFailure<RunnerArtifact>(json(R"({"title":"T"})")), "id");

    const auto deleted = fromJson<ArtifactEvent>(json(R"({"id":"a1","deleted":true,"version":"2"})"));
    EXPECT_EQ(deleted.deleted, true);
    // A version sent as a string reads as absent and leaves the deletion itself intact.
    EXPECT_EQ(deleted.version, std::nullopt);
}

TEST(Artifacts, KindNamesAndCaptions)
{
    // The agent's name counts only when there is a job: the pdf row passes Codex without one and
    // is still made by Talvo. Version 0 is printed, so absence is not tested by zero. Kind names
    // match case-sensitively; unknown ones are title-cased, so "HTML" becomes Html, not Page, and
    // an empty kind drops its part along with the separator.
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
    // Equality and hashing must cover both id and version: the repeated pair collapses and version
    // 4 stays, leaving two.
    const QSet<ArtifactRef> refs{{QStringLiteral("a1"), 3}, {QStringLiteral("a1"), 3}, {QStringLiteral("a1"), 4}};
    EXPECT_EQ(refs.size(), 2);

    const QJsonValue delta = json(R"({"conversation":"c1","turn":"t1","text":" more"})");
    EXPECT_EQ(reencode<TurnDelta>(delta), delta);
    // A null conversation is the same as none, and empty text is valid; a delta without the text
    // key fails.
    EXPECT_EQ(fromJson<TurnDelta>(json(R"({"conversation":null,"turn":"t1","text":""})")).conversation, std::nullopt);
    EXPECT_EQ(decodeFailure<TurnDelta>(json(R"({"turn":"t1"})")), "text");
}

// Every generated frame ends in a comma, so extra must bring its own trailing comma too. The
// closing 7 keeps the JSON valid and doubles as a non-object element that the parser has to skip.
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
    // Position limits apply to the far edge as well: y 99990 plus height 10 reaches exactly 100000
    // and is kept, while 99995 plus 10 gives 100005 and is dropped. Paths must be relative,
    // without empty, "." or ".." segments. A wrongly typed optional key such as picked also costs
    // the frame its place.
    const struct
    {
        const char *frame;
        bool kept;
    } cases[] = {
        {R"({"file":"index.html","x":0,"y":0,"w":10,"h":10,"title":"Home","picked":true})", true},
        {R"({"file":"pages/a.html","x":-5,"y":-5,"w":10,"h":10})", true},
        {R"({"file":"a.html","x":-100000,"y":99990,"w":10,"h":10})", true},
        {R"({"file":"pages/./a.html","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"./a.html","x":0,"y":0,"w":10,"h":10})", false},
        {R"({"file":"a.html","x":100001,"y":0,"w":10,"h":10})", false},
        {R"({"file":"a.html","x":0,"y":-1e300,"w":10,"h":10})", false},
        {R"({"file":"a.html","x":0,"y":99995,"w":10,"h":10})", false},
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
        // Both accepted shapes, a bare array and an object with a frames key, must judge the frame
        // alike.
        const QByteArray array = QByteArray("[") + c.frame + "]";
        EXPECT_EQ(Artboards::frames(array).size(), c.kept ? 1 : 0);
        EXPECT_EQ(Artboards::frames("{\"frames\":" + array + "}").size(), c.kept ? 1 : 0);
    }

    const QList<CanvasFrame> many =
        Artboards::frames(framesDocument(30, R"({"file":"big.html","x":0,"y":0,"w":10000,"h":5},)"));
    // Thirty-one usable frames are offered and the first 24 kept in document order, so the last is
    // frame23 and big.html never gets in.
    ASSERT_EQ(many.size(), 24);
    EXPECT_EQ(many.last().file, QStringLiteral("frame23.html"));
    const QList<CanvasFrame> big =
        Artboards::frames(framesDocument(1, R"({"file":"big.html","x":0,"y":0,"w":10000,"h":5},)"));
    ASSERT_EQ(big.size(), 2);
    // An oversized width is cut to 4096 rather than dropping the frame, and the height is not
    // scaled along with it.
    EXPECT_EQ(big[1].w, 4096);
    EXPECT_EQ(big[1].h, 5);

    for (const char *none : {R"({"pages":[]})", R"({"frames":{}})", "not json", "", "null"})
        EXPECT_TRUE(Artboards::frames(QByteArray(none)).isEmpty()) << none;
}

TEST(ArtifactUrls, NameOnlyTheFilesOfTheirVersion)
{
    // The host is "x" followed by the id's bytes in hex: "a1" is 61 31, giving x6131. The version
    // and file path follow.
    const ArtifactRef ref{QStringLiteral("a1"), 3};
    EXPECT_EQ(ref.url(QStringLiteral("index.html")).toString(), u"talvo-artifact://x6131/3/index.html");
    EXPECT_EQ(ref.url(QStringLiteral("my page.html")).toString(QUrl::FullyEncoded),
              u"talvo-artifact://x6131/3/my%20page.html");
    // An empty file name or an empty reference gives an invalid URL instead of one pointing at
    // nothing.
    EXPECT_FALSE(ref.url(QString()).isValid());
    EXPECT_FALSE(ArtifactRef{}.url(QStringLiteral("index.html")).isValid());

    // User, port, query and fragment don't affect the path, but the version must be spelled
    // exactly, so 03 and +3 are refused. Segments are checked after percent-decoding: a%2Fb.html
    // is accepted as a/b.html, while an encoded ".." is refused like a plain one.
    const struct
    {
        const char *url;
        std::optional<const char *> path;
    } cases[] = {
        {"talvo-artifact://x6131/3/index.html", "index.html"},
        {"talvo-artifact://x6131/3/pages/two.html", "pages/two.html"},
        {"talvo-artifact://x6131/3/my%20page.html", "my page.html"},
        {"talvo-artifact://x6131/3/index.html?x=1#top", "index.html"},
        {"talvo-artifact://user@x6131:99/3/index.html", "index.html"},
        {"TALVO-ARTIFACT://x6131/3/index.html", "index.html"}, // schemes are read lower-case
        {"talvo-artifact://x6131/4/index.html", std::nullopt},
        {"talvo-artifact://x6132/3/index.html", std::nullopt},
        {"talvo-artifact://a1/3/index.html", std::nullopt}, // the id itself, not its hex
        {"talvo-artifact://6131/3/index.html", std::nullopt}, // read as an address
        {"talvo-artifact://x/3/index.html", std::nullopt},
        {"talvo-artifact://x613/3/index.html", std::nullopt},
        {"talvo-artifact://x6131/3/", std::nullopt},
        {"talvo-artifact://x6131/3", std::nullopt},
        {"talvo-artifact://x6131/3/a//b.html", std::nullopt},
        {"talvo-artifact://x6131/03/index.html", std::nullopt},
        {"talvo-artifact://x6131/+3/index.html", std::nullopt},
        {"talvo-artifact://x6131/3/./index.html", std::nullopt},
        {"talvo-artifact://x6131/3/pages/../index.html", std::nullopt},
        {"talvo-artifact://x6131/3/a%2F..%2Fother.html", std::nullopt},
        {"talvo-artifact://x6131/3/%2E%2E/x.html", std::nullopt},
        {"talvo-artifact://x6131/3/a%2Fb.html", "a/b.html"},
        {"talvo-artifact://x6131/3/a%00.svg", std::nullopt}, // no file's name holds a NUL
        {"talvo-artifact://x6131/3/pages%00/a.svg", std::nullopt},
        {"https://x6131/3/index.html", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<QString> path = ref.path(QUrl(QString::fromUtf8(c.url)));
        EXPECT_EQ(path, c.path ? std::optional(QString::fromUtf8(*c.path)) : std::nullopt);
    }

    // Ids with capitals and other letters survive the web engine's lower-casing of hosts.
    for (const QString &id : {QStringLiteral("Art-42_X"), QStringLiteral("\u00e9t\u00e9"), QStringLiteral("A")}) {
        SCOPED_TRACE(id.toStdString());
        const ArtifactRef other{id, 12};
        const QUrl url = other.url(QStringLiteral("deck/Slide 1.html"));
        EXPECT_EQ(url.host(), url.host().toLower());
        // Upper-casing the whole URL and then restoring only the path shows that the case of
        // scheme and host carries no meaning, while the file's own case must come back unchanged.
        EXPECT_EQ(other.path(QUrl(url.toString().toUpper().replace(QStringLiteral("DECK/SLIDE 1.HTML"),
                                                                   QStringLiteral("deck/Slide 1.html")))),
                  QStringLiteral("deck/Slide 1.html"));
        EXPECT_EQ(ref.path(url), std::nullopt);
    }
}

TEST(LinkGate, SpendsOnePressWithinASecond)
{
    using namespace std::chrono_literals;
    const LinkGate::Clock::time_point pressed{100s};
    // The window includes its end, so 1000ms passes and 1200ms doesn't. A time before the press
    // fails, and a refused gate fails even at 0ms. The second call is at the same instant, so
    // where the first succeeded only its having spent the press can explain the refusal.
    const struct
    {
        std::chrono::milliseconds after;
        bool refused;
        bool first;
        bool second;
    } cases[] = {
        {500ms, false, true, false}, {1000ms, false, true, false}, {1200ms, false, false, false},
        {-1ms, false, false, false}, {0ms, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after.count());
        LinkGate gate;
        gate.refused = c.refused;
        gate.touch(pressed);
        EXPECT_EQ(gate.takeTouch(pressed + c.after), c.first);
        EXPECT_EQ(gate.takeTouch(pressed + c.after), c.second);
    }
    // A gate that was never touched has no press to spend.
    EXPECT_FALSE(LinkGate().takeTouch(pressed));
}

TEST(Canvas, BoundsHoldEveryFrame)
{
    const QList<CanvasFrame> frames = Artboards::frames(
        R"([{"file":"a.html","x":0,"y":0,"w":100,"h":100},{"file":"b.html","x":200,"y":50,"w":100,"h":100}])");
    // The second frame spans 200 to 300 across and 50 to 150 down, which sets the far corner at
    // 300 by 150.
    EXPECT_EQ(Artboards::bounds(frames), QRectF(0, 0, 300, 150));
    EXPECT_EQ(Artboards::bounds({}), QRectF());
    const QList<CanvasFrame> negative = Artboards::frames(R"([{"file":"a.html","x":-50,"y":-20,"w":10,"h":10}])");
    // The origin follows the frames and is not pulled back to 0.
    EXPECT_EQ(Artboards::bounds(negative), QRectF(-50, -20, 10, 10));
}

TEST(Canvas, ZoomStaysWithinWhatPagesCanDraw)
{
    // Fit: only the width counts, never above 1.
    EXPECT_EQ(Artboards::fit(500, 1000, 24), 1);
    // The margin is taken from both sides: 1000 - 2 * 24 = 952, and 952 / 1904 = 0.5.
    EXPECT_EQ(Artboards::fit(952 * 2, 1000, 24), 0.5);
    EXPECT_EQ(Artboards::fit(0, 49, 24), 1);
    // A view narrower than its margins (40 - 48 = -8) gives a result that is not positive, so
    // callers have to clamp it, as the -0.2 row below shows.
    EXPECT_LE(Artboards::fit(100, 40, 24), 0);

    // The chosen zoom replaces the fit, is multiplied by the pinch, and is then held between 0.25
    // and 3: 2 * 2 = 4 shows as 3, and 0.4 * 0.5 = 0.2 as 0.25. Percentages round halves up, so
    // 87.5 reads 88%.
    const struct
    {
        std::optional<double> chosen;
        double fit;
        double pinch;
        double shown;
        const char *percent;
    } cases[] = {
        {std::nullopt, 1, 1, 1, "100%"},
        {std::nullopt, 0.5, 1, 0.5, "50%"},
        {std::nullopt, -0.2, 1, 0.25, "25%"},
        {0.875, 0.5, 1, 0.875, "88%"},
        {2, 0.5, 2, 3, "300%"},
        {0.1, 1, 1, 0.25, "25%"},
        {std::nullopt, 0.4, 0.5, 0.25, "25%"},
        {1.125, 1, 1, 1.125, "113%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        const double shown = Artboards::shown(c.chosen, c.fit, c.pinch);
        EXPECT_DOUBLE_EQ(shown, c.shown);
        EXPECT_EQ(Artboards::percentText(shown), QString::fromLatin1(c.percent));
    }

    // Steps stop at the same 0.25 and 3 limits, and a step in from 1 is undone by a step out.
    EXPECT_EQ(Artboards::zoomedIn(2.5), 3);
    EXPECT_EQ(Artboards::zoomedIn(3), 3);
    EXPECT_EQ(Artboards::zoomedIn(1), 1.25);
    EXPECT_EQ(Artboards::zoomedOut(0.3), 0.25);
    EXPECT_EQ(Artboards::zoomedOut(1.25), 1);

    // A 4096-wide frame at three times its size would ask for a page 12,288 pixels wide.
    EXPECT_EQ(Artboards::shownSide(4096, 3, 1), 8192);
    // The limit of 8192 counts device pixels, so at a pixel ratio of 2 the side may be only 4096.
    // Sizes below the limit are just scaled: 100 * 0.5 = 50.
    EXPECT_EQ(Artboards::shownSide(4096, 3, 2), 4096);
    EXPECT_EQ(Artboards::shownSide(100, 0.5, 2), 50);
}

} // namespace
} // namespace talvo
