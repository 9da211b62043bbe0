// What a tool step's output block keeps of a long output, on the main thread each time the
// step unfolds or its row's editor is made again while scrolling.
//
// - TailOfOneLongLine: a line feed, then one 300,000-character line (minified output), its
//   tail kept (target: at most 2 ms).
// - TailOfManyLines: 60,000 short lines, the last 5,000 kept, for comparison.
//
//     build/bench/talvo_bench_tooldetail

#include "ui/pages/transcript/tooldetail.h"
#include "ratioreporter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace talvo {
namespace {

void TailOfOneLongLine(benchmark::State &state)
{
    const QString output = u'\n' + QString(300000, u'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(keptForBlock(output, KeepEnd::tail));
}

void TailOfManyLines(benchmark::State &state)
{
    const QString output = QStringLiteral("0123456789\n").repeated(60000);
    for (auto _ : state)
        benchmark::DoNotOptimize(keptForBlock(output, KeepEnd::tail));
}

BENCHMARK(TailOfOneLongLine)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(TailOfManyLines)->Unit(benchmark::kMillisecond)->Iterations(8);

void summarise(const RatioReporter &reporter)
{
    const double longLine = reporter.seconds("TailOfOneLongLine");
    if (longLine <= 0)
        return;
    std::printf("\none 300,000-character line after a line feed: %.2f ms, target at most 2 ms%s\n", longLine * 1e3,
                longLine * 1e3 <= 2 ? "" : " (missed)");
}

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    talvo::RatioReporter reporter(talvo::summarise);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
