// What the artifact views cost and hold: the content policy put into a 5 MB page, 2 MiB of
// markdown cut into blocks, fifty page cards in a scrolled list (live previews are counted:
// at most four), and a canvas of 24 frames scrolled to one corner (live views counted: only
// the frames in view).
#include "core/records/artifacts/artifactanswer.h"
#include "core/records/artifacts/markdownblocks.h"
#include "ui/design/artifactcard.h"
#include "ui/pages/artifacts/artboard.h"
#include "ui/pages/artifacts/artifactweb.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

// The page is built once before the timed loop, so an iteration measures only making the answer
// from it. The response brings a content policy header of its own, so that case is covered too.
void policyInLargePage(benchmark::State &state)
{
    // A byte order mark and a comment stand ahead of the doctype, so the markup does not begin at
    // the first byte.
    QByteArray page = "\xEF\xBB\xBF<!-- made by an agent -->\n<!DOCTYPE html><html><body>";
    while (page.size() < 5 * 1024 * 1024)
        page += "<p>Row of a very long generated report, with <b>markup</b> and numbers 1234567890.</p>\n";
    const ArtifactAnswer::Headers headers{{"Content-Type", "text/html"}, {"Content-Security-Policy", "img-src *"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ArtifactAnswer::from(200, headers, page, QStringLiteral("index.html")));
}
BENCHMARK(policyInLargePage)->Unit(benchmark::kMillisecond);

void markdownBlocks(benchmark::State &state)
{
    QString text;
    int i = 0;
    // Stops at the first whole section that reaches the limit, so the text can pass it by part of
    // a section. The CRLF line ends are part of the input.
    while (text.size() < MarkdownBlocks::maxCharacters) {
        text += QStringLiteral("## Section %1\r\n\r\nA paragraph of prose that runs on for a while,\r\nover two "
                               "lines.\r\n\r\n```\r\ncode line %1\r\n```\r\n\r\n")
                    .arg(++i);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownBlocks::parse(text));
}
BENCHMARK(markdownBlocks)->Unit(benchmark::kMillisecond);

// Handling one event can post others, so a single pass may leave work behind. The counts below are
// read only after these rounds.
void settle()
{
    for (int round = 0; round < 5; ++round)
        QApplication::processEvents();
}

// Stands in for the web module: a plain widget per page, counted.
class CountingWeb : public ArtifactWeb
{
public:
    QWidget *makePage(const Page &, QWidget *parent) override { return new QWidget(parent); }
    void setZoom(QWidget *, double) override { }
    QWidget *makePdf(const QByteArray &, QWidget *parent) override { return new QWidget(parent); }
};

void fiftyPageCards(benchmark::State &state)
{
    // The opener and the preview maker are set for the class, not for one card, so they outlive
    // this function unless cleared at its end.
    ArtifactCard::setOpener([](const ArtifactCard &) {});
    ArtifactCard::setPreviewMaker([](const ArtifactRef &, QWidget *parent) { return new QWidget(parent); });
    QScrollArea area;
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    RunnerArtifact page;
    page.kind = QStringLiteral("html");
    page.title = QStringLiteral("Pricing page");
    for (int i = 0; i < 50; ++i) {
        page.id = QStringLiteral("a%1").arg(i);
        column->addWidget(new ArtifactCard({page.id, 1}, page, false, std::nullopt));
    }
    area.setWidget(list);
    area.setWidgetResizable(true);
    area.resize(480, 600);
    area.show();
    int most = 0;
    for (auto _ : state) {
        QScrollBar *bar = area.verticalScrollBar();
        // A step of 400 is less than the 600 high area, so neighbouring views overlap. The bar
        // clamps at its maximum and the next step starts over: with a maximum of 1000 it goes 0,
        // 400, 800, 1000, 0.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 400);
        settle();
        most = std::max(most, ArtifactCard::livePreviews());
    }
    state.counters["most live previews"] = most;
    ArtifactCard::setPreviewMaker({});
    ArtifactCard::setOpener({});
}
BENCHMARK(fiftyPageCards)->Unit(benchmark::kMillisecond);

void canvasOfTwentyFour(benchmark::State &state)
{
    QList<CanvasFrame> frames;
    // Six columns by four rows, 20 apart: frame 13 is in column 1, row 2, at 420, 640. The integer
    // division picks the row.
    for (int i = 0; i < 24; ++i)
        frames.append({QStringLiteral("Frame %1").arg(i), QStringLiteral("f%1.html").arg(i), double(i % 6) * 420,
                       double(i / 6) * 320, 400, 300, std::nullopt});
    // Declared before the board, which is given its address, so that it is destroyed after the
    // board.
    CountingWeb web;
    Artboard board({QStringLiteral("c1"), 1}, frames, nullptr, nullptr, &web);
    board.resize(900, 600);
    board.show();
    board.setChosenZoom(1);
    settle();
    int most = 0;
    for (auto _ : state) {
        // The frames span 2500 across against a board 900 wide, so there is room to scroll
        // sideways.
        QScrollBar *bar = board.horizontalScrollBar();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 300);
        settle();
        most = std::max(most, board.liveViews());
    }
    state.counters["most live views"] = most;
}
BENCHMARK(canvasOfTwentyFour)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
