/*
 * Checks that the listening line mirrors a Voice: what listen, setHandsFree, setProblem, setPhase
 * and setSaid change must show in its heading, main text, hint and accessible name. The voice runs
 * on a fake recognizer and a silent microphone, so the test itself feeds in the heard words. One
 * voice and one line serve all the cases, so each case sets every value it depends on. The last
 * part covers a closing word, the talk after it, and a line that is hidden and shown again.
 */
#include "ui/composer/listeningline.h"

#include "core/composer/voice.h"
#include "ui/design/palette.h"

#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/screens.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

TEST(ListeningLineTest, ShowsTheTurnAsVoiceHasIt)
{
    auto hearing = std::make_shared<FakeHearing>();
    // Collects the recognizers made for the voice, so that the newest can be told what it hears.
    QList<FakeRecognizer *> made;
    Voice voice({fakeRecognizers(hearing, &made), silentMicrophone, {}, {}}, nullptr);
    ListeningLine line(voice);
    line.resize(480, 120);
    line.show();

    struct Case
    {
        // Name of the saved picture; null means the case is checked but not captured.
        const char *screen;
        TalkKey::Key key;
        QString words;
        bool handsFree;
        Voice::Phase phase;
        std::optional<QString> problem;
        QString main;
        QColor colour;
        QString hint;
    };
    const QString held = u"Let go of Ctrl+Alt to send · Talvo only listens while you hold it"_s;
    // The rows fix an order of precedence: a problem replaces words already heard, words replace
    // the placeholder, and the finishing phase replaces the hint even when the talk is hands-free.
    const QList<Case> cases{
        {"voice-listening-line-placeholder",
         TalkKey::Key::controlOption,
         {},
         false,
         Voice::Phase::listening,
         std::nullopt,
         u"Say what you need…"_s,
         Palette::textTertiary,
         held},
        {"voice-listening-line", TalkKey::Key::controlOption,
         u"open a pull request that pins the flaky upload test to the other runners and tell me when it is green"_s,
         false, Voice::Phase::listening, std::nullopt,
         u"open a pull request that pins the flaky upload test to the other runners and tell me when it is green"_s,
         Palette::text, held},
        {"voice-listening-line-hands-free", TalkKey::Key::controlOption, u"and the docs too"_s, true,
         Voice::Phase::listening, std::nullopt, u"and the docs too"_s, Palette::text,
         u"Press Ctrl+Alt to send · Talvo listens until you do"_s},
        {nullptr, TalkKey::Key::controlOption, u"and the docs too"_s, true, Voice::Phase::finishing, std::nullopt,
         u"and the docs too"_s, Palette::text, u"Writing it down…"_s},
        {"voice-listening-line-problem", TalkKey::Key::controlOption, u"and the docs too"_s, false,
         Voice::Phase::listening, u"Talvo can't hear you. Check the microphone in your sound settings."_s,
         u"Talvo can't hear you. Check the microphone in your sound settings."_s, Palette::orange, held},
        {nullptr,
         TalkKey::Key::fn,
         {},
         false,
         Voice::Phase::idle,
         std::nullopt,
         u"Say what you need…"_s,
         Palette::textTertiary,
         u"Let go of fn to send · Talvo only listens while you hold it"_s},
    };
    int sessions = 0;
    for (const Case &c : cases) {
        voice.listen(c.key, {});
        ++sessions;
        // The session opens some time after listen() returns. Without this wait, made.last() could
        // be the previous case's recognizer, or be called on an empty list in the first case.
        ASSERT_TRUE(waitUntil([&] { return hearing->opened == sessions; }));
        made.last()->hear(c.words, false);
        voice.setHandsFree(c.handsFree);
        voice.setProblem(c.problem);
        // Overrides the phase that listen() led to, so a case can show one, such as idle, without
        // playing a whole talk through.
        voice.setPhase(c.phase);
        EXPECT_EQ(line.heading()->text(), u"Listening"_s);
        EXPECT_EQ(line.mainLine()->text(), c.main);
        EXPECT_EQ(line.mainLine()->palette().color(QPalette::WindowText), c.colour) << c.main.toStdString();
        EXPECT_EQ(line.hintLine()->text(), c.hint);
        EXPECT_EQ(line.hintLine()->palette().color(QPalette::WindowText), Palette::textTertiary);
        EXPECT_EQ(line.heading()->palette().color(QPalette::WindowText), Palette::textSecondary);
        EXPECT_TRUE(line.accessibleName().contains(c.main));
        if (c.screen) {
            // heightForWidth() gives -1 for a widget whose height does not depend on its width;
            // the size hint serves then.
            line.resize(480, line.heightForWidth(480) > 0 ? line.heightForWidth(480) : line.sizeHint().height());
            EXPECT_FALSE(QImage(saveScreen(&line, QString::fromLatin1(c.screen))).isNull());
        }
    }

    // A talk that ended with nothing heard says its word, with nothing to send; the next talk
    // listens again.
    voice.setPhase(Voice::Phase::idle);
    voice.setSaid(u"Talvo didn't catch that"_s);
    EXPECT_EQ(line.heading()->text(), u"Talvo"_s);
    EXPECT_EQ(line.mainLine()->text(), u"Talvo didn't catch that"_s);
    EXPECT_FALSE(line.hintLine()->isVisible());
    // The spoken name joins heading and main text with a line break, and the hidden hint is left
    // out.
    EXPECT_EQ(line.accessibleName(), u"Talvo\nTalvo didn't catch that"_s);
    line.resize(480, line.sizeHint().height());
    EXPECT_FALSE(QImage(saveScreen(&line, u"voice-listening-line-said"_s)).isNull());
    voice.listen(TalkKey::Key::controlOption, {});
    // Checked without a wait: the heading must change before listen() returns, not once the
    // session has opened.
    EXPECT_EQ(line.heading()->text(), u"Listening"_s);
    EXPECT_TRUE(line.hintLine()->isVisible());
    awaitTask(voice.finish(true));

    // Hidden, it reads nothing; shown again, it catches up.
    line.hide();
    voice.setProblem(u"gone"_s);
    // Only the new text is ruled out, since whatever the line showed before hiding may stay.
    EXPECT_NE(line.mainLine()->text(), u"gone"_s);
    line.show();
    EXPECT_EQ(line.mainLine()->text(), u"gone"_s);
}

} // namespace
} // namespace talvo::test
