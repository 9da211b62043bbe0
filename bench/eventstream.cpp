// Reading the runner's event stream: a 64 MiB stream of job and transcript events, fed in
// chunks of random sizes (1 byte to 64 KiB), through the framing alone and through the
// framing with the dispatch of every event into its record.
//
//     build/bench/talvo_bench_eventstream
//
// Bytes per second is the stream's own size; events per second counts framed events.

#include "core/runner/eventframer.h"
#include "core/runner/runnerevent.h"

#include <benchmark/benchmark.h>

#include <random>

namespace talvo {
namespace {

constexpr qsizetype streamSize = 64 * 1024 * 1024;

// Indexed by i % 4 together with the steps below, so both arrays need four entries and their order
// pairs them: i = 5 gives "running" with "Running swift test".
const char *const statuses[] = {"queued", "running", "done", "failed"};
const char *const steps[] = {"Reading the code", "Running swift test", "Writing the fix", "Publishing"};
const char *const tools[] = {"bash", "read", "edit", "grep"};

// The id is i % 500 in hex, so i = 755 gives j-ff, and later events name the same jobs again.
QByteArray jobEvent(int i)
{
    const QByteArray id = "j-" + QByteArray::number(i % 500, 16);
    // The doubled backslash leaves a JSON escape in the text. A real line break there would end
    // the data line in the middle of the object; only the blank line at the end closes the event.
    return "event: job\ndata: {\"id\":\"" + id
        + "\",\"request\":\"Fix the crash when the settings sheet closes twice\\nIt happens on the second "
          "close.\",\"agent\":\"claude\",\"account\":\"acc-work\",\"repo\":\"brindle/talvo\",\"branch\":\"talvo/fix-"
        + id + "\",\"base\":\"dev\",\"pr\":" + QByteArray::number(400 + i % 97)
        + ",\"kind\":\"fix\",\"task\":\"Find why closing the settings sheet twice crashes and fix it.\","
          "\"title\":\"Settings sheet double close\",\"status\":\""
        + statuses[i % 4] + "\",\"step\":\"" + steps[i % 4]
        + "\",\"summary\":\"Guarded the sheet's close handler against a second call.\",\"session\":\"sess-01HV8\","
          "\"created\":\"2026-03-01T09:30:00Z\",\"started\":\"2026-03-01T09:30:12Z\",\"commits\":"
        + QByteArray::number(i % 5)
        + ",\"pushed\":0,\"summaries\":[\"First round: reproduced the crash.\",\"Second round: added the guard.\"],"
          "\"rounds\":3,\"round\":2,\"check\":\"swift test --filter SettingsTests\",\"model\":\"claude-opus\","
          "\"complexity\":\"complex\",\"effort\":\"high\",\"reads\":[\"Sources/Settings/SettingsSheet.swift\","
          "\"Tests/SettingsTests.swift\"],\"notes\":[\"Keep the public API unchanged.\"],\"phase\":\"review\","
          "\"files\":[\"Sources/Settings/SettingsSheet.swift\",\"Tests/SettingsTests.swift\"],"
          "\"startCommit\":\"0f4c2a7be19d6e35a8f0c1d2e3b4a5968778695a\"}\n\n";
}

// Two shapes: when i divides by 3, a short append without an id line, otherwise a whole entry with
// one. The append mixes JSON escapes with raw UTF-8 bytes, so a chunk border can fall inside a
// character.
QByteArray transcriptEvent(int i)
{
    const QByteArray job = "\"job\":\"j-" + QByteArray::number(i % 500, 16) + "\"";
    if (i % 3 == 0) {
        return "event: transcript\ndata: {" + job + ",\"n\":" + QByteArray::number(i)
            + ",\"append\":\" and then the test passed on the second run \\u2014 caf\\u00e9 \xe2\x9c\x93\"}\n\n";
    }
    return "id: " + QByteArray::number(i) + "\nevent: transcript\ndata: {" + job + ",\"entry\":{\"n\":"
        + QByteArray::number(i) + ",\"at\":\"2026-03-02T09:00:00Z\",\"kind\":\"tool\",\"tool\":\"" + tools[i % 4]
        + "\",\"summary\":\"swift test --filter SettingsTests\",\"state\":\"done\",\"seconds\":12.5,"
          "\"file\":\"Tests/SettingsTests.swift\"}}\n\n";
}

// Each chunk end is an exclusive offset and the next chunk's start: ends 4 and 10 mean bytes 0 to
// 3, then 4 to 9. The last end equals the size of the bytes.
struct Stream
{
    QByteArray bytes;
    QList<qsizetype> chunkEnds;
    qint64 events = 0;
};

// One job event to four transcript events, with a keep-alive comment now and then.
const Stream &stream()
{
    static const Stream built = [] {
        Stream stream;
        // The loop may pass streamSize by its last event and a keep-alive; the extra room avoids a
        // regrowth for that.
        stream.bytes.reserve(streamSize + 4096);
        for (int i = 0; stream.bytes.size() < streamSize; ++i) {
            // Of i = 0 to 14, three are job events (0, 5, 10), four are appends (3, 6, 9, 12) and
            // eight are whole entries.
            stream.bytes += i % 5 == 0 ? jobEvent(i) : transcriptEvent(i);
            if (i % 200 == 0)
                stream.bytes += ": keep-alive\n\n";
            // Keep-alives are not counted, so the framer must yield nothing for them or the check
            // in feed fails.
            ++stream.events;
        }
        // A fixed seed repeats the same cuts on each run with the same standard library.
        std::mt19937 random(20260301);
        std::uniform_int_distribution<qsizetype> size(1, 64 * 1024);
        for (qsizetype at = 0; at < stream.bytes.size();) {
            // The cap ends the last chunk exactly at the end of the stream.
            at = std::min(stream.bytes.size(), at + size(random));
            stream.chunkEnds.append(at);
        }
        return stream;
    }();
    return built;
}

template<class Take>
void feed(benchmark::State &state, Take take)
{
    // The first call builds the stream, so this stays ahead of the timed loop.
    const Stream &input = stream();
    qint64 taken = 0;
    for (auto _ : state) {
        // A new framer for each pass starts without leftovers from the one before.
        EventFramer framer;
        QList<EventFramer::Event> events;
        qsizetype start = 0;
        for (const qsizetype end : input.chunkEnds) {
            events.clear();
            framer.feed(QByteArrayView(input.bytes).sliced(start, end - start), events);
            start = end;
            for (const EventFramer::Event &event : std::as_const(events))
                taken += take(event);
        }
    }
    // An event that take answers with 0 also counts as missing, so a failed dispatch is reported
    // here too.
    if (taken != input.events * state.iterations())
        state.SkipWithError("not every event came through");
    state.SetBytesProcessed(state.iterations() * input.bytes.size());
    state.counters["events/s"] = benchmark::Counter(double(taken), benchmark::Counter::kIsRate);
}

void framing(benchmark::State &state)
{
    feed(state, [](const EventFramer::Event &) { return 1; });
}
BENCHMARK(framing)->Unit(benchmark::kMillisecond)->UseRealTime();

void framingAndDispatch(benchmark::State &state)
{
    feed(state, [](const EventFramer::Event &event) {
        const auto dispatched = dispatchRunnerEvent(event.name, event.data);
        benchmark::DoNotOptimize(dispatched);
        return dispatched ? 1 : 0;
    });
}
BENCHMARK(framingAndDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace talvo

BENCHMARK_MAIN();
