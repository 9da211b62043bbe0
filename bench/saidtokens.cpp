// What redrawing an arriving answer costs: the reveal is recomputed on every frame of its
// animation, and the tokens are found once per shown text.
#include "core/records/conversation/saidtokens.h"
#include "core/records/conversation/saidmarkdown.h"

#include <benchmark/benchmark.h>

namespace {

// A reply of the usual kind, repeated to the given number of words.
QString reply(int words)
{
    const QString sentence =
        QStringLiteral("I fixed the retry in src/upload/retry.swift and opened acme/web#412; run `swift test` "
                       "or see https://github.com/acme/web/pull/412 for the diff. ");
    QString text;
    while (text.count(u' ') < words)
        text += sentence;
    return text;
}

void revealedPerFrame(benchmark::State &state)
{
    const QString text = reply(int(state.range(0)));
    const QList<double> earliest;
    double elapsed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvo::SaidTokens::revealed(text, earliest, elapsed));
        elapsed += 1.0 / 60;
    }
}
BENCHMARK(revealedPerFrame)->Arg(50)->Arg(400);

void tokensOfAReply(benchmark::State &state)
{
    const QString text = reply(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::SaidTokens::tokens(text));
}
BENCHMARK(tokensOfAReply)->Arg(50)->Arg(400);

// Hostile runner text: a control character, a long run of "." then "#". Each doubling of
// the text should about double the time; 64,000 characters stay under 10 ms.
void tokensOfALongRun(benchmark::State &state)
{
    const QString text = QChar(0x01) + QString(qsizetype(state.range(0)) - 2, u'.') + u'#';
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::SaidTokens::tokens(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(tokensOfALongRun)
    ->Arg(4'000)
    ->Arg(8'000)
    ->Arg(16'000)
    ->Arg(32'000)
    ->Arg(64'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Inline markdown over a run of one of its marks, then a letter: (mark, length).
void inlineMarkdownOfALongRun(benchmark::State &state)
{
    const QString text = QString(qsizetype(state.range(1)) - 1, QChar(char16_t(state.range(0)))) + u'x';
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::inlineMarkdown(text));
}
BENCHMARK(inlineMarkdownOfALongRun)
    ->ArgsProduct({{'*', '_', '~', '`', '[', ']', '(', ')', '<', '\\', '!'}, {16'000, 64'000}})
    ->Unit(benchmark::kMillisecond);

void inlineMarkdownOfDetails(benchmark::State &state)
{
    const QString text = QStringLiteral("**Done.** I changed `retry()` to back off; see [the PR](https://a.io/1). ")
                             .repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(talvo::inlineMarkdown(text));
}
BENCHMARK(inlineMarkdownOfDetails)->Arg(1)->Arg(20);

} // namespace

BENCHMARK_MAIN();
