// What the workspace views cost on the main thread: a pasted list of fifty addresses made
// into tags and laid out (within 4 ms), a small workspace tile painted from a large logo, and the settings
// page's members: a refresh that changes one of a thousand, and a thousand rows laid out and
// painted at a new width (within 16 ms); the sidebar's workspace panel of a thousand members: one member changed, and the
// panel painted.
#include "core/app/chatstate.h"
#include "core/models/spherememberlistmodel.h"
#include "core/platform/settings.h"
#include "core/sphere/sheetrules.h"
#include "ui/pages/workspace/fieldkit.h"
#include "ui/pages/workspace/spherepanel.h"
#include "ui/pages/workspace/spherepanelrows.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/pages/workspace/spheretileview.h"

#include "support/seededsphere.h"
#include "support/targetreporter.h" // bench/support

#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QLayout>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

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
        QApplication::processEvents(); // the turn of the loop between two pastes
        state.ResumeTiming();
    }
    state.counters["chips per paste"] = double(chips) / double(state.iterations());
    state.counters["field height"] = height;
}
BENCHMARK(pasteFiftyAddresses)->Arg(50)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool pasteTarget = bench::timeTarget("pasteFiftyAddresses", 4);

// Fifty addresses pasted after fifty already there: the fifty chips there are kept.
void pasteFiftyMoreAddresses(benchmark::State &state)
{
    const QStringList first = commitDraft({}, pastedList(50));
    QStringList more;
    for (int i = 50; i < 100; ++i)
        more.append(u"person-"_s + QString::number(i) + u"@acme.example"_s);
    const QString paste = more.join(u", "_s);
    EmailTags tags;
    tags.resize(440, 200);
    tags.show();
    for (auto _ : state) {
        state.PauseTiming();
        tags.setState(first, {});
        QApplication::processEvents();
        state.ResumeTiming();
        tags.setState(commitDraft(first, paste), {});
        const int height = tags.frame()->layout()->heightForWidth(440);
        tags.frame()->layout()->setGeometry(QRect(0, 0, 440, height));
        state.PauseTiming();
        tags.setState({}, {});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(pasteFiftyMoreAddresses)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool pasteMoreTarget = bench::timeTarget("pasteFiftyMoreAddresses", 4);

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

QList<SphereMember> members(int count)
{
    QList<SphereMember> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString owner = u"person-"_s + QString::number(i) + u"@acme.example"_s;
        list.append({u"talvi-"_s + owner,
                     owner,
                     u"Person "_s + QString::number(i) + u"'s Talvo"_s,
                     true,
                     {},
                     u"ed25519:"_s + QString::number(i * 7919, 16).repeated(6),
                     std::nullopt,
                     i % 3 == 0});
    }
    return list;
}

std::shared_ptr<test::SeededSphere> thousandMembers()
{
    auto sphere = std::make_shared<test::SeededSphere>();
    sphere->seedJoined(u"me@acme.example"_s, u"acme"_s, u"Acme"_s);
    sphere->seedAdmin(true, true, {u"me@acme.example"_s});
    sphere->setMembers(members(1000));
    return sphere;
}

// A refresh whose answer differs from the last in one member's key: one row is told, the
// list is never reset.
void refreshChangingOneOfThousand(benchmark::State &state)
{
    const auto sphere = thousandMembers();
    SphereMemberListModel model(*sphere);
    qint64 changed = 0;
    qint64 reset = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&reset] { ++reset; });
    QList<SphereMember> list = sphere->members();
    int round = 0;
    for (auto _ : state) {
        list[500].changedTo = u"ed25519:new"_s + QString::number(++round);
        sphere->setMembers(list);
    }
    state.counters["dataChanged per refresh"] = double(changed) / double(state.iterations());
    state.counters["resets"] = double(reset);
}
BENCHMARK(refreshChangingOneOfThousand)->Unit(benchmark::kMillisecond);

// The page of a thousand members in a window-sized scroll area, laid out at a new width and
// painted, as a resize of the window does; every row is measured, the ones in view painted.
void layOutAndPaintThousandRows(benchmark::State &state)
{
    SphereSettingsModel::Parts parts;
    parts.runner = [] { return std::optional<Runner>(); };
    parts.sphere = thousandMembers();
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *view = new SphereSettingsView(std::move(parts));
    area.setWidget(view);
    area.resize(680, 900);
    QImage target(680, 900, QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        // Widths the page has not had yet: every detail is wrapped anew.
        area.resize(600 + (round++ % 400), 900);
        QApplication::sendPostedEvents(); // the layouts' requests, as the event loop would run them
        area.render(&target);
    }
    state.counters["rows"] = double(view->members().rowCount());
    state.counters["list height"] = double(view->memberList()->height());
}
BENCHMARK(layOutAndPaintThousandRows)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool layOutTarget = bench::timeTarget("layOutAndPaintThousandRows", 16);

// The same page laid out again at widths it had a moment ago (a window dragged back and
// forth): the rows' wrapped heights are known.
void layOutAgainAndPaintThousandRows(benchmark::State &state)
{
    SphereSettingsModel::Parts parts;
    parts.runner = [] { return std::optional<Runner>(); };
    parts.sphere = thousandMembers();
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *view = new SphereSettingsView(std::move(parts));
    area.setWidget(view);
    QImage target(700, 900, QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        area.resize(680 + (round++ % 2), 900);
        QApplication::sendPostedEvents();
        area.render(&target);
    }
    state.counters["rows"] = double(view->members().rowCount());
}
BENCHMARK(layOutAgainAndPaintThousandRows)->Unit(benchmark::kMillisecond);

// The sidebar's panel over a thousand members, shown in a sidebar-sized window; its reads
// answer at once with what the model holds.
struct ShownPanel
{
    ShownPanel()
    {
        SpherePanelModel::Parts parts;
        parts.sphere = sphere;
        parts.refresh = [](std::shared_ptr<SphereModel>) -> QCoro::Task<> { co_return; };
        parts.interval = std::chrono::hours(1);
        panel = std::make_unique<SpherePanel>(state, std::move(parts));
        panel->resize(252, 760);
        panel->show();
        while (!panel->model().loaded())
            QApplication::processEvents();
        QApplication::processEvents();
    }

    QTemporaryDir folder;
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ChatState state{settings};
    std::shared_ptr<test::SeededSphere> sphere = thousandMembers();
    std::unique_ptr<SpherePanel> panel;
};

// Counts the rows a viewport paints.
class PaintedRows : public QObject
{
public:
    explicit PaintedRows(QWidget *viewport) { viewport->installEventFilter(this); }
    qint64 rows = 0;
    qint64 paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            rows += static_cast<QPaintEvent *>(event)->rect().height() / MemberRowDelegate::rowHeight;
        }
        return false;
    }
};

// A refresh that changes one member's key among a thousand: the panel repaints that row
// alone, and its list is never reset.
void panelChangeRepaintsOneRow(benchmark::State &state)
{
    ShownPanel shown;
    QListView *list = shown.panel->memberList();
    PaintedRows painted(list->viewport());
    qint64 resets = 0;
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QList<SphereMember> members = shown.sphere->members();
    int round = 0;
    for (auto _ : state) {
        members[2].changedTo = u"ed25519:new"_s + QString::number(++round);
        shown.sphere->setMembers(members);
        QApplication::processEvents(); // the repaint, as the event loop would run it
    }
    state.counters["rows painted per change"] = double(painted.rows) / double(state.iterations());
    state.counters["paints per change"] = double(painted.paints) / double(state.iterations());
    state.counters["resets"] = double(resets);
    state.counters["rows"] = double(list->model()->rowCount());
}
BENCHMARK(panelChangeRepaintsOneRow)->Unit(benchmark::kMicrosecond);

// The whole panel painted at the sidebar's size: header, rows in view and invitations.
void paintPanelOfThousand(benchmark::State &state)
{
    ShownPanel shown;
    QImage target(252, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        shown.panel->render(&target);
    state.counters["list height"] = double(shown.panel->memberList()->height());
}
BENCHMARK(paintPanelOfThousand)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
