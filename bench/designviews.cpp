// What the design system's views cost on the main thread: breaking answer pills into rows
// (every layout question measures again, with no cache), building and laying out a full
// decision card, and one tick of the shared clock over two hundred visible bones.
#include "ui/design/animationclock.h"
#include "ui/design/askcard.h"
#include "ui/design/bones.h"
#include "ui/design/centeredflow.h"

#include <QImage>
#include <QLayout>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

void breakingRows(benchmark::State &state)
{
    const qsizetype count = state.range(0);
    // Ideal widths cycle through 60, 77, 94, 111 and 128. Asked with a width, a pill answers twice
    // the height, as if its words had wrapped.
    const FlowMeasure measure = [](qsizetype index, std::optional<qreal> width) {
        const QSizeF ideal(60 + 17 * (index % 5), 32);
        return width ? QSizeF(*width, 64) : ideal;
    };
    // Breaking and placing are timed together and must be given the same width and spacing. Five
    // pills already add up to 470, past 420, so even the small case cannot stand in one row at
    // ideal widths.
    for (auto _ : state)
        benchmark::DoNotOptimize(placeRows(breakRows(count, measure, 420, 8), QRectF(0, 0, 420, 400), 8, false));
}
BENCHMARK(breakingRows)->Arg(5)->Arg(200);

AskContent fullCard()
{
    AskContent content;
    content.kind = QStringLiteral("Permission");
    content.source = QStringLiteral("brindle/talvo · fix-flaky-upload-test");
    content.title = QStringLiteral("Run the database migration on the staging server before the tests?");
    content.happened = QStringLiteral("The agent finished the schema change and wants to apply it to staging.");
    content.detail = QStringLiteral("$ ./manage.py migrate --database staging");
    content.plan = QStringLiteral("## Plan\n1. Apply the migration\n2. Run `make integration`\n- Roll back if needed");
    content.options = {
        CardOption{QStringLiteral("Allow once"), QStringLiteral("allow"), QStringLiteral("Only this one"), true,
                   CardOption::Role::plain},
        CardOption{QStringLiteral("Always allow"), QStringLiteral("always"), std::nullopt, false,
                   CardOption::Role::plain},
        CardOption{QStringLiteral("Deny"), QStringLiteral("deny"), std::nullopt, false, CardOption::Role::destructive},
    };
    content.explains = true;
    content.onChoose = [](const CardOption &) {};
    content.onLater = [] {};
    return content;
}

void buildingADecisionCard(benchmark::State &state)
{
    // Content, card and layout are made anew each time, and the card's destruction is timed as
    // well.
    for (auto _ : state) {
        AskCard card(fullCard());
        // The height depends on how the text wraps at 560, so it is asked for that width first.
        card.resize(560, card.layout()->totalHeightForWidth(560));
        // The card is never shown and no event loop turns here, so the layout has to be run by
        // hand.
        card.layout()->activate();
        benchmark::DoNotOptimize(card.height());
    }
}
BENCHMARK(buildingADecisionCard)->Unit(benchmark::kMicrosecond);

void oneTickOverTwoHundredBones(benchmark::State &state)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Forty rows of five make the two hundred bones.
    for (int i = 0; i < 40; ++i)
        layout->addWidget(new RowBones(5));
    window.resize(400, 4000);
    window.show();
    // Made after the resize, so that the image matches the window that is painted into it.
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Paints the window and its children at once, without waiting for a paint event.
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["clocks"] = AnimationClock::shared().isRunning() ? 1 : 0;
}
BENCHMARK(oneTickOverTwoHundredBones)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
