// The live transcript store and its model under a streaming job. The fixture is the store
// full: 2,000 entries, 70 % tool rows with 80-character summaries and 30 % said rows of 600
// characters, watched by a TranscriptModel of all entries.
//
// - Delta: text appends at 10,000 a second, spread over the last 20 entries; the mean of one
//   apply (the model only notes it).
// - DeltaTurn: one event-loop turn's worth of those appends (167, a 60 Hz turn) and the
//   model's flush after them; the flush is timed on its own.
// - NewEntriesTurn: 1,000 new entries into the full store and the flush, trims included.
// - Pass: a load pass of 200 pages of 500 entries; the time per page, merge and trim
//   included (making the page's entries too, so it is an upper bound).
// - Memory: the heap the fixture takes (mallinfo2) and its bytes per entry beyond the text;
//   then 1,000,000 more appends of 100 characters, which must leave the store within its
//   limits.
//
//     build/bench/talvo_bench_transcript

#include "core/feed/livesession.h"
#include "core/models/transcriptmodel.h"
#include "support/transcriptentries.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;

using bench::fixtureEntry;
using bench::job;
using bench::noDetail;
using bench::noPage;

struct Fixture
{
    LiveSession session{job, noPage, noDetail};
    TranscriptModel model{session};
    qint64 next = 1;

    explicit Fixture(int entries = 2000)
    {
        add(entries);
        model.flush();
    }
    void add(int count)
    {
        for (int i = 0; i < count; ++i)
            session.apply(TranscriptEvent{job, fixtureEntry(next++), {}, {}});
    }
};

void Delta(benchmark::State &state)
{
    Fixture f;
    const QString piece = QStringLiteral("word ");
    qint64 i = 0;
    for (auto _ : state) {
        f.session.apply(TranscriptEvent{job, {}, f.next - 1 - (i++ % 20), piece});
        if (i % 167 == 0) {
            state.PauseTiming();
            f.model.flush();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(Delta);

void DeltaTurn(benchmark::State &state)
{
    Fixture f;
    const QString piece = QStringLiteral("word ");
    qint64 i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int d = 0; d < 167; ++d)
            f.session.apply(TranscriptEvent{job, {}, f.next - 1 - (i++ % 20), piece});
        state.ResumeTiming();
        f.model.flush();
    }
}
BENCHMARK(DeltaTurn)->Unit(benchmark::kMicrosecond);

void NewEntriesTurn(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        QList<TranscriptEvent> batch;
        batch.reserve(1000);
        for (int i = 0; i < 1000; ++i)
            batch.append(TranscriptEvent{job, fixtureEntry(f.next++), {}, {}});
        state.ResumeTiming();
        for (const TranscriptEvent &event : std::as_const(batch))
            f.session.apply(event);
        f.model.flush();
    }
}
BENCHMARK(NewEntriesTurn)->Unit(benchmark::kMillisecond);

void Pass(benchmark::State &state)
{
    constexpr int pageCount = 200, pageSize = 500;
    Clock::duration spent{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        qint64 served = 0;
        LiveSession session(
            job,
            [&](std::optional<qint64> after, CancellationToken) -> QCoro::Task<TranscriptPage> {
                TranscriptPage page;
                const qint64 from = after.value_or(0) + 1;
                if (served < pageCount) {
                    ++served;
                    page.entries.reserve(pageSize);
                    for (qint64 n = from; n < from + pageSize; ++n)
                        page.entries.append(fixtureEntry(n));
                    page.next = from + pageSize - 1;
                }
                co_return page;
            },
            noDetail);
        TranscriptModel model(session);
        const QCoro::Task<> pass = session.refresh();
        if (session.size() != 2000)
            state.SkipWithError("the pass did not end at once");
        model.flush();
        spent += Clock::now() - start;
    }
    state.counters["perPage_ms"] =
        std::chrono::duration<double, std::milli>(spent).count() / double(state.iterations() * pageCount);
}
BENCHMARK(Pass)->Unit(benchmark::kMillisecond);

void Memory(benchmark::State &state)
{
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto f = std::make_unique<Fixture>();
        const size_t held = mallinfo2().uordblks - before;
        const double textBytes = double(f->session.textCharacters() + 2000 * 0.7 * 80) * 2;
        state.counters["heap_MB"] = double(held) / 1e6;
        state.counters["perEntryBeyondText_B"] = (double(held) - textBytes) / 2000;

        const QString piece(100, u'x');
        for (int i = 0; i < 1000000; ++i)
            f->session.apply(TranscriptEvent{job, {}, f->next - 1 - (i % 20), piece});
        f->model.flush();
        state.counters["afterAppends_MB"] = double(mallinfo2().uordblks - before) / 1e6;
        state.counters["afterAppends_text_Mi"] = double(f->session.textCharacters()) / (1024 * 1024);
        if (f->session.size() > f->session.limits().entries
            || f->session.textCharacters() > f->session.limits().allText)
            state.SkipWithError("past the limits");
    }
}
BENCHMARK(Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace talvo
