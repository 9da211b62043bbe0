// Decoding a list of 5,000 jobs with every field filled: the whole decode (parse and
// mapping into records) against the JSON parse alone. The mapping should cost no more
// than the parse, so the ratio of the two stays at or below 2.
// Run it on a quiet machine: other work on the machine moves both figures.
//
//     build/bench/talvo_bench_records

#include "fulljob.h"

#include "core/records/coding/json.h"
#include "core/records/job.h"
#include "ratioreporter.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace talvo {
namespace {

constexpr int jobCount = 5000;

using fulljob::job;

const QByteArray &jobListBytes()
{
    static const QByteArray bytes = [] {
        QList<Job> jobs;
        jobs.reserve(jobCount);
        for (int i = 0; i < jobCount; ++i)
            jobs.append(job(i));
        return toJsonBytes(jobs);
    }();
    return bytes;
}

void parseOnly(benchmark::State &state)
{
    const QByteArray &bytes = jobListBytes();
    for (auto _ : state) {
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Bytes to records: parse, mapping, and freeing the parsed document. The records are
// freed outside the timing: that is their reader's cost, not decoding's.
void decodeJobs(benchmark::State &state)
{
    const QByteArray &bytes = jobListBytes();
    for (auto _ : state) {
        auto jobs = std::make_unique<QList<Job>>(fromJson<QList<Job>>(bytes));
        benchmark::DoNotOptimize(jobs);
        state.PauseTiming();
        jobs.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The same with the records freed inside the timing, for comparison.
void decodeAndFreeJobs(benchmark::State &state)
{
    const QByteArray &bytes = jobListBytes();
    for (auto _ : state) {
        QList<Job> jobs = fromJson<QList<Job>>(bytes);
        benchmark::DoNotOptimize(jobs);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(decodeJobs)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(decodeAndFreeJobs)->Unit(benchmark::kMillisecond)->Iterations(8);

// Compares the mean times after the usual table.
void summarise(const RatioReporter &reporter)
{
    const double parse = reporter.seconds("parseOnly");
    const double decode = reporter.seconds("decodeJobs");
    const double decodeAndFree = reporter.seconds("decodeAndFreeJobs");
    if (parse <= 0)
        return;
    std::printf("\n%d jobs, %lld bytes of JSON\n", jobCount, static_cast<long long>(jobListBytes().size()));
    std::printf("parse alone %.1f ms\n", parse * 1e3);
    if (decode > 0)
        std::printf("decode %.1f ms (mapping %.1f ms): decode/parse ratio %.2f, target at most 2.00\n",
                    decode * 1e3, (decode - parse) * 1e3, decode / parse);
    if (decodeAndFree > 0)
        std::printf("decode and free the records %.1f ms: ratio %.2f\n", decodeAndFree * 1e3,
                    decodeAndFree / parse);
}

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    talvo::RatioReporter reporter(talvo::summarise);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
