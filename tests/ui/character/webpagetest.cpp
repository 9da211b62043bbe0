// The real page in a real web view, offscreen. Bounded in time: a slow machine fails the
// wait, never hangs the run.
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/character/talvocharacter.h"
#include "ui/character/webcharacterhost.h"
#include "ui/design/palette.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    std::optional<QVariant> result;
    page.runJavaScript(script, [&result](const QVariant &value) { result = value; });
    if (!test::waitUntil([&result] { return result.has_value(); }, 10s))
        return QStringLiteral("<no answer>");
    return *result;
}

TEST(CharacterPage, SaysReadyTakesItsStatesAndReachesNothingOutside)
{
    auto *host = new WebCharacterHost;
    TalvoCharacter character(QStringLiteral("embed&size=1.23"), std::unique_ptr<CharacterPageHost>(host));
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, Palette::window);
    window.setPalette(colours);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(character.view());
    window.resize(320, 300);
    window.show();

    ASSERT_TRUE(test::waitUntil([&] { return character.isLoaded() && character.isReady(); }, 60s));

    for (const char *mood : {"loading", "listening", "working", "idle"}) {
        character.setMood(QString::fromLatin1(mood));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return evaluate(*host->page(), QStringLiteral("window.talvo.state()")).toString()
                    == QLatin1String(mood);
            },
            10s))
            << mood;
        test::spinFor(300ms);
        test::saveScreen(&window, QStringLiteral("character-") + QString::fromLatin1(mood));
    }
    character.setPaused(true);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return evaluate(*host->page(), QStringLiteral("window.talvo.state()")).toString()
                == QStringLiteral("quiet");
        },
        10s));
    test::spinFor(400ms);
    test::saveScreen(&window, QStringLiteral("character-quiet"));

    // The page may fetch nothing but its own files.
    evaluate(*host->page(),
             QStringLiteral("window.outcome = 'waiting'; fetch('http://127.0.0.1:9/x').then("
                            "function () { window.outcome = 'fetched'; }, "
                            "function () { window.outcome = 'refused'; }); 0"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return evaluate(*host->page(), QStringLiteral("window.outcome")).toString() != QStringLiteral("waiting");
        },
        10s));
    EXPECT_EQ(evaluate(*host->page(), QStringLiteral("window.outcome")).toString(), QStringLiteral("refused"));
    // Nor leave it.
    evaluate(*host->page(), QStringLiteral("location.href = 'https://example.com/'; 0"));
    test::spinFor(300ms);
    EXPECT_EQ(host->page()->url().scheme(), QStringLiteral("talvo"));
    EXPECT_EQ(evaluate(*host->page(), QStringLiteral("typeof window.talvo")).toString(), QStringLiteral("object"));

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
            return evaluate(*host->page(), QStringLiteral("typeof window.talvo")).toString()
                == QStringLiteral("object");
        },
        30s));
    EXPECT_EQ(host->page()->url().path(), QStringLiteral("/talvo.html"));
}

} // namespace
} // namespace talvo
