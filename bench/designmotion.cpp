// What the moving views cost per frame on the main thread: one frame of the live face (the
// melt goes through an offscreen image), one step of its springs, and styling and fading an
// agent's paragraph as each reveal frame does.
#include "ui/design/saidstyle.h"
#include "ui/design/talvoface.h"
#include "ui/design/talvolivemotion.h"

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

void liveFaceFrameWorking(benchmark::State &state)
{
    const TalvoLiveMotion motion(true);
    const int side = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(liveFaceFrame(motion, side, 2));
}
BENCHMARK(liveFaceFrameWorking)->Arg(22)->Arg(96)->Unit(benchmark::kMicrosecond);

void liveMotionStep(benchmark::State &state)
{
    TalvoLiveMotion motion(false);
    for (auto _ : state) {
        motion.step(true, 1.0 / 30);
        benchmark::DoNotOptimize(motion.clock);
    }
}
BENCHMARK(liveMotionStep);

void styledAndFadedParagraph(benchmark::State &state)
{
    const QString said = QStringLiteral(
        "I looked at the failing build in `src/ui/design/saidtext.cpp` and found the cause: the **fill** step "
        "read the wrong block. Details are in #42 and https://example.com/build/1337, and I fixed it, all of them.");
    for (auto _ : state)
        benchmark::DoNotOptimize(fadedSaid(styledSaid(said), {0.9, 0.7, 0.5, 0.3, 0.1}, Qt::white));
}
BENCHMARK(styledAndFadedParagraph)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
