// What the workspace sheets cost on the main thread: a pasted list of fifty addresses made
// into tags and laid out, and a small workspace tile painted from a large logo.
#include "core/sphere/sheetrules.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/pages/workspace/spheretileview.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

QString pastedList(int count)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(u"person-"_s + QString::number(i) + u"@acme.example"_s);
    return addresses.join(u", "_s);
}

// The paste commits into tags, the field makes its chips, and the flow places them at the
// sheet's width.
void pasteFiftyAddresses(benchmark::State &state)
{
    const QString paste = pastedList(int(state.range(0)));
    EmailTags tags;
    tags.resize(440, 200);
    tags.show();
    qint64 chips = 0;
    int height = 0;
    for (auto _ : state) {
        const QStringList made = commitDraft({}, paste);
        tags.setState(made, {});
        height = tags.frame()->layout()->heightForWidth(440);
        tags.frame()->layout()->setGeometry(QRect(0, 0, 440, height));
        chips += tags.chips().size();
        state.PauseTiming();
        tags.setState({}, {});
        state.ResumeTiming();
    }
    state.counters["chips per paste"] = double(chips) / double(state.iterations());
    state.counters["field height"] = height;
}
BENCHMARK(pasteFiftyAddresses)->Arg(50)->Unit(benchmark::kMillisecond);

// A 26 px tile of a 4,096² logo: the view scales the logo once, so each paint draws a small
// image. Measured twice: the view's whole paint through render(), and the tile's drawing alone.
void paintSmallTileOfLargeLogo(benchmark::State &state)
{
    QImage logo(4096, 4096, QImage::Format_ARGB32_Premultiplied);
    logo.fill(QColor(40, 120, 220));
    SphereTileView tile(u"Acme"_s, 26);
    tile.setImage(logo, false);
    QImage target(52, 52, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    tile.render(&target); // the first paint scales
    for (auto _ : state) {
        tile.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["paints"] = double(state.iterations());
}
BENCHMARK(paintSmallTileOfLargeLogo)->Unit(benchmark::kMicrosecond);

void drawSmallTileOfScaledLogo(benchmark::State &state)
{
    const QImage logo = QImage(4096, 4096, QImage::Format_ARGB32_Premultiplied)
                            .scaled(52, 52, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage target(52, 52, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&target);
        paintSphereTile(painter, QRectF(0, 0, 26, 26), u"Acme"_s, &logo);
    }
    state.counters["paints"] = double(state.iterations());
}
BENCHMARK(drawSmallTileOfScaledLogo)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
