// The web views a window holds, the character on its stage and the page previews of a
// conversation's cards, through what a desktop does to the window around them.
#include "core/records/artifacts/artifact.h"
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/artifacts/artifactfixture.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/artifactcard.h"
#include "ui/design/palette.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/pages/home/onstage.h"

#include <QApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// A top-level window that can have its native window made anew, as Qt does when a window
// changes how it is drawn (a view drawing through OpenGL joining it): hidden, destroyed,
// created again and shown.
class Window : public QWidget
{
public:
    void makeNativeWindowAnew()
    {
        const bool shown = isVisible();
        hide();
        destroy();
        create();
        if (shown)
            show();
    }
};

RunnerArtifact page(const char *id)
{
    RunnerArtifact artifact;
    artifact.id = QString::fromLatin1(id);
    artifact.title = QStringLiteral("Landing page");
    artifact.kind = QStringLiteral("html");
    artifact.versions = {{1, {QStringLiteral("index.html")}}};
    return artifact;
}

// Home's stage with the real character over the real page, and a conversation's page with two
// cards whose previews are real web views, in one stack of pages.
struct PagesWithWebViews
{
    test::ArtifactRunner runner;
    ArtifactLinkGate links;
    TalvoCharacter character{QStringLiteral("embed&size=1.23")};
    Window window;
    QStackedWidget *stack = new QStackedWidget;
    OnStage *stage = new OnStage(&character);
    QWidget *conversation = new QWidget;

    PagesWithWebViews()
    {
        for (const char *id : {"a1", "a2"})
            runner.serve(
                id, 1, "index.html",
                test::ArtifactRunner::html("<body style='margin:0;background:#2d6cdf'><h1>Landing</h1></body>"));
        ArtifactCard::setOpener([](const ArtifactCard &) {});
        ArtifactCard::setPreviewMaker([this](const ArtifactRef &ref, QWidget *parent) {
            return artifactWeb()->makePage({ref, QStringLiteral("index.html"), &runner.files, &links, false, 1.0},
                                           parent);
        });
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, Palette::window);
        window.setPalette(colours);
        auto *home = new QWidget;
        auto *homeColumn = new QVBoxLayout(home);
        stage->setFixedSize(OnStage::stageSize);
        homeColumn->addWidget(stage, 0, Qt::AlignCenter);
        new QVBoxLayout(conversation);
        stack->addWidget(home);
        stack->addWidget(conversation);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        window.resize(700, 500);
        window.show();
    }

    ~PagesWithWebViews()
    {
        ArtifactCard::setOpener({});
        ArtifactCard::setPreviewMaker({});
    }

    void addCards()
    {
        for (const char *id : {"a1", "a2"})
            conversation->layout()->addWidget(
                new ArtifactCard({QString::fromLatin1(id), 1}, page(id), false, std::nullopt));
    }

    // Resized, hidden and shown again, and resized once more.
    void shake()
    {
        window.resize(window.width() + 60, window.height() + 40);
        QApplication::processEvents();
        window.hide();
        QApplication::processEvents();
        window.show();
        window.resize(window.width() - 60, window.height() - 40);
        test::spinFor(100ms);
    }

    // Any pixel of the stage's picture far from the window's colour: the character is drawn.
    bool stageDrawn()
    {
        return shows(stage->grab().toImage(), [](QColor pixel) { return far(pixel, Palette::window); });
    }

    // What the X server shows of `widget`, drawn by the window.
    static QImage onScreen(const QWidget *widget)
    {
        const QPoint at = widget->mapTo(widget->window(), QPoint());
        return widget->screen()
            ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage();
    }

    static bool far(QColor pixel, QColor from)
    {
        return std::abs(pixel.red() - from.red()) + std::abs(pixel.green() - from.green())
            + std::abs(pixel.blue() - from.blue())
            > 60;
    }

    static bool shows(const QImage &picture, const std::function<bool(QColor)> &wanted)
    {
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) {
                if (wanted(picture.pixelColor(x, y)))
                    return true;
            }
        }
        return false;
    }
};

// The window's native window made anew while previews load, the pages switched, the window
// resized, hidden and shown: the views stay the window's own children, and the character
// still draws on its stage.
TEST(WebViewsInTheWindow, OutliveTheWindowMadeAnewResizedHiddenAndShown)
{
    PagesWithWebViews pages;
    ASSERT_TRUE(test::waitUntil([&] { return pages.character.isReady(); }, 60s));
    QWidget *view = pages.character.view();
    ASSERT_NE(view, nullptr);

    // To the conversation while its previews load; the desktop makes the window anew for them.
    pages.addCards();
    pages.stack->setCurrentWidget(pages.conversation);
    ASSERT_TRUE(test::waitUntil([] { return ArtifactCard::livePreviews() == 2; }));
    pages.window.makeNativeWindowAnew();
    pages.shake();
    // Home again while the previews are still there, and back.
    pages.stack->setCurrentIndex(0);
    pages.shake();
    pages.stack->setCurrentWidget(pages.conversation);
    pages.shake();
    ASSERT_TRUE(test::waitUntil([&] { return pages.runner.hits("/v1/artifacts/a2/1/index.html") > 0; }));
    pages.window.makeNativeWindowAnew();
    pages.stack->setCurrentIndex(0);
    pages.shake();

    // No window of their own: each view is a child of the window that shows it, and the
    // application's only window is that one.
    EXPECT_TRUE(pages.stage->isAncestorOf(view));
    EXPECT_EQ(view->window(), &pages.window);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_TRUE(top == &pages.window || !top->isVisible()) << top->metaObject()->className();
    EXPECT_TRUE(pages.window.windowHandle()->isTopLevel());

    ASSERT_TRUE(test::waitUntil([&] { return pages.stageDrawn(); })) << "the stage shows nothing";
    test::saveScreen(&pages.window, QStringLiteral("web-views-window-home"));
}

// On an X server (the talvo_web_views_on_x11 run) a window that holds web views stays a raster
// window: the views draw into its backing store, so an animation anywhere in it flushes its own
// few pixels. Were it switched to OpenGL, every frame would compose the whole window.
TEST(WebViewsInTheWindow, DrawIntoARasterWindowOnAnXServer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "Qt chooses how a window is composed only on a real display";
    PagesWithWebViews pages;
    ASSERT_TRUE(test::waitUntil([&] { return pages.character.isReady(); }, 60s));
    ASSERT_TRUE(test::waitUntil([&] {
        return PagesWithWebViews::shows(PagesWithWebViews::onScreen(pages.stage),
                                        [](QColor pixel) { return PagesWithWebViews::far(pixel, Palette::window); });
    })) << "the screen shows no character on its stage";

    pages.addCards();
    pages.stack->setCurrentWidget(pages.conversation);
    ASSERT_TRUE(test::waitUntil([] { return ArtifactCard::livePreviews() == 2; }));
    const auto *card = pages.conversation->findChild<ArtifactCard *>();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        return PagesWithWebViews::shows(PagesWithWebViews::onScreen(card), [](QColor pixel) {
            return !PagesWithWebViews::far(pixel, QColor(0x2d, 0x6c, 0xdf));
        });
    })) << "the screen shows no preview of the page";

    // Qt 6.4's QQuickWindow::graphicsApi() names the hardware interface only (OpenGL even under
    // the software renderer): the adaptation chosen is the scene graph's backend.
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    EXPECT_EQ(pages.window.windowHandle()->surfaceType(), QSurface::RasterSurface);
    pages.shake();
    EXPECT_EQ(pages.window.windowHandle()->surfaceType(), QSurface::RasterSurface);
}

} // namespace
} // namespace talvo
