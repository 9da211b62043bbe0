/*
 * Drives artifact cards and the canvas board as widgets, with real input events, and reads back
 * their text, their state and how many live previews they hold. The card's opener and preview
 * maker are static hooks shared by the whole process, so a test puts its own in before it shows
 * cards and they are cleared again when its helper goes. Previews are plain labels where only
 * their number matters, and real web views fed by a loopback runner where the picture or the
 * page's layout matters. Previews and page loads arrive through the event loop, so those tests
 * wait for a state before they check it, while the board's live views are checked at once after a
 * change.
 */
#include "artifactfixture.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/screens.h"
#include "ui/design/artifactcard.h"
#include "ui/design/palette.h"
#include "ui/pages/artifacts/artboard.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/shell/artifactopening.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// The record's id is "a1" whatever card it goes to: the card takes its own id and version from the
// ref passed beside it. The job decides the maker's name when no agent is given: "made by a task"
// with one, "made by Talvo" without.
RunnerArtifact artifact(const char *kind, const char *title, bool job)
{
    RunnerArtifact record;
    record.id = QStringLiteral("a1");
    record.kind = QString::fromUtf8(kind);
    record.title = QString::fromUtf8(title);
    if (job)
        record.job = QStringLiteral("j1");
    return record;
}

// Cards open through the shell's opener; a plain widget stands in for each page preview.
struct Openers
{
    // Refs in the order the opener received them, one entry per opening.
    QList<ArtifactRef> opened;
    Openers()
    {
        // The lambda keeps a pointer to this object, so the hook must not outlive it; the
        // destructor takes it out.
        ArtifactCard::setOpener([this](const ArtifactCard &card) { opened.append(card.ref()); });
        ArtifactCard::setPreviewMaker([](const ArtifactRef &, QWidget *parent) {
            auto *preview = new QLabel(QStringLiteral("preview"), parent);
            preview->setAutoFillBackground(true);
            QPalette colours = preview->palette();
            colours.setColor(QPalette::Window, QColor(244, 241, 234));
            preview->setPalette(colours);
            preview->setAlignment(Qt::AlignCenter);
            return preview;
        });
    }
    ~Openers()
    {
        // Clears the preview maker too, even when a test has put its own in: that one may hold
        // references to the test's locals.
        ArtifactCard::setOpener({});
        ArtifactCard::setPreviewMaker({});
    }
};

TEST(ArtifactCard, SaysWhatItIsAndOpensWhenItCan)
{
    Openers openers;
    // A card without a record falls back to "Artifact" and shows the version alone. A gone one is
    // disabled and titled "No longer kept", yet its spoken name keeps the record's title, as in
    // "Open Site, Page". An empty title shows as "Untitled" but is spoken as it is, hence "Open ,
    // Page". The unlisted kind "slides" gets the "doc" symbol and its own name with a capital.
    // Only a page that is still kept wants a preview.
    const struct
    {
        std::optional<RunnerArtifact> record;
        bool gone;
        std::optional<QString> agent;
        const char *symbol;
        const char *title;
        const char *caption;
        const char *spoken;
        bool enabled;
        bool preview;
    } cases[] = {
        {std::nullopt, false, std::nullopt, "doc", "Artifact", "v3", "Open artifact, ", true, false},
        {std::nullopt, true, std::nullopt, "doc", "No longer kept", "v3", "Open artifact, ", false, false},
        {artifact("canvas", "Board", true), false, QStringLiteral("Codex"), "square.grid.2x2", "Board",
         "Canvas \u00b7 v3 \u00b7 made by Codex", "Open Board, Canvas", true, false},
        {artifact("html", "", false), false, std::nullopt, "globe", "Untitled", "Page \u00b7 v3 \u00b7 made by Talvo",
         "Open , Page", true, true},
        {artifact("html", "Site", true), true, std::nullopt, "globe", "No longer kept",
         "Page \u00b7 v3 \u00b7 made by a task", "Open Site, Page", false, false},
        {artifact("slides", "Deck", true), false, std::nullopt, "doc", "Deck", "Slides \u00b7 v3 \u00b7 made by a task",
         "Open Deck, Slides", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        ArtifactCard card({QStringLiteral("a1"), 3}, c.record, c.gone, c.agent);
        EXPECT_EQ(card.symbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(card.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(card.spokenName(), QString::fromUtf8(c.spoken));
        EXPECT_EQ(card.isEnabled(), c.enabled);
        EXPECT_EQ(card.wantsPreview(), c.preview);
        // The row alone stays within the preview's height, so a taller hint means that room for a
        // preview was added.
        EXPECT_EQ(card.sizeHint().height() > ArtifactCard::previewHeight, c.preview);
    }

    ArtifactCard card({QStringLiteral("a1"), 3}, artifact("pdf", "Report", true), false, std::nullopt);
    // Takes the size the card asks for, as there is no layout here to give it one; the mouse click
    // below lands in its centre.
    card.resize(300, card.sizeHint().height());
    card.show();
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Return);
    QTest::keyClick(&card, Qt::Key_Space);
    QTest::mouseClick(&card, Qt::LeftButton);
    // Return, Space and the click open the card once each.
    EXPECT_EQ(openers.opened.size(), 3);
    // Without an opener (no runner) no card opens.
    ArtifactCard::setOpener({});
    EXPECT_FALSE(card.isEnabled());
}

TEST(ArtifactCard, AtMostFourLivePreviewsOnlyInView)
{
    Openers openers;
    QScrollArea area;
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    QList<ArtifactCard *> cards;
    for (int i = 0; i < 12; ++i) {
        // Twelve different refs share one record id, so the previews are told apart by ref and not
        // by record.
        cards.append(
            new ArtifactCard({QStringLiteral("a%1").arg(i), 1}, artifact("html", "Page", false), false, std::nullopt));
        column->addWidget(cards.last());
    }
    area.setWidget(list);
    area.setWidgetResizable(true);
    area.resize(400, 1400);
    area.show();
    // Waits for the limit to be reached, so that the check after the repaint can show it being
    // exceeded.
    ASSERT_TRUE(test::waitUntil([] { return ArtifactCard::livePreviews() == 4; }));
    // Each card in view without a preview asks for one as it paints: paint them all again and
    // let the balance that queues run.
    list->repaint();
    test::spinFor(0ms);
    EXPECT_EQ(ArtifactCard::livePreviews(), 4);
    EXPECT_TRUE(cards[0]->hasLivePreview());

    // Four cards already hold the four previews, so the last card can get one only if a card that
    // left the view gives its own up.
    area.resize(400, 300);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return cards.last()->hasLivePreview(); }));
    EXPECT_FALSE(cards[0]->hasLivePreview());
    EXPECT_LE(ArtifactCard::livePreviews(), 4);
}

TEST(ArtifactCard, Screens)
{
    Openers openers;
    // The page's preview is a real web view of the page, without scripts.
    test::ArtifactRunner fake;
    // Version 2 here matches the ref of the page's card below; another version would be another
    // address on the runner.
    fake.serve("a1", 2, "index.html",
               test::ArtifactRunner::html("<body style='margin:0;padding:18px;background:#f4f1ea;font:15px sans-serif'>"
                                          "<h2 style='margin:0 0 6px'>Pricing</h2><p>Free, Team and Business plans, "
                                          "billed monthly.</p></body>"));
    ArtifactLinkGate links;
    // Replaces the plain maker from Openers. It refers to the runner and the gate, both declared
    // before the window, so the window and its cards are destroyed first.
    ArtifactCard::setPreviewMaker([&](const ArtifactRef &ref, QWidget *parent) {
        return artifactWeb()->makePage({ref, QStringLiteral("index.html"), &fake.files, &links, false, 1.0}, parent);
    });
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, Palette::window);
    window.setPalette(colours);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *page =
        new ArtifactCard({QStringLiteral("a1"), 2}, artifact("html", "Pricing page", false), false, std::nullopt);
    column->addWidget(page);
    auto *canvas = new ArtifactCard({QStringLiteral("a2"), 1}, artifact("canvas", "Onboarding flow", true), false,
                                    QStringLiteral("Codex"));
    column->addWidget(canvas);
    auto *gone = new ArtifactCard({QStringLiteral("a3"), 3}, std::nullopt, true, std::nullopt);
    column->addWidget(gone);
    window.resize(420, 330);
    window.show();
    // A hit shows only that the page was asked for; the pause after it leaves time for it to load
    // and paint before the picture is saved.
    ASSERT_TRUE(test::waitUntil([&] { return fake.hits("/v1/artifacts/a1/2/index.html") > 0; }));
    test::spinFor(1500ms);
    test::saveScreen(&window, QStringLiteral("artifact-cards"));
    // Only the page has a live preview above its row; the kept-no-longer card still says which version.
    EXPECT_TRUE(page->hasLivePreview());
    EXPECT_FALSE(canvas->hasLivePreview());
    EXPECT_GT(page->height(), canvas->height());
    EXPECT_TRUE(gone->isGone());
    // The canvas caption is read from the card, while the gone card has no record and so shows a
    // bare "v3".
    EXPECT_TRUE(test::shows(&window,
                            {QStringLiteral("Pricing page"), QStringLiteral("Onboarding flow"), canvas->caption(),
                             QStringLiteral("No longer kept"), QStringLiteral("v3")}));
}

// The application's own preview of a page taller than the card: the preview takes no input, so
// the page draws no scroll bar that nobody could move; the page keeps its whole width.
TEST(ArtifactCard, APreviewOfATallPageDrawsNoScrollBar)
{
    test::ArtifactRunner fake;
    fake.serve("a1", 2, "index.html",
               test::ArtifactRunner::html("<body style='margin:0;background:#f4f1ea'><div style='height:2400px'>"
                                          "<h2>Pricing</h2></div></body>"));
    test::FeedViewFixture feed;
    // No Openers here: a maker of the test's own would replace the preview that is to be measured.
    ArtifactOpening opening(fake.source, feed.store);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *card =
        new ArtifactCard({QStringLiteral("a1"), 2}, artifact("html", "Pricing page", false), false, std::nullopt);
    column->addWidget(card);
    // Far lower than the page's 2400 pixels, so the page has to overflow its preview.
    window.resize(420, 260);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return card->hasLivePreview(); }));
    auto *preview = card->findChild<QWebEngineView *>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return fake.hits("/v1/artifacts/a1/2/index.html") > 0; }));
    // The sizes mean something only once the page has been laid out, so the load must be over and
    // not just asked for.
    ASSERT_TRUE(test::waitUntil([&] { return !preview->page()->isLoading(); }));

    // The page's room beside a scroll bar, and how far it reaches below the preview.
    std::optional<QVariantList> measured;
    // The inner width counts a scroll bar and the client width does not, so their difference is
    // the bar's width. The application's script world is apart from the page's own and still runs
    // where the page's scripts are off.
    preview->page()->runJavaScript(QStringLiteral("[window.innerWidth - document.documentElement.clientWidth, "
                                                  "document.documentElement.scrollHeight - window.innerHeight]"),
                                   QWebEngineScript::ApplicationWorld,
                                   [&](const QVariant &result) { measured = result.toList(); });
    ASSERT_TRUE(test::waitUntil([&] { return measured.has_value(); }));
    ASSERT_EQ(measured->size(), 2);
    // Guards the next check: a page that fits has no scroll bar in any case.
    EXPECT_GT(measured->at(1).toInt(), 0) << "the page fits its preview: nothing to scroll";
    EXPECT_EQ(measured->at(0).toInt(), 0) << "a scroll bar takes the page's right edge";
}

// Stands in for the web module: a plain widget per page.
class PlainWeb : public ArtifactWeb
{
public:
    QWidget *makePage(const Page &, QWidget *parent) override { return new QWidget(parent); }
    // Notes the zoom for whichever page it is given, so the last entry is the newest zoom that
    // reached a page.
    void setZoom(QWidget *, double zoom) override { zooms.append(zoom); }
    QWidget *makePdf(const QByteArray &, QWidget *parent) override { return new QWidget(parent); }
    QList<double> zooms;
};

TEST(Artboard, LiveViewsOnlyForFramesInViewAndZoomWithinRange)
{
    QList<CanvasFrame> frames;
    // Six columns and four rows, 420 by 320 apart. Frame 23 sits at 2100, 960, so the board spans
    // 2100 + 400 = 2500 by 960 + 300 = 1260.
    for (int i = 0; i < 24; ++i)
        frames.append({std::nullopt, QStringLiteral("f%1.html").arg(i), double(i % 6) * 420, double(i / 6) * 320, 400,
                       300, std::nullopt});
    PlainWeb web;
    Artboard board({QStringLiteral("c1"), 1}, frames, nullptr, nullptr, &web);
    board.resize(900, 600);
    EXPECT_EQ(board.liveViews(), 0) << "a page made unseen, at a made-up size, would stay blank";
    board.show();
    // The board fits the width: 2,500 wide in 852.
    EXPECT_EQ(board.percentText(), u"34%");
    // 852 / 2500 is 0.3408, and at that zoom the 1260 of height take about 430 of the 600, so the
    // whole grid is in view.
    EXPECT_EQ(board.liveViews(), 24);

    board.setChosenZoom(1);
    EXPECT_EQ(board.percentText(), u"100%");
    EXPECT_LT(board.liveViews(), 24);
    EXPECT_GE(board.liveViews(), 2);
    // The opposite corner shows as many frames as this one, so an equal count there means that
    // views left behind were dropped and not added to.
    const int atTopLeft = board.liveViews();
    board.horizontalScrollBar()->setValue(board.horizontalScrollBar()->maximum());
    board.verticalScrollBar()->setValue(board.verticalScrollBar()->maximum());
    EXPECT_EQ(board.liveViews(), atTopLeft);

    // A step divides by 1.25, and ten of them from 1 would reach about 0.11; the seventh already
    // passes 0.25, where the zoom stops.
    for (int i = 0; i < 10; ++i)
        board.zoomOut();
    EXPECT_EQ(board.percentText(), u"25%");
    // 0.25 × 1.25¹¹ is 2.91: the twelfth step stops at 3.
    for (int i = 0; i < 11; ++i)
        board.zoomIn();
    EXPECT_EQ(board.percentText(), u"291%");
    board.zoomIn();
    EXPECT_EQ(board.percentText(), u"300%");
    // The pages get the capped zoom as well, not only the text.
    EXPECT_EQ(web.zooms.last(), 3);
    // Keyboard focus takes effect only in the active window, and the keys below need it.
    QApplication::setActiveWindow(&board);
    board.setFocus();
    QTest::keyClick(&board, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(board.percentText(), u"34%");
    // From the fitted zoom, one step down is 0.3408 / 1.25 = 0.2726, shown as 27%.
    QTest::keyClick(&board, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(board.percentText(), u"27%");
}

} // namespace
} // namespace talvo
