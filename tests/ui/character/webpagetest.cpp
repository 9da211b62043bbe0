// The real page in a real web view, offscreen. Bounded in time: a slow machine fails the
// wait, never hangs the run.
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/character/talvocharacter.h"
#include "ui/character/webcharacterhost.h"
#include "ui/character/webhostmodule.h"
#include "ui/design/palette.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QQuickWidget>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include <signal.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

QVariant evaluateScript(QWebEnginePage &page, const QString &script)
{
    std::optional<QVariant> result;
    page.runJavaScript(script, [&result](const QVariant &value) { result = value; });
    if (!test::waitUntil([&result] { return result.has_value(); }))
        return QStringLiteral("<no answer>");
    return *result;
}

// A shown window in the window's colour with the character's view filling it.
struct ShownCharacter
{
    WebCharacterHost *host = new WebCharacterHost;
    TalvoCharacter character{QStringLiteral("embed&size=1.23"), std::unique_ptr<CharacterPageHost>(host)};
    QWidget window;

    ShownCharacter()
    {
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, Palette::window);
        window.setPalette(colours);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(character.view());
        window.resize(320, 300);
        window.show();
    }

    // The frames the page has drawn, and when it said so by its own clock, in milliseconds.
    struct Count
    {
        qint64 frames = 0;
        double at = 0;
    };
    Count count()
    {
        const QVariantList answer =
            evaluateScript(*host->page(), QStringLiteral("[window.talvo.frames(), performance.now()]")).toList();
        return {answer.value(0).toLongLong(), answer.value(1).toDouble()};
    }

    static bool far(QColor pixel)
    {
        return std::abs(pixel.red() - Palette::window.red()) + std::abs(pixel.green() - Palette::window.green())
            + std::abs(pixel.blue() - Palette::window.blue())
            > 60;
    }

    // Any pixel of the view's place in the window far from the window's colour: the character
    // is drawn. The window's picture, since the page is transparent over the window's colour.
    bool drawn()
    {
        const QImage picture = window.grab(character.view()->geometry()).toImage();
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) {
                if (far(picture.pixelColor(x, y)))
                    return true;
            }
        }
        return false;
    }

    // Where the page lays out the element of this id, in the view's pixels.
    QRect box(const QString &id)
    {
        const QVariantList edges =
            evaluateScript(*host->page(),
                           QStringLiteral("(function (r) { return [r.left, r.top, r.right, r.bottom]; })"
                                          "(document.getElementById('%1').getBoundingClientRect())")
                               .arg(id))
                .toList();
        if (edges.size() != 4)
            return {};
        return QRect(QPoint(int(std::floor(edges[0].toDouble())), int(std::floor(edges[1].toDouble()))),
                     QPoint(int(std::ceil(edges[2].toDouble())) - 1, int(std::ceil(edges[3].toDouble())) - 1));
    }

    // Whether the page drew nothing over a few animation frames of its own, each a chance to
    // draw, after `wait` milliseconds of its own timers. Nullopt when it never answered.
    std::optional<bool> drewNothingOverFrames(int wait = 0)
    {
        evaluateScript(*host->page(),
                       QStringLiteral(R"(window.testStill = null;
setTimeout(function () {
  var from = window.talvo.frames(), seen = 0;
  (function next() {
    requestAnimationFrame(function () {
      if (++seen < 5) next(); else window.testStill = window.talvo.frames() === from;
    });
  })();
}, %1); 0)")
                           .arg(wait));
        QVariant still;
        if (!test::waitUntil([&] {
                still = evaluateScript(*host->page(), QStringLiteral("window.testStill"));
                return still.typeId() == QMetaType::Bool;
            }))
            return std::nullopt;
        return still.toBool();
    }
};

TEST(CharacterPage, SaysReadyTakesItsStatesAndReachesNothingOutside)
{
    ShownCharacter shown;
    WebCharacterHost *host = shown.host;
    TalvoCharacter &character = shown.character;
    // The page draws in the window that shows it: a plain child, no native window of its own.
    QWidget *page = character.view();
    EXPECT_EQ(page->window(), &shown.window);
    EXPECT_FALSE(page->testAttribute(Qt::WA_NativeWindow));
    // A stage zooms the page through the surface it places.
    character.view()->setProperty("zoomFactor", 0.5);
    EXPECT_EQ(host->page()->zoomFactor(), 0.5);
    character.view()->setProperty("zoomFactor", 1.0);

    ASSERT_TRUE(test::waitUntil([&] { return character.isLoaded() && character.isReady(); }, 60s));

    for (const char *mood : {"loading", "listening", "working", "idle"}) {
        character.setMood(QString::fromLatin1(mood));
        ASSERT_TRUE(test::waitUntil([&] {
            return evaluateScript(*host->page(), QStringLiteral("window.talvo.state()")).toString()
                == QLatin1String(mood);
        })) << mood;
        test::spinFor(300ms);
        test::saveScreen(page, QStringLiteral("character-") + QString::fromLatin1(mood));
    }
    character.setPaused(true);
    ASSERT_TRUE(test::waitUntil([&] {
        return evaluateScript(*host->page(), QStringLiteral("window.talvo.state()")).toString()
            == QStringLiteral("quiet");
    }));
    test::spinFor(400ms);
    test::saveScreen(page, QStringLiteral("character-quiet"));

    // The page may fetch nothing but its own files.
    evaluateScript(*host->page(),
                   QStringLiteral("window.outcome = 'waiting'; fetch('http://127.0.0.1:9/x').then("
                                  "function () { window.outcome = 'fetched'; }, "
                                  "function () { window.outcome = 'refused'; }); 0"));
    ASSERT_TRUE(test::waitUntil([&] {
        return evaluateScript(*host->page(), QStringLiteral("window.outcome")).toString() != QStringLiteral("waiting");
    }));
    EXPECT_EQ(evaluateScript(*host->page(), QStringLiteral("window.outcome")).toString(), QStringLiteral("refused"));
    // Nor leave it.
    // The refused navigation ends in a load of its own, stopped; only then is it checked.
    bool ended = false;
    QObject::connect(host->page(), &QWebEnginePage::loadingChanged, host->page(),
                     [&ended](const QWebEngineLoadingInfo &info) {
                         if (info.url() == QUrl(QStringLiteral("https://example.com/"))
                             && info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                             ended = true;
                     });
    evaluateScript(*host->page(), QStringLiteral("location.href = 'https://example.com/'; 0"));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(host->page()->url().scheme(), QStringLiteral("talvo"));
    EXPECT_EQ(evaluateScript(*host->page(), QStringLiteral("typeof window.talvo")).toString(),
              QStringLiteral("object"));

    // A renderer that dies is replaced and the page loaded again, not left blank.
    const qint64 renderer = host->page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    ::kill(pid_t(renderer), SIGKILL);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const qint64 now = host->page()->renderProcessPid();
            return now > 0 && now != renderer;
        },
        30s));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return evaluateScript(*host->page(), QStringLiteral("typeof window.talvo")).toString()
                == QStringLiteral("object");
        },
        30s));
    EXPECT_EQ(host->page()->url().path(), QStringLiteral("/talvo.html"));
}

// A page whose renderer dies shows nothing of itself (the stage covers it) until the page it is
// loaded into anew has drawn. A renderer that dies again and again before the page draws is
// replaced a few times, then left dead rather than started for ever, until its window shows
// again.
TEST(CharacterPage, ALostPageHidesUntilItDrawsAgainAndOneThatKeepsDyingWaitsForItsWindowToShowAgain)
{
    ShownCharacter shown;
    WebCharacterHost *host = shown.host;
    QWebEnginePage *page = host->page();
    ASSERT_TRUE(test::waitUntil([&] { return shown.character.isLoaded() && shown.character.isReady(); }, 60s));

    // Deaths counted as the host hears them, so that a "ready" on its way when a renderer is
    // killed is counted in the same order as the host counts it.
    int deaths = 0;
    int terminations = 0;
    bool unreadyAfterDeath = false;
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [&] {
        ++deaths;
        ++terminations;
        unreadyAfterDeath = !shown.character.isReady() && !shown.character.isLoaded();
    });
    QObject::connect(&shown.character, &TalvoCharacter::readyChanged, page, [&] {
        if (shown.character.isReady())
            deaths = 0;
    });
    qint64 renderer = 0;
    const auto kill = [&] {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const qint64 now = page->renderProcessPid();
                if (now <= 0 || now == renderer)
                    return false;
                renderer = now;
                return true;
            },
            30s));
        const int before = terminations;
        ::kill(pid_t(renderer), SIGKILL);
        ASSERT_TRUE(test::waitUntil([&] { return terminations > before; }, 30s));
    };

    ASSERT_NO_FATAL_FAILURE(kill());
    EXPECT_TRUE(unreadyAfterDeath) << "a lost page is not shown as the character";
    ASSERT_TRUE(test::waitUntil([&] { return shown.character.isReady() && shown.drawn(); }, 60s));
    EXPECT_FALSE(host->isLeftStopped());

    for (int kills = 0; kills < 30 && !host->isLeftStopped(); ++kills)
        ASSERT_NO_FATAL_FAILURE(kill());
    ASSERT_TRUE(host->isLeftStopped());
    EXPECT_EQ(deaths, WebCharacterHost::replacementsBeforeReady + 1);
    EXPECT_FALSE(shown.character.isReady());

    // Its window shown again, it is started once more: one more death leaves it stopped again.
    shown.window.hide();
    shown.window.show();
    EXPECT_TRUE(test::waitUntil([&] { return !host->isLeftStopped(); }));
}

// A still character asks for no frames: it draws while something moves and at the rate the
// motion needs, and not at all once paused.
TEST(CharacterPage, DrawsOnlyWhileSomethingMoves)
{
    ShownCharacter shown;
    ASSERT_TRUE(test::waitUntil([&] { return shown.character.isLoaded() && shown.character.isReady(); }, 60s));

    struct Case
    {
        const char *mood;
        qint64 least;
        qint64 most;
    };
    // Over three seconds: idle and listening blink once or twice (a few frames each), the
    // working character's script draws nothing (its dots step by themselves), the loading ring
    // turns all the time, at thirty frames a second at most.
    const Case cases[] = {{"idle", 0, 12}, {"working", 0, 0}, {"listening", 0, 12}, {"loading", 40, 95}};
    // A starved page draws fewer: it counts until it has drawn the least and three seconds of
    // its own clock have passed, and its most holds for each three seconds it took.
    for (const Case &c : cases) {
        shown.character.setMood(QString::fromLatin1(c.mood));
        test::spinFor(1s); // the change itself settles
        const ShownCharacter::Count before = shown.count();
        ShownCharacter::Count now = before;
        ASSERT_TRUE(test::waitUntil([&] {
            now = shown.count();
            return now.frames - before.frames >= c.least && now.at - before.at >= 3000;
        })) << c.mood
            << ": " << now.frames - before.frames << " frames";
        EXPECT_LE(double(now.frames - before.frames), double(c.most) * (now.at - before.at) / 3000) << c.mood;
    }

    // The eyes follow the pointer and stop when they arrive.
    shown.character.setMood(QStringLiteral("idle"));
    test::spinFor(1s);
    const qint64 beforeLook = shown.count().frames;
    shown.character.look(QPointF(10, 10));
    ASSERT_TRUE(test::waitUntil([&] { return shown.count().frames > beforeLook; }));
    EXPECT_TRUE(test::waitUntil([&] { return shown.drewNothingOverFrames() == true; }));

    // Paused: nothing at all, whatever the mood was, once the pause reached the page, over as
    // long as the working dots take to type a word and rest.
    evaluateScript(
        *shown.host->page(),
        QStringLiteral("window.testPaused = false; (function () { var pause = window.talvo.pause; "
                       "window.talvo.pause = function (on) { window.testPaused = !!on; pause(on); }; })(); 0"));
    shown.character.setMood(QStringLiteral("working"));
    shown.character.setPaused(true);
    ASSERT_TRUE(test::waitUntil(
        [&] { return evaluateScript(*shown.host->page(), QStringLiteral("window.testPaused")).toBool(); }));
    EXPECT_EQ(shown.drewNothingOverFrames(1200 + 380), std::optional<bool>(true));
}

// Working, the window shows the dots typing a word, each raised in turn, then resting all
// down, while the page's script draws nothing: the dots are a picture the engine steps. In
// any other mood they are gone.
TEST(CharacterPage, TheWorkingDotsTypeOnScreenWithoutTheScript)
{
    ShownCharacter shown;
    ASSERT_TRUE(test::waitUntil([&] { return shown.character.isLoaded() && shown.character.isReady(); }, 60s));
    const QRect dots = shown.box(QStringLiteral("dots"));
    ASSERT_FALSE(dots.isEmpty());
    // Each dot's top row in the picture of the row of dots, found down its middle column; -1
    // where it is not drawn.
    const auto tops = [&] {
        // The window's picture: the page is transparent over the window's colour.
        const QImage row =
            shown.window.grab(dots.translated(shown.character.view()->mapTo(&shown.window, QPoint()))).toImage();
        std::array<int, 3> top{-1, -1, -1};
        for (int dot = 0; dot < 3; ++dot) {
            const int x = row.width() * (1 + 4 * dot) / 10; // a dot is 1.5 wide, 3 apart
            for (int y = 0; y < row.height() && top[dot] < 0; ++y) {
                if (ShownCharacter::far(row.pixelColor(x, y)))
                    top[dot] = y;
            }
        }
        return top;
    };
    const auto gone = [&] { return tops() == std::array<int, 3>{-1, -1, -1}; };
    EXPECT_TRUE(gone()) << "idle";

    shown.character.setMood(QStringLiteral("working"));
    ASSERT_TRUE(test::waitUntil([&] { return shown.drewNothingOverFrames() == true; }));
    const qint64 before = shown.count().frames;
    // What the row showed: each dot raised above the other two, and all three level (a pixel
    // apart at most, as each is smoothed on its own).
    std::set<int> seen;
    ASSERT_TRUE(test::waitUntil([&] {
        const std::array<int, 3> top = tops();
        if (std::find(top.begin(), top.end(), -1) != top.end())
            return false;
        for (int raised = 0; raised < 3; ++raised) {
            const int a = top[(raised + 1) % 3], b = top[(raised + 2) % 3];
            if (std::abs(a - b) <= 1 && std::min(a, b) - top[raised] >= 3)
                seen.insert(raised);
        }
        if (*std::max_element(top.begin(), top.end()) - *std::min_element(top.begin(), top.end()) <= 1)
            seen.insert(-1);
        return seen.size() == 4;
    })) << seen.size()
        << " of the four steps seen";
    EXPECT_EQ(shown.count().frames, before) << "the script drew the dots";

    for (const char *mood : {"idle", "listening", "loading", "quiet"}) {
        shown.character.setMood(QString::fromLatin1(mood));
        EXPECT_TRUE(test::waitUntil(gone)) << mood;
        shown.character.setMood(QStringLiteral("working"));
        EXPECT_TRUE(test::waitUntil([&] { return !gone(); })) << mood;
    }
}

// No window shows the page, its window minimised or closed: the page is frozen, its timers
// and frames stopped. Shown again, it is active and the character draws at once.
TEST(CharacterPage, IsFrozenWhileNoWindowShowsIt)
{
    ShownCharacter shown;
    ASSERT_TRUE(test::waitUntil([&] { return shown.character.isLoaded() && shown.character.isReady(); }, 60s));
    QWebEnginePage &page = *shown.host->page();
    using State = QWebEnginePage::LifecycleState;
    ASSERT_EQ(page.lifecycleState(), State::Active);

    struct Case
    {
        const char *name;
        void (QWidget::*away)();
        void (QWidget::*back)();
        QPointF look;
    };
    const Case cases[] = {{"minimised", &QWidget::showMinimized, &QWidget::showNormal, QPointF(10, 10)},
                          {"closed", &QWidget::hide, &QWidget::show, QPointF(300, 280)}};
    for (const Case &c : cases) {
        (shown.window.*c.away)();
        ASSERT_TRUE(test::waitUntil([&] { return page.lifecycleState() == State::Frozen; })) << c.name;
        EXPECT_FALSE(page.isVisible()) << c.name;

        (shown.window.*c.back)();
        ASSERT_TRUE(test::waitUntil([&] { return page.lifecycleState() == State::Active; })) << c.name;
        // Its scripts and frames run again: the eyes follow a new point, and the window shows
        // the character.
        const qint64 before = shown.count().frames;
        shown.character.look(c.look);
        ASSERT_TRUE(test::waitUntil([&] { return shown.count().frames > before; })) << c.name;
        EXPECT_TRUE(test::waitUntil([&] { return shown.drawn(); })) << c.name << ": the window shows no character";
    }
}

// Times the web engine's frame clock, its compositor thread in this process, has woken so far.
qint64 frameClockWakes()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("VizCompositorTh"))
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        qint64 switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return switches;
    }
    return -1;
}

// The frame clock sleeps: a ticking one wakes every frame, sixty times a second.
bool frameClockRests()
{
    const qint64 before = frameClockWakes();
    test::spinFor(300ms);
    return frameClockWakes() == before;
}

// Runs `away` the moment the view's render widget is about to draw a frame the engine handed it.
class AwayAsAFrameComes : public QObject
{
public:
    explicit AwayAsAFrameComes(std::function<void()> away)
        : m_away(std::move(away))
    {
    }

    bool done() const { return !m_armed; }
    void arm(QWidget *view)
    {
        m_armed = true;
        for (QQuickWidget *widget : view->findChildren<QQuickWidget *>())
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_armed && event->type() == QEvent::Timer) {
            m_armed = false;
            m_away();
        }
        return false;
    }

private:
    std::function<void()> m_away;
    bool m_armed = false;
};

// No window shows the page, though it went in the very moment the engine handed the view a frame
// (the turning ring's): the engine's frame clock stops all the same, and the character draws
// again once the window shows it.
TEST(CharacterPage, LeavesTheFrameClockAtRestWhenItGoesAsAFrameComes)
{
    ShownCharacter shown;
    ASSERT_TRUE(test::waitUntil([&] { return shown.character.isLoaded() && shown.character.isReady(); }, 60s));
    ASSERT_GE(frameClockWakes(), 0) << "no compositor thread found";
    QWidget *view = shown.character.view();
    shown.character.setMood(QStringLiteral("loading"));

    struct Case
    {
        const char *name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {{"closed", [&] { shown.window.hide(); }, [&] { shown.window.show(); }},
                          {"under another page", [&] { view->hide(); }, [&] { view->show(); }}};
    // Each time the frame may be at another step of its way through the engine.
    for (const Case &c : cases) {
        for (int round = 0; round < 8; ++round) {
            AwayAsAFrameComes watch(c.away);
            watch.arm(view);
            ASSERT_TRUE(test::waitUntil([&] { return watch.done(); })) << c.name << ": no frame came";
            EXPECT_TRUE(test::waitUntil(frameClockRests, 10s)) << c.name << ", round " << round;

            c.back();
            const qint64 before = shown.count().frames;
            ASSERT_TRUE(test::waitUntil([&] { return shown.count().frames > before; })) << c.name;
            ASSERT_TRUE(test::waitUntil([&] { return shown.drawn(); })) << c.name << ": the window shows no character";
        }
    }
}

// What a program started now finds, as one started through xdg-open or QProcess does.
std::optional<QString> childsLayer()
{
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printenv QT_XCB_GL_INTEGRATION")});
    if (!child.waitForFinished() || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// Talvo runs without the platform's OpenGL layer, but a program it starts gets the
// environment Talvo was given: its own layer, or the one the user named for both.
TEST(OpenGLLayer, IsLeftOutForTalvoOnlyUnlessTheUserNamedOne)
{
    const std::optional<QByteArray> before = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")
        ? std::optional<QByteArray>(qgetenv("QT_XCB_GL_INTEGRATION"))
        : std::nullopt;
    const auto restore = qScopeGuard([&] {
        if (before)
            qputenv("QT_XCB_GL_INTEGRATION", *before);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
    });
    struct Case
    {
        const char *what;
        std::optional<QByteArray> user;
        std::optional<QString> child;
    };
    const Case cases[] = {
        {"none named", std::nullopt, std::nullopt},
        {"the user's own", QByteArray("xcb_egl"), QStringLiteral("xcb_egl")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user)
            qputenv("QT_XCB_GL_INTEGRATION", *c.user);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        leaveOpenGLUnloaded();
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), c.user.value_or("none")) << "what the platform reads";
        keepOpenGLUnloadedToOurselves();
        EXPECT_EQ(childsLayer(), c.child);
    }
}

} // namespace
} // namespace talvo
