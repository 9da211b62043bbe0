// What voice input costs as it listens: the level of one 2,048-frame buffer (the meter moves
// about 23 times a second), the conversion of that buffer from a 48 kHz stereo microphone to
// 16 kHz mono, a 10-minute talk's worth of buffers through both, whose memory stays that of one
// buffer (the converter keeps no history), and the recogniser writing down 10 seconds of a
// recorded voice (it must keep up with speech; its model is loaded before the clock starts).
#include "core/platform/audiocapture.h"
#include "core/platform/pocketsphinxrecognizer.h"

#include <QCoroFuture>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace talvo {
namespace {

constexpr int frames = 2048;

std::vector<float> speechLike()
{
    std::vector<float> samples(frames);
    for (int index = 0; index < frames; ++index)
        samples[index] = float(0.3 * std::sin(2 * std::numbers::pi * 220 * index / 48000.0)
                               + 0.1 * std::sin(2 * std::numbers::pi * 1330 * index / 48000.0));
    return samples;
}

QByteArray stereoBuffer()
{
    const std::vector<float> mono = speechLike();
    QByteArray bytes;
    for (float sample : mono) {
        bytes.append(reinterpret_cast<const char *>(&sample), sizeof sample);
        bytes.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    return bytes;
}

void levelOfABuffer(benchmark::State &state)
{
    const std::vector<float> samples = speechLike();
    for (auto _ : state)
        benchmark::DoNotOptimize(level(samples));
}
BENCHMARK(levelOfABuffer)->Unit(benchmark::kMicrosecond);

void convertABuffer(benchmark::State &state)
{
    const QByteArray buffer = stereoBuffer();
    AudioConverter converter({48000, 2, AudioFormat::Sample::float32}, 16000);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(buffer));
}
BENCHMARK(convertABuffer)->Unit(benchmark::kMicrosecond);

// Ten minutes at 48 kHz: about 14,000 buffers, each measured and converted, then let go.
void tenMinutesOfTalk(benchmark::State &state)
{
    const QByteArray buffer = stereoBuffer();
    const AudioFormat format{48000, 2, AudioFormat::Sample::float32};
    for (auto _ : state) {
        AudioConverter converter(format, 16000);
        qint64 converted = 0;
        for (int index = 0; index < 600 * 48000 / frames; ++index) {
            benchmark::DoNotOptimize(level(firstChannel(buffer, format)));
            converted += converter.convert(buffer).size();
        }
        benchmark::DoNotOptimize(converted);
    }
}
BENCHMARK(tenMinutesOfTalk)->Unit(benchmark::kMillisecond)->Iterations(1);

void waitFor(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    [](QCoro::Task<> task, bool &done, QEventLoop &loop) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

void tenSecondsWrittenDown(benchmark::State &state)
{
    QFile recording(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    if (!PocketSphinxRecognizer::installed() || !recording.open(QIODevice::ReadOnly)) {
        state.SkipWithError("needs pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    const QByteArray voice = recording.readAll();
    QByteArray tenSeconds;
    while (tenSeconds.size() < 10 * 16000 * 2)
        tenSeconds += voice;
    tenSeconds.truncate(10 * 16000 * 2);
    {
        PocketSphinxRecognizer warm; // loads the model once
        warm.open(QStringLiteral("en-US"), {});
        waitFor(warm.finish(false));
    }
    for (auto _ : state) {
        PocketSphinxRecognizer recognizer;
        QString words;
        recognizer.onResult = [&words](const SpeechRecognizer::Result &result) { words = result.text; };
        recognizer.open(QStringLiteral("en-US"), {});
        for (qsizetype at = 0; at < tenSeconds.size(); at += 4096)
            recognizer.feed(tenSeconds.mid(at, 4096));
        waitFor(recognizer.finish(false));
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(tenSecondsWrittenDown)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace talvo
