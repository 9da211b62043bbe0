// The artifact viewer against the loopback runner, offscreen: what each kind shows, the
// versions, the link question and Escape.
#include "artifactfixture.h"
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/design/textblock.h"
#include "ui/pages/artifacts/artboard.h"
#include "ui/pages/artifacts/artifactimage.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactviewer.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/pages/artifacts/markdownpage.h"
#include "ui/pages/artifacts/web/artifactwebview.h"
#include "ui/pages/artifacts/web/pdfpage.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Builds the runner's JSON for artifact a1 by joining strings. The kind and title go between
// quotes unescaped, while files goes in as raw JSON, so a caller passes a whole array such as
// ["notes.md"] or []. The versions are listed as 1, 3, 2 on purpose for the tests: a menu that
// reads 3, 2, 1 must then have been sorted and cannot just repeat or reverse the listing.
QByteArray record(const char *kind, const char *files, const char *title = "Launch plan")
{
    return QByteArray(R"({"id":"a1","title":")") + title + R"(","kind":")" + kind
        + R"(","job":"j1","versions":[{"version":1,"files":["old.md"]},{"version":3,"files":)" + files
        + R"(},{"version":2,"files":["two.md"]}]})";
}

// Encodes a real PNG in memory, so the image views decode it as they would a served file. The
// rectangle is clipped to the image: at 48 by 32 it starts below the last row and nothing of it is
// painted, which doesn't matter to tests that look only at sizes.
QByteArray pngBytes(QSize size = {320, 200})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(40, 40, 120, 80, QColor(240, 180, 60));
    // Painting ends before the image is encoded, so that no painter is still active on it when it
    // is read.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QByteArray pdfBytes()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block decides when the PDF is complete. The painter is declared after the
        // writer, so it is destroyed first and ends the document, then the writer goes, and only
        // after that is the buffer read. Returning the data from inside the block would give an
        // unfinished file.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        // The rectangle is in the writer's device units. At its default 1200 dots an inch, 24
        // points come to 24 / 72 * 1200 = 400 units, so a line of text fits in the height of 1000.
        painter.drawText(QRect(0, 0, 4000, 1000), Qt::AlignLeft, QStringLiteral("Quarterly report"));
        writer.newPage();
        painter.drawText(QRect(0, 0, 4000, 1000), Qt::AlignLeft, QStringLiteral("Page two"));
    }
    return buffer.data();
}

// Holds a fake runner and the viewer that reads from it. The order of the two members matters: the
// viewer keeps a pointer to fake.files, and being declared last it is destroyed first, while the
// files are still there.
struct Viewer
{
    test::ArtifactRunner fake;
    std::unique_ptr<ArtifactViewer> viewer;

    // Without an artifact the viewer has only the id and version, and gets the record from the
    // runner, so a test registers its answers before calling this. It returns once loading has
    // ended, in content or in a problem.
    void open(std::optional<RunnerArtifact> artifact = std::nullopt, qint64 version = 3)
    {
        viewer = std::make_unique<ArtifactViewer>(ArtifactRef{QStringLiteral("a1"), version}, std::move(artifact),
                                                  &fake.files, QStringLiteral("Claude Code"), artifactWeb());
        viewer->resize(900, 640);
        viewer->show();
        // A widget holds the keyboard focus only in the active window, and the focus and key tests
        // depend on that.
        QApplication::setActiveWindow(viewer.get());
        loaded();
    }
    // Waits for a loaded signal sent after the connection is made; an earlier one would be missed,
    // so call this before the event loop has had a chance to run the load. A timeout returns only
    // from this helper and the test carries on, which is why tests still check content() before
    // using it.
    void loaded()
    {
        bool done = false;
        QObject::connect(viewer.get(), &ArtifactViewer::loaded, viewer.get(), [&done] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }
};

// An image shows at its own size, centred; only one larger than its room is scaled down.
TEST(ArtifactImage, ShowsAtItsSizeAndFitsOnlyWhenLarger)
{
    const struct
    {
        QSize image;
        // Where the image lands in a view of 400 by 300. 48 by 32 keeps its size at x = (400 - 48)
        // / 2 = 176 and y = (300 - 32) / 2 = 134. 1600 by 1000 is scaled by 400 / 1600 to 400 by
        // 250, leaving 25 above. 200 by 900 is scaled by 300 / 900 to a width of 66.67, at x =
        // 166.67.
        QRectF shown;
        // The height asked for at a width of 400 depends on the width alone: 200 by 900 is
        // narrower than 400, so it asks for its full 900 although the 300 high view above scales
        // it down.
        int heightAt400;
    } cases[] = {
        {{48, 32}, QRectF(176, 134, 48, 32), 32},
        {{400, 300}, QRectF(0, 0, 400, 300), 300},
        {{1600, 1000}, QRectF(0, 25, 400, 250), 250},
        {{200, 900}, QRectF(166.6667, 0, 66.6667, 300), 900},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image.width());
        ArtifactImage view(pngBytes(c.image));
        ASSERT_TRUE(view.shows());
        view.resize(400, 300);
        const QRectF shown = view.imageRect();
        // The tolerance is for thirds such as 66.6667, which the table can only give rounded.
        EXPECT_NEAR(shown.x(), c.shown.x(), 0.01);
        EXPECT_NEAR(shown.y(), c.shown.y(), 0.01);
        EXPECT_NEAR(shown.width(), c.shown.width(), 0.01);
        EXPECT_NEAR(shown.height(), c.shown.height(), 0.01);
        EXPECT_EQ(view.heightForWidth(400), c.heightAt400);
    }
}

TEST(ArtifactViewer, EachKindPicksItsView)
{
    const struct
    {
        const char *kind;
        // The files array as raw JSON for record(). The canvas row lists none, since its frames
        // come from canvas.json, and the html row names style.css before index.html, so the page
        // isn't simply the first file.
        const char *files;
        const char *screen;
        // Tells whether the content is the right view. Markdown and image pages are looked for
        // among the content's children, while the PDF, canvas and web views are the content widget
        // itself.
        std::function<bool(QWidget *)> is;
    } cases[] = {
        {"markdown", R"(["notes.md"])", "artifact-viewer-markdown",
         [](QWidget *content) { return content->findChild<MarkdownPage *>() != nullptr; }},
        {"image", R"(["chart.png"])", "artifact-viewer-image",
         [](QWidget *content) {
             auto *image = content->findChild<ArtifactImage *>();
             return image && image->shows();
         }},
        {"pdf", R"(["report.pdf"])", "artifact-viewer-pdf",
         [](QWidget *content) {
             auto *pdf = qobject_cast<PdfPage *>(content);
             // The page count is awaited rather than read once, since the document may still be
             // loading; 2 is the number of pages pdfBytes() writes.
             return pdf && test::waitUntil([pdf] { return pdf->pageCount() == 2; });
         }},
        {"canvas", "[]", "artifact-viewer-canvas",
         [](QWidget *content) { return qobject_cast<Artboard *>(content) != nullptr; }},
        {"html", R"(["style.css","index.html"])", "artifact-viewer-page",
         [](QWidget *content) { return qobject_cast<ArtifactWebView *>(content) != nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        Viewer v;
        // Every answer is registered for every kind, and the record's kind and files decide which
        // of them the viewer asks for. Each round has its own runner and viewer, so nothing
        // carries over.
        v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, record(c.kind, c.files)));
        // The lines end in CRLF and include a fenced block, so the saved screen also shows how
        // such a document is laid out.
        v.fake.serve("a1", 3, "notes.md",
                     test::FakeAnswer(200,
                                      "# Launch plan\r\n\r\nWe ship on **Monday**.\r\nThen we rest.\r\n\r\n"
                                      "```\r\nmake release\r\n```\r\n## Risks\r\nNone known."));
        v.fake.serve("a1", 3, "chart.png", test::FakeAnswer(200, pngBytes()).header("Content-Type", "image/png"));
        v.fake.serve("a1", 3, "report.pdf", test::FakeAnswer(200, pdfBytes()));
        v.fake.serve("a1", 3, "canvas.json",
                     test::FakeAnswer(200, R"([{"title":"Home","file":"home.html","x":0,"y":0,"w":360,"h":240},
                         {"file":"pricing.html","x":400,"y":40,"w":360,"h":240,"picked":true}])"));
        // The element type turns each literal into a QByteArray, which is what lets the page name
        // be joined into the HTML below.
        for (const QByteArray page : {"home.html", "pricing.html"})
            v.fake.serve("a1", 3, page,
                         test::ArtifactRunner::html("<body style='background:#f4f1ea;font:20px sans-serif'>"
                                                    "<h1>Hello from "
                                                    + page + "</h1></body>"));
        // A page that sets no colours reads as a browser shows it: black on its own white.
        v.fake.serve("a1", 3, "index.html",
                     test::ArtifactRunner::html("<h1>Hello from index.html</h1><p>No colours "
                                                "set: black text on white.</p>"));
        v.open();
        ASSERT_NE(v.viewer->content(), nullptr) << v.viewer->problem().toStdString();
        EXPECT_TRUE(c.is(v.viewer->content()));
        EXPECT_EQ(v.viewer->title(), u"Launch plan");
        // Web content is painted some time after the load is reported, so the html and canvas
        // kinds get longer before the screen is saved. Comparing with a string_view compares the
        // text; two char pointers would compare addresses.
        test::spinFor(c.kind == std::string_view("html") || c.kind == std::string_view("canvas") ? 1500ms : 200ms);
        test::saveScreen(v.viewer.get(), QString::fromLatin1(c.screen));
    }
}

TEST(ArtifactViewer, ProblemsShowInPlaceOfTheContent)
{
    const struct
    {
        const char *name;
        // With no record nothing is registered for the artifact itself, and the viewer is expected
        // to say that it is gone.
        std::optional<QByteArray> record;
        // An empty name means that no file is served, and the answer in that row is then unused.
        // The rows for an empty file list and for a climbing name are settled from the record
        // alone.
        const char *file;
        test::FakeAnswer answer;
        const char *problem;
    } cases[] = {
        {"gone", std::nullopt, "", test::FakeAnswer(404), "Talvo doesn't keep this artifact any more."},
        {"no files", record("markdown", "[]"), "", test::FakeAnswer(404), "This version has no files."},
        {"canvas 500", record("canvas", "[]"), "canvas.json", test::FakeAnswer(500, "boom"),
         "The runner answered 500 for canvas.json."},
        {"no frames", record("canvas", "[]"), "canvas.json", test::FakeAnswer(200, "[7]"),
         "The canvas has no frames to show."},
        {"climbing name", record("markdown", R"(["../secret.md"])"), "", test::FakeAnswer(404),
         "The artifact names a file outside its own folder, which Talvo doesn't open."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Viewer v;
        if (c.record)
            v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, *c.record));
        if (*c.file)
            v.fake.serve("a1", 3, c.file, c.answer);
        v.open();
        // A problem and content exclude each other: each row expects its exact sentence and a null
        // content().
        EXPECT_EQ(v.viewer->problem().toStdString(), c.problem);
        EXPECT_EQ(v.viewer->content(), nullptr);
    }
}

TEST(ArtifactViewer, VersionsNewestFirstAndTheLatestLoadWins)
{
    Viewer v;
    v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, record("markdown", R"(["notes.md"])")));
    // Version 3's file comes late: picking version 2 meanwhile must not be overwritten by it.
    bool released = false;
    // The answer is held until released turns true, so version 3 is sure to be still loading when
    // version 2 is picked.
    v.fake.serve("a1", 3, "notes.md", test::FakeAnswer(200, "# Three").delayUntil([&released] { return released; }));
    v.fake.serve("a1", 2, "two.md", test::FakeAnswer(200, "# Two"));
    // Built here and not through open(), which waits for loaded and would time out while version
    // 3's file is held back.
    v.viewer = std::make_unique<ArtifactViewer>(ArtifactRef{QStringLiteral("a1"), 3}, std::nullopt, &v.fake.files,
                                                std::nullopt, artifactWeb());
    // The version button is enabled once the record has named the versions, which happens while
    // the file is still outstanding.
    ASSERT_TRUE(test::waitUntil([&] { return v.viewer->versionButton()->isEnabled(); }));
    QMenu *menu = v.viewer->versionButton()->menu();
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->text());
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Version 3"), QStringLiteral("Version 2"), QStringLiteral("Version 1")}));
    EXPECT_EQ(v.viewer->versionButton()->text(), u"v3");
    EXPECT_EQ(v.viewer->versionButton()->accessibleName(), u"Version 3");
    // The menu runs 3, 2, 1, so index 1 is version 2.
    menu->actions().at(1)->trigger();
    v.loaded();
    // Version 3's answer comes only now, and the viewer has read or dropped it before the check.
    released = true;
    const auto &requests = v.fake.runner.requests();
    // Finds the held request by its path, since its place among the recorded ones depends on when
    // each arrived. The index is what isClientGone() needs.
    const auto late = std::find_if(requests.cbegin(), requests.cend(), [](const test::RecordedRequest &request) {
        return request.target == "/v1/artifacts/a1/3/notes.md";
    });
    ASSERT_NE(late, requests.cend());
    const qsizetype lateIndex = late - requests.cbegin();
    // Once that connection is gone, the late answer has been read or dropped, and the turn of the
    // event loop below runs whatever it queued. Checking earlier could pass merely because the
    // answer had not come yet.
    ASSERT_TRUE(test::waitUntil([&] { return v.fake.runner.isClientGone(lateIndex); }));
    test::spinFor(0ms);
    EXPECT_EQ(v.viewer->version(), 2);
    EXPECT_EQ(v.viewer->versionButton()->text(), u"v2");
    ASSERT_NE(v.viewer->content(), nullptr);
    auto *page = v.viewer->content()->findChild<MarkdownPage *>();
    ASSERT_NE(page, nullptr);
    // The heading tells the two documents apart: "Two" is version 2's file, and "Three" here would
    // mean the late answer had replaced it.
    EXPECT_EQ(page->findChild<QLabel *>()->text(), u"Two");
}

TEST(ArtifactViewer, TabReachesTheControlsInOrder)
{
    Viewer v;
    v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, record("canvas", "[]")));
    v.fake.serve("a1", 3, "canvas.json",
                 test::FakeAnswer(200, R"([{"title":"Home","file":"home.html","x":0,"y":0,"w":360,"h":240}])"));
    v.fake.serve("a1", 3, "home.html", test::ArtifactRunner::html("<p>home"));
    v.open();
    ASSERT_NE(qobject_cast<Artboard *>(v.viewer->content()), nullptr) << v.viewer->problem().toStdString();
    QStringList names;
    QWidget *at = v.viewer.get();
    // Walks the focus chain from the viewer until it comes round to it again, keeping the names of
    // the widgets Tab would stop at. In a do loop, continue jumps to the condition, so skipping a
    // widget, even the viewer itself, still ends the walk properly.
    do {
        at = at->nextInFocusChain();
        if (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisibleTo(v.viewer.get()) || !at->isEnabled())
            continue;
        if (QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(at))
            names.append(spoken->text(QAccessible::Name));
    } while (at != v.viewer.get());
    const QStringList wanted{QStringLiteral("Close"), QStringLiteral("Version 3"), QStringLiteral("Zoom out"),
                             QStringLiteral("Zoom in"), QStringLiteral("Fit")};
    // Checks an order and not a full list: other names may stand between the wanted ones. Each
    // search starts after the last match, so a match at 2 makes the next start at 3. A missing
    // name gives -1, max() leaves the start where it was, and the remaining names are still
    // checked.
    qsizetype from = 0;
    for (const QString &name : wanted) {
        const qsizetype found = names.indexOf(name, from);
        EXPECT_GE(found, 0) << name.toStdString() << " in " << names.join(u", ").toStdString();
        from = std::max(from, found + 1);
    }
}

TEST(ArtifactViewer, EscapeClosesItWhileThePageHasTheFocus)
{
    Viewer v;
    v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, record("html", R"(["index.html"])")));
    v.fake.serve("a1", 3, "index.html", test::ArtifactRunner::html("<input autofocus><p>page"));
    v.open();
    auto *view = qobject_cast<ArtifactWebView *>(v.viewer->content());
    ASSERT_NE(view, nullptr);
    // A web view passes its focus to an inner widget, which may not exist yet when the page has
    // loaded. Keys have to be sent to that widget to take the same path as a user's.
    ASSERT_TRUE(test::waitUntil([&] { return view->focusProxy() != nullptr; }));
    view->focusProxy()->setFocus();
    // Gives the page time to take the focus before the key arrives.
    test::spinFor(300ms);
    QTest::keyClick(view->focusProxy(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !v.viewer->isVisible(); }));
    EXPECT_EQ(v.viewer->result(), QDialog::Rejected);
}

TEST(ArtifactViewer, AfterCancelNoLinkAsksAgain)
{
    Viewer v;
    v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, record("markdown", R"(["notes.md"])")));
    v.fake.serve("a1", 3, "notes.md", test::FakeAnswer(200, "text"));
    v.open();
    QList<QUrl> opened;
    // Replaces the real opening of a browser with a list, so the test can tell what would have
    // been opened.
    v.viewer->setOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });

    // A mail link is dropped without a question, and without counting as a refusal: the web link
    // after it is still asked about.
    v.viewer->ask(QUrl(QStringLiteral("mailto:someone@example.com")));
    EXPECT_EQ(v.viewer->question(), nullptr);

    v.viewer->ask(QUrl(QStringLiteral("https://example.com/a")));
    QMessageBox *question = v.viewer->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), u"Open example.com in your browser?");
    // Cancel is the default, so pressing Return by habit opens nothing. The cast gives both
    // pointers the same type for the comparison.
    EXPECT_EQ(static_cast<QAbstractButton *>(question->defaultButton()), question->button(QMessageBox::Cancel));
    question->button(QMessageBox::Cancel)->click();
    // The refusal is kept in the gate and not in the message box, so it outlasts the box and
    // covers the different address asked about next.
    EXPECT_TRUE(test::waitUntil([&] { return v.viewer->links()->gate().refused; }));

    v.viewer->ask(QUrl(QStringLiteral("https://example.com/b")));
    EXPECT_EQ(v.viewer->question(), nullptr);
    // Tries the refusal a second way, as a click reported to links() instead of a direct call to
    // ask().
    v.viewer->links()->touch();
    v.viewer->links()->linkClicked(QUrl(QStringLiteral("https://example.com/c")));
    // A click is asked about from a zero-delay timer; one queued after it fires later.
    test::spinFor(0ms);
    EXPECT_EQ(v.viewer->question(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

// A markdown document's web link is asked about, then opened in the browser; a link of any
// other kind opens nothing and asks nothing.
TEST(ArtifactViewer, AMarkdownLinkToTheWebIsAskedAboutAndNoOtherOpens)
{
    Viewer v;
    v.fake.runner.on("GET", "/v1/artifacts/a1", test::FakeAnswer::json(200, record("markdown", R"(["notes.md"])")));
    v.fake.serve(
        "a1", 3, "notes.md",
        test::FakeAnswer(200, "Read [the plan](https://example.com/plan) or [write to us](mailto:a@example.com)."));
    v.open();
    QList<QUrl> opened;
    v.viewer->setOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    ASSERT_NE(v.viewer->content(), nullptr);
    // Clicks on the first text block that holds the words, and returns false if none does, so a
    // changed document fails the test rather than clicking nothing. The cursor is put one
    // character into the match to land inside the link and not on its edge. cursorRect() is in
    // viewport coordinates, hence the click goes to the viewport.
    const auto click = [&](const QString &words) {
        for (TextBlock *block : v.viewer->content()->findChildren<TextBlock *>()) {
            const QTextCursor found = block->document()->find(words);
            if (found.isNull())
                continue;
            QTextCursor inside(block->document());
            inside.setPosition(found.selectionStart() + 1);
            QTest::mouseClick(block->viewport(), Qt::LeftButton, {}, block->cursorRect(inside).center());
            return true;
        }
        return false;
    };

    // The mail link goes first, while no question is open, so a null question() afterwards says
    // something about this click.
    ASSERT_TRUE(click(QStringLiteral("write to us")));
    EXPECT_EQ(v.viewer->question(), nullptr);
    ASSERT_TRUE(click(QStringLiteral("the plan")));
    QMessageBox *question = v.viewer->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), u"Open example.com in your browser?");
    // The button to open is found by its role, so the test doesn't depend on its wording.
    for (QAbstractButton *button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::AcceptRole)
            button->click();
    }
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    test::spinFor(0ms); // a second opening, queued, would have come by now
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/plan"))});
}

} // namespace
} // namespace talvo
