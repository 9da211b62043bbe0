/*
 * Exercises a spoken talk from listening to its close, then the loudness meter and the audio
 * converter. The fixture gives Voice fake parts, so a test starts a talk with listen(), waits for
 * the recogniser to open, feeds it words, queues finish() behind the steps already in Voice's
 * chain and waits for the text. To end a talk, the phase is set first and finish() is queued after
 * it; the result arrives later, while the test waits. The fixture's counters show whether
 * microphones were closed and which deadlines were requested.
 */
#include "core/composer/voice.h"
#include "core/platform/audiocapture.h"
#include "core/platform/error.h"

#include "support/awaittask.h"
#include "support/fakerecognizer.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A voice with a fake recogniser, a microphone that counts, and deadlines the test sees.
struct VoiceFixture : ::testing::Test
{
    VoiceFixture()
    {
        // The parts go in by position: recogniser, microphone, deadline timer, locale. The lambdas
        // that capture this may only run while the fixture lives.
        voice.setParts({
            fakeRecognizers(hearing, &made),
            [this](SpeechRecognizer::Format, std::function<void(const QByteArray &)>,
                   std::function<void(float)> level) {
                // Its lifetime stands for an open device: the count rises on construction and
                // falls on destruction, so microphones holds how many are open right now.
                struct Counted : AudioInput
                {
                    explicit Counted(int &open)
                        : open(open)
                    {
                        ++open;
                    }
                    ~Counted() override { --open; }
                    int &open;
                };
                // Kept beyond the microphone's own life, so a test can send a level after the talk
                // has ended. Each new microphone replaces it.
                levelOf = std::move(level);
                return std::make_unique<Counted>(microphones);
            },
            [this](std::chrono::milliseconds limit) -> QCoro::Task<> {
                // Recorded at full length before the wait, so quickDeadlines shortens the test
                // without changing the value it checks.
                deadlines.append(limit);
                co_await QCoro::sleepFor(quickDeadlines ? 10ms : limit);
            },
            [] { return QLocale(QLocale::English, QLocale::UnitedStates); },
        });
    }
    // Queues the end of the talk as the callers do, and waits for the words.
    QString stop()
    {
        voice.setPhase(Voice::Phase::finishing);
        // Shared with the queued step, which may still be pending if the wait below gives up.
        auto said = std::make_shared<std::optional<QString>>();
        voice.enqueue([this, said]() -> QCoro::Task<> {
            QCoro::Task<QString> closing = voice.finish(false);
            *said = co_await std::move(closing);
            // A new talk may have begun during the close, and its phase must not be overwritten
            // with idle.
            if (voice.phase() == Voice::Phase::finishing)
                voice.setPhase(Voice::Phase::idle);
        });
        waitUntil([said] { return said->has_value(); });
        // A wait that runs out shows up as (never) in the caller's comparison.
        return said->value_or(u"(never)"_s);
    }
    // count is the total for the whole test, so a second talk waits for 2. The function returns
    // void because ASSERT_TRUE leaves with a plain return.
    void opened(int count)
    {
        ASSERT_TRUE(waitUntil([&] { return hearing->opened >= count; }));
    }

    std::shared_ptr<FakeHearing> hearing = std::make_shared<FakeHearing>();
    QList<FakeRecognizer *> made;
    int microphones = 0;
    std::function<void(float)> levelOf;
    QList<std::chrono::milliseconds> deadlines;
    bool quickDeadlines = false;
    // Declared last and so destroyed first: closing a microphone lowers microphones, which must
    // still exist then.
    Voice voice;
};

TEST_F(VoiceFixture, ResultsMergeAndTheCloseYieldsThemTrimmed)
{
    hearing->finishing = 0ms;
    voice.listen(TalkKey::Key::controlOption, {u"Talvo"_s});
    opened(1);
    EXPECT_EQ(hearing->words, QList<QString>{u"Talvo"_s});
    EXPECT_EQ(hearing->lastLocale, u"en-US"_s);
    EXPECT_EQ(microphones, 1);
    FakeRecognizer *recognizer = made.last();
    struct Step
    {
        QString text;
        bool final;
        QString words;
    };
    // Unfinished text replaces the unfinished text before it and is shown after the settled words.
    // A final result is trimmed and settles, joined by one space: hello gives way to hello world,
    // which then stays in front of how.
    const Step steps[] = {
        {u"hello"_s, false, u"hello"_s},
        {u" hello world\t"_s, true, u"hello world"_s},
        {u"how"_s, false, u"hello world how"_s},
        {u"how are you"_s, true, u"hello world how are you"_s},
    };
    for (const Step &step : steps) {
        recognizer->hear(step.text, step.final);
        EXPECT_EQ(voice.words(), step.words);
    }
    // The newest level goes at the end of a list whose length stays levelCount.
    levelOf(0.5f);
    EXPECT_EQ(voice.levels().size(), Voice::levelCount);
    EXPECT_EQ(voice.levels().last(), 0.5f);

    EXPECT_EQ(stop(), u"hello world how are you"_s);
    EXPECT_EQ(microphones, 0);
    EXPECT_EQ(voice.openMicrophones(), 0);
    EXPECT_EQ(voice.phase(), Voice::Phase::idle);
    EXPECT_EQ(deadlines, QList<std::chrono::milliseconds>{}) << "a recogniser that finishes at once needs no timer";
    levelOf(0.9f);
    EXPECT_EQ(voice.levels().last(), 0.5f) << "the meter stands still after the talk";
}

TEST_F(VoiceFixture, AClosingRecogniserGetsFiveSecondsACancelledOneOne)
{
    hearing->finishing = -1ms; // never finishes
    quickDeadlines = true;
    voice.listen(TalkKey::Key::controlOption, {});
    opened(1);
    made.last()->hear(u"keep these"_s, false);
    EXPECT_EQ(stop(), u"keep these"_s) << "a passed deadline still yields what was shown";

    // finish(true) takes the cancelling path, so this time it is the cancel that never completes.
    hearing->cancelling = -1ms;
    voice.listen(TalkKey::Key::controlOption, {});
    opened(2);
    // A dropped talk goes straight to idle, without the finishing phase that stop() sets.
    voice.setPhase(Voice::Phase::idle);
    bool dropped = false;
    voice.enqueue([this, &dropped]() -> QCoro::Task<> {
        QCoro::Task<QString> closing = voice.finish(true);
        EXPECT_EQ(co_await std::move(closing), QString());
        dropped = true;
    });
    ASSERT_TRUE(waitUntil([&] { return dropped; }));
    // Five seconds for the close, then one for the cancel, in the order they were requested.
    EXPECT_EQ(deadlines, (QList<std::chrono::milliseconds>{5000ms, 1000ms}));
    EXPECT_EQ(microphones, 0);
}

TEST_F(VoiceFixture, AQuickReleaseAndPressKeepsTheFirstUtterance)
{
    voice.listen(TalkKey::Key::controlOption, {});
    opened(1);
    FakeRecognizer *first = made.last();
    first->hear(u"first words"_s, false);

    // Let go and talk again before the first close has run.
    voice.setPhase(Voice::Phase::finishing);
    auto said = std::make_shared<std::optional<QString>>();
    // Finishing now takes 30 ms and brings a final result, so the first session's last words
    // arrive while the second talk is already listening.
    hearing->finishing = 30ms;
    hearing->onFinish = {{u"first words said"_s, true}};
    voice.enqueue([this, said]() -> QCoro::Task<> {
        QCoro::Task<QString> closing = voice.finish(false);
        *said = co_await std::move(closing);
    });
    voice.listen(TalkKey::Key::controlOption, {});
    // listen() clears the words at once, before the queued close has had a chance to run.
    EXPECT_EQ(voice.words(), QString());
    ASSERT_TRUE(waitUntil([&] { return said->has_value(); }));
    EXPECT_EQ(**said, u"first words said"_s);
    EXPECT_EQ(voice.words(), QString()) << "the first session's late words stay its own";
    // The first close ends after the new talk began and must leave the new talk's phase alone.
    EXPECT_EQ(voice.phase(), Voice::Phase::listening);
    opened(2);
    EXPECT_EQ(microphones, 1);
}

TEST_F(VoiceFixture, ANewTalkOverAnOpenSessionClosesItsMicrophone)
{
    voice.listen(TalkKey::Key::controlOption, {});
    opened(1);
    // There is no finish() between the two calls, so listen() itself has to end the open session,
    // which it does by cancelling it.
    voice.listen(TalkKey::Key::fn, {});
    opened(2);
    EXPECT_EQ(microphones, 1) << "the first microphone closed before the second opened";
    EXPECT_EQ(hearing->cancelled, 1);
    EXPECT_EQ(stop(), QString());
    EXPECT_EQ(microphones, 0);
}

TEST_F(VoiceFixture, FailuresGiveASentenceAndNeverStopTheChain)
{
    bool ran = false;
    voice.enqueue([]() -> QCoro::Task<> {
        // The co_return below the throw makes this lambda a coroutine, so the error ends up in the
        // task and isn't thrown at whoever starts it. The step after it must still run.
        throw Error(u"a step failed"_s);
        co_return;
    });
    voice.enqueue([&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    ASSERT_TRUE(waitUntil([&] { return ran; }));

    // The fixture's locale is en-US, so refusing it makes the opening of the talk fail.
    hearing->localeRefused = {u"en-US"_s};
    voice.listen(TalkKey::Key::controlOption, {});
    ASSERT_TRUE(waitUntil([&] { return voice.problem().has_value(); }));
    EXPECT_EQ(voice.problem(), u"This computer can't write down English yet."_s);
    EXPECT_EQ(voice.phase(), Voice::Phase::listening) << "the talk shows its problem until it ends";
    EXPECT_EQ(stop(), QString());

    // All the parts are emptied, which leaves neither a recogniser nor a microphone to open.
    voice.setParts({});
    voice.listen(TalkKey::Key::controlOption, {});
    ASSERT_TRUE(waitUntil([&] { return voice.problem().has_value(); }));
    EXPECT_EQ(voice.problem(), u"Voice input isn't available on this computer."_s);
    EXPECT_EQ(microphones, 0);
}

TEST(VoiceLanguageTest, NamesAndLevels)
{
    // Names are in the language itself with a capital first letter; the country is shown for
    // Brazil and left out for France.
    EXPECT_EQ(voiceLanguageName(QLocale(u"pt_BR"_s)), u"Português (Brasil)"_s);
    EXPECT_EQ(voiceLanguageName(QLocale(u"fr_FR"_s)), u"Français"_s);

    std::vector<float> silence(2048, 0.0f);
    EXPECT_EQ(level(silence), 0.0f);
    std::vector<float> sine(2048);
    for (std::size_t index = 0; index < sine.size(); ++index)
        sine[index] = float(std::sin(2 * std::numbers::pi * 440 * double(index) / 48000));
    // A full-scale sine has a mean power of about 0.5, or −3 dB. On a scale that starts with 0 at
    // −50 dB and reaches 1 at 0 dB, that is (50 − 3) / 50 = 0.94.
    EXPECT_NEAR(level(sine), 0.94f, 0.01f);
    std::vector<float> quiet(2048, std::sqrt(1e-5f)); // mean power 1e-5: -50 dB
    EXPECT_NEAR(level(quiet), 0.0f, 1e-4f);
    // No samples means no mean to take, which must read as silence.
    EXPECT_EQ(level({}), 0.0f);
}

TEST(AudioConverterTest, MakesMonoSixteenKilohertz)
{
    const AudioFormat stereo{48000, 2, AudioFormat::Sample::float32};
    QByteArray input;
    for (int frame = 0; frame < 2048; ++frame) {
        const float left = 0.5f;
        const float right = -0.25f;
        input.append(reinterpret_cast<const char *>(&left), sizeof left);
        input.append(reinterpret_cast<const char *>(&right), sizeof right);
    }
    AudioConverter converter(stereo, 16000);
    // A frame is two 4-byte floats, so this part holds 1,025 frames and the rest 1,023. Three
    // frames make one output sample, so the cut falls inside a group: 1,025 is 341 groups and two
    // frames.
    const QByteArray first = converter.convert(input.left(input.size() / 2 + 8)); // a frame and a bit
    const QByteArray rest = converter.convert(input.mid(input.size() / 2 + 8));
    const QByteArray output = first + rest;
    EXPECT_EQ(output.size() / 2, 682) << "2,048 frames at 48 kHz are 682⅔ at 16 kHz";
    qint16 sample;
    // Byte 100 is where sample 50 starts. Copying the bytes avoids reading a qint16 through a char
    // pointer. The expected mean is (0.5 − 0.25) / 2 = 0.125.
    std::memcpy(&sample, output.constData() + 100, sizeof sample);
    EXPECT_NEAR(sample, 0.125 * 32767, 2) << "the mean of both channels";

    // A format left at its defaults gives no output at all, even for the same input.
    const AudioFormat odd;
    EXPECT_TRUE(AudioConverter(odd, 16000).convert(input).isEmpty());
}

// A steady input stays as loud at any ratio of rates: every output sample is the mean of the
// frames it covers, and slower input gives each frame's level to every sample it covers.
TEST(AudioConverterTest, KeepsTheLevelAtAnyRatioOfRates)
{
    // samples is frames × 16000 / rate, cut down: 441 frames at 44.1 kHz give 160, at 2.75625
    // frames a sample. At the highest int rate one sample would cover over 134,000 frames, so 100
    // give none. Rates of zero or below offer no usable ratio and pass frames through one for one.
    struct Case
    {
        const char *what;
        int rate;
        qsizetype frames;
        qsizetype samples;
    } cases[] = {
        {"44.1 kHz, a step that is no whole number of frames", 44100, 441, 160},
        {"8 kHz, two samples a frame", 8000, 100, 200},
        {"1 Hz, the furthest step up", 1, 2, 32000},
        {"no rate, frame for frame", 0, 100, 100},
        {"a rate below zero, frame for frame", -48000, 100, 100},
        {"the highest rate, nothing in so few frames", std::numeric_limits<int>::max(), 100, 0},
    };
    const qint16 quarter = 8192;
    for (const Case &c : cases) {
        QByteArray input;
        for (qsizetype frame = 0; frame < c.frames; ++frame)
            input.append(reinterpret_cast<const char *>(&quarter), sizeof quarter);
        AudioConverter converter({c.rate, 1, AudioFormat::Sample::int16}, 16000);
        const QByteArray output = converter.convert(input);
        // Checked before the loop, since a short or empty output would otherwise pass the level
        // checks unnoticed.
        ASSERT_EQ(output.size() / 2, c.samples) << c.what;
        for (qsizetype at = 0; at < output.size(); at += 2) {
            qint16 sample;
            std::memcpy(&sample, output.constData() + at, sizeof sample);
            // The mean of a constant input is that same constant; the tolerance of 1 is for
            // rounding.
            ASSERT_NEAR(sample, quarter, 1) << c.what << ", sample " << at / 2;
        }
    }
}

} // namespace
} // namespace talvo::test
