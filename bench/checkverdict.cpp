// Reading a failed test run's console output: 16 MiB of build and test lines, 5,000 of
// them XCTest and test-library results, read for its verdict (failing tests, issue
// messages, build failure and the Mac's own trouble).
//
//     build/bench/talvo_bench_checkverdict
//
// Bytes per second is the size of the output in UTF-8, as the tool printed it.

#include "core/mac/checkoutput.h"

#include <benchmark/benchmark.h>

namespace talvo::maccheck {
namespace {

QString consoleOutput(qsizetype size, int testLines)
{
    QString output;
    output.reserve(size + 256);
    const QString noise = QStringLiteral("CompileSwift normal arm64 /Users/ci/work/Sources/App/Feature/View.swift "
                                         "(in target 'App' from project 'App')\n");
    const qsizetype noiseLines = (size / noise.size()) - testLines;
    const qsizetype every = std::max<qsizetype>(1, noiseLines / testLines);
    int written = 0;
    for (qsizetype line = 0; output.size() < size; ++line) {
        if (line % every == 0 && written < testLines) {
            const int n = written++;
            switch (n % 4) {
            case 0:
                output += QStringLiteral("Test Case '-[AppTests test%1]' started.\n").arg(n);
                break;
            case 1:
                output += QStringLiteral("Test Case '-[AppTests test%1]' passed (0.002 seconds).\n").arg(n);
                break;
            case 2:
                output += QStringLiteral("/src/T.m:%1: error: -[AppTests test%1] : XCTAssertEqual failed\n").arg(n);
                break;
            default:
                output += QStringLiteral("✘ Test check%1() failed after 0.1 seconds with 1 issue.\n").arg(n);
            }
        } else {
            output += noise;
        }
    }
    return output;
}

void verdictOfAFailedRun(benchmark::State &state)
{
    const QString output = consoleOutput(state.range(0) * 1024 * 1024, 5000);
    const Command command{QStringLiteral("Test"), {QStringLiteral("xcodebuild"), QStringLiteral("test")}, 1200, {}};
    Attempt attempt;
    attempt.status = 65;
    attempt.output = output;
    attempt.bundled = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(verdict(attempt, command));
    state.SetBytesProcessed(state.iterations() * output.toUtf8().size());
}
BENCHMARK(verdictOfAFailedRun)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo::maccheck

BENCHMARK_MAIN();
