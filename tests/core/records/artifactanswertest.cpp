/*
 * Checks how a runner's answer for an artifact file becomes either a Reply with a type and a body,
 * or a Failure. ArtifactAnswer::from takes the status, the headers, the bytes and the file's name.
 * For HTML and XML documents it inserts a content policy ahead of anything that could run, and
 * other files pass unchanged. The tests give each input as the part before the policy and the part
 * after it, so they pin the exact place of the insertion. HTML in UTF-16 is converted, while XML
 * that isn't UTF-8 or whose root can't be found is refused.
 */
#include "core/records/artifacts/artifactanswer.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The expected page when the headers name neither a charset nor a policy: both meta elements go in
// at the split, and the bytes on either side stay as they were.
QByteArray withDefault(const QByteArray &before, const QByteArray &after)
{
    return before + "<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\""
        + ArtifactAnswer::defaultPolicy + "\">" + after;
}

// A Failure is recorded as a test failure and replaced by an empty Reply, since std::get would
// throw on the wrong alternative and end the test there.
ArtifactAnswer::Reply reply(std::variant<ArtifactAnswer::Reply, ArtifactAnswer::Failure> answer)
{
    EXPECT_TRUE(std::holds_alternative<ArtifactAnswer::Reply>(answer));
    return std::holds_alternative<ArtifactAnswer::Reply>(answer) ? std::get<ArtifactAnswer::Reply>(answer)
                                                                 : ArtifactAnswer::Reply{};
}

TEST(ArtifactAnswer, PolicyComesFirstButAfterTheDoctype)
{
    // An empty "before" means that the policy goes at the very start. It moves behind a doctype
    // only if nothing but a byte order mark, complete comments and white space comes first, and
    // the doctype itself is closed. In "<!--><script>..." the comment is already over at its first
    // ">", so the script is live and the policy has to precede it. A scan for "-->" alone would
    // skip past the script and put the policy too late.
    const struct
    {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"<!DOCTYPE html>", "<html><head><title>T</title>"},
        {"<!doctype html>", "\n<p>x"},
        {"\xEF\xBB\xBF<!DocType html>", "<p>x"},
        {"<!-- made by an agent -->\n <!doctype html>", "<p>x"},
        {"\xEF\xBB\xBF", "<html><p>no doctype"},
        {"", "<p>no doctype"},
        {"", "<!-- never closed <!doctype html>"},
        {"", "<!doctype html"},
        {"", ""},
        // Comments end where an HTML parser ends them, not only at "-->".
        {"<!----><!doctype html>", "<p>x"},
        {"<!-- <!-- nested --><!DOCTYPE html>", "<p>x"},
        {"", "<!--><script>x()</script>--><!doctype html>"},
        {"", "<!---><script>x()</script>--><!doctype html>"},
        {"", "<!-- a --!><script>x()</script><!-- --><!doctype html>"},
        {"", "<!---!><script>x()</script>"},
        // Bytes another encoding might read as something else: the policy goes first.
        {"", "<!-- caf\xC3\xA9 --><!doctype html>"},
        {"", "<!-- \x1B$B --><!doctype html>"},
        {"", "<!doctype html \x1B$B>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before.toStdString() + "|" + c.after.toStdString());
        // No Content-Type is given, so the type comes from the name index.html, and the reply's
        // type carries no charset.
        const auto answer = reply(ArtifactAnswer::from(200, {}, c.before + c.after, QStringLiteral("index.html")));
        EXPECT_EQ(answer.type, "text/html");
        EXPECT_EQ(answer.body, withDefault(c.before, c.after));
    }
}

// A page in UTF-16 would read the policy's ASCII as other characters: it is given in UTF-8.
TEST(ArtifactAnswer, AUtf16PageIsGivenInUtf8)
{
    const QString text = QStringLiteral("<script>x()</script>\u00e9");
    // Takes the string's memory as raw bytes; each UTF-16 unit is two bytes, hence the doubled
    // size.
    const QByteArray little(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // Writes the high byte of each unit first: the final U+00E9 becomes 00 E9.
    QByteArray big;
    for (const QChar c : text)
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    const QByteArray expected = "<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\""
        + ArtifactAnswer::defaultPolicy + "\">" + text.toUtf8();
    // The first two rows are recognised by their byte order mark, which wins even over a header
    // that says utf-8. The other two have no mark and rely on the header's charset, whose case and
    // quotes don't matter.
    const struct
    {
        const char *type;
        QByteArray body;
    } cases[] = {
        {"text/html", "\xFF\xFE" + little},
        {"text/html; charset=utf-8", "\xFE\xFF" + big},
        {"text/html; charset=UTF-16", little},
        {"text/html; charset=\"utf-16be\"", big},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const auto answer =
            reply(ArtifactAnswer::from(200, {{"Content-Type", c.type}}, c.body, QStringLiteral("index.html")));
        EXPECT_EQ(answer.type, "text/html; charset=utf-8");
        // The expected body starts with the meta element, so the byte order mark must be gone
        // after the conversion.
        EXPECT_EQ(answer.body, expected);
    }
}

// Scripts run in SVG, XHTML and any other XML document: each gets the policy as XML honours it.
TEST(ArtifactAnswer, XmlDocumentsGetThePolicyInsideTheirRoot)
{
    // The XML form differs from the HTML one: the head names the XHTML namespace and the meta
    // closes itself. Without the namespace, a meta inside an SVG or a plain XML root would not be
    // an HTML element, and its policy would have no effect.
    const QByteArray head = "<head xmlns=\"http://www.w3.org/1999/xhtml\"><meta http-equiv=\"Content-Security-Policy\" "
                            "content=\""
        + ArtifactAnswer::defaultPolicy + "\"/></head>";
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    // Each "before" ends with the root's start tag, so the policy becomes the root's first child,
    // ahead of any script. In the row with a doctype subset, the "<svg>" inside the entity's value
    // is not the root, and the ">" inside the comment doesn't end the doctype.
    const struct
    {
        const char *why;
        const char *path;
        QByteArray type; // empty: guessed from the path
        QByteArray before; // the policy goes between before and after
        QByteArray after;
        QByteArray replyType;
    } cases[] = {
        {"an SVG drawing", "a.svg", "image/svg+xml", svg, "<script>x()</script></svg>", "image/svg+xml; charset=utf-8"},
        {"typed by its name", "a.svg", "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n" + svg,
         "<script>x()</script></svg>", "image/svg+xml; charset=utf-8"},
        {"a doctype whose subset holds tags", "a.svg", "image/svg+xml",
         "\xEF\xBB\xBF<!DOCTYPE svg [<!ENTITY a \"<svg>\"><!-- > -->]>" + svg, "&a;</svg>",
         "image/svg+xml; charset=utf-8"},
        {"text outside ASCII before the policy", "a.svg", "image/svg+xml",
         "<!-- caf\xC3\xA9 --><svg xmlns=\"http://www.w3.org/2000/svg\" aria-label=\"\xF0\x9F\x98\x80\">", "</svg>",
         "image/svg+xml; charset=utf-8"},
        {"XHTML", "a.xhtml", "application/xhtml+xml; charset=utf-8", "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
         "<head><script>x()</script></head></html>", "application/xhtml+xml; charset=utf-8"},
        {"plain XML", "a.xml", "text/xml", "<doc>", "<x:script xmlns:x=\"http://www.w3.org/1999/xhtml\"/></doc>",
         "text/xml; charset=utf-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ArtifactAnswer::Headers headers;
        // Leaving the header out, rather than sending it empty, is what makes the name decide the
        // type.
        if (!c.type.isEmpty())
            headers.append({"Content-Type", c.type});
        const auto answer = reply(ArtifactAnswer::from(200, headers, c.before + c.after, QString::fromLatin1(c.path)));
        EXPECT_EQ(answer.type, c.replyType);
        // All the original bytes stay, including the byte order mark of the doctype row.
        EXPECT_EQ(answer.body, c.before + head + c.after);
    }

    // An empty root is opened to hold the policy.
    const auto empty = reply(ArtifactAnswer::from(200, {},
                                                  "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" "
                                                  "onload=\"x()\" />\n",
                                                  QStringLiteral("a.svg")));
    // The slash of "/>" is dropped and a matching end tag is added, prefix included. The space
    // before the slash and the newline after the root are kept.
    EXPECT_EQ(empty.body, "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" onload=\"x()\" >" + head + "</svg:svg>\n");

    // Where the root cannot be found, or the document is not in UTF-8, it is not shown.
    const QString utf16 = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>");
    // In order: a start tag that never ends, a comment with "--" inside, which XML forbids, a
    // declared encoding other than UTF-8, UTF-16 bytes, a doctype left open, and a leading NUL.
    // The last one passes its length of 67, because QByteArray would otherwise stop at the NUL and
    // hold nothing.
    for (const QByteArray &bad : {
             QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\""),
             QByteArray("<!-- a -- b --><svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
             QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
             "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2),
             QByteArray("<!DOCTYPE svg [<!ENTITY a \"x\">"),
             QByteArray("\0<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>", 67),
         }) {
        SCOPED_TRACE(bad.toStdString());
        const auto answer =
            ArtifactAnswer::from(200, {{"Content-Type", "image/svg+xml"}}, bad, QStringLiteral("a.svg"));
        ASSERT_TRUE(std::holds_alternative<ArtifactAnswer::Failure>(answer));
        EXPECT_EQ(std::get<ArtifactAnswer::Failure>(answer), ArtifactAnswer::Failure::failed);
    }
}

TEST(ArtifactAnswer, RunnersPolicyJoinsTheDefaultNeverReplacesIt)
{
    // Header names match in any case. The Content-Type outranks the name page.txt, so the page
    // still counts as HTML and gets its policies.
    const ArtifactAnswer::Headers headers{{"content-security-policy", "default-src *"},
                                          {"Content-Type", "text/html; charset=ISO-8859-1"},
                                          {"Access-Control-Allow-Origin", "*"},
                                          {"Set-Cookie", "a=b"}};
    const auto answer = reply(ArtifactAnswer::from(200, headers, "<p>\"x\"", QStringLiteral("page.txt")));
    EXPECT_EQ(answer.type, "text/html; charset=ISO-8859-1");
    const QByteArray page = answer.body;
    // The charset from the header is repeated in the meta element, in place of the utf-8 used when
    // none is given.
    EXPECT_TRUE(page.startsWith("<meta charset=\"ISO-8859-1\"><meta http-equiv=\"Content-Security-Policy\" "
                                "content=\"default-src 'self'"))
        << page.toStdString();
    // The runner's policy follows as a second meta element. Browsers enforce all the policies of a
    // page together, so "default-src *" can't loosen the default; merging the two into one policy
    // could.
    EXPECT_TRUE(page.endsWith("sandbox allow-scripts\"><meta http-equiv=\"Content-Security-Policy\" "
                              "content=\"default-src *\"><p>\"x\""))
        << page.toStdString();

    // A policy that tries to close the element stays inside its attribute.
    const auto sly = reply(ArtifactAnswer::from(201, {{"Content-Security-Policy", "x\"><script>alert(1)</script>"}},
                                                "<p>", QStringLiteral("a.html")));
    // The quote and the angle brackets are written as entities, so the text can't end the content
    // attribute and start an element. The status 201 shows that 200 isn't the only success.
    EXPECT_FALSE(sly.body.contains("<script>"));
    EXPECT_TRUE(sly.body.contains("x&quot;&gt;&lt;script&gt;"));
}

TEST(ArtifactAnswer, OtherFilesPassUnchangedAndFailuresAreSorted)
{
    const QByteArray png = "\x89PNG\r\n";
    EXPECT_EQ(reply(ArtifactAnswer::from(200, {}, png, QStringLiteral("img/a.png"))),
              (ArtifactAnswer::Reply{"image/png", png}));
    // The header wins over the name again, this time the other way: a.html sent as text/css is no
    // page and gets no policy.
    EXPECT_EQ(reply(ArtifactAnswer::from(200, {{"CONTENT-TYPE", "text/css"}}, "p{}", QStringLiteral("a.html"))),
              (ArtifactAnswer::Reply{"text/css", "p{}"}));
    // An empty drawing has nothing to hold in.
    EXPECT_EQ(reply(ArtifactAnswer::from(204, {}, {}, QStringLiteral("chart.svg"))).body, QByteArray());
    // A name holding a NUL is typed by nothing of its name, and the answer passes as bytes.
    EXPECT_EQ(reply(ArtifactAnswer::from(200, {}, "<svg/>", QStringLiteral("a\0.svg"))),
              (ArtifactAnswer::Reply{"application/octet-stream", "<svg/>"}));

    // Only 404 counts as not found. A redirect, a refusal, a server error and a missing status all
    // count as failed, and the body is ignored although it would be a valid page.
    const struct
    {
        std::optional<int> status;
        ArtifactAnswer::Failure failure;
    } failures[] = {
        {404, ArtifactAnswer::Failure::notFound},        {500, ArtifactAnswer::Failure::failed},
        {302, ArtifactAnswer::Failure::failed},          {403, ArtifactAnswer::Failure::failed},
        {std::nullopt, ArtifactAnswer::Failure::failed},
    };
    for (const auto &c : failures) {
        const auto answer = ArtifactAnswer::from(c.status, {}, "<p>gone", QStringLiteral("index.html"));
        // A missing status is printed as 0, so its row can be told from the others in the output.
        ASSERT_TRUE(std::holds_alternative<ArtifactAnswer::Failure>(answer)) << c.status.value_or(0);
        EXPECT_EQ(std::get<ArtifactAnswer::Failure>(answer), c.failure);
    }
}

} // namespace
} // namespace talvo
