// What pairing a phone costs on the main thread: making a pairing QR code for a long
// invitation and scaling it for the screen, painting the page with two hundred paired
// phones, and a route check that finds nothing new, which must tell and repaint nothing.
#include "core/models/paireddevicelistmodel.h"
#include "core/platform/settings.h"
#include "core/remote/pairing/pairingpage.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "ui/remote/pairingview.h"
#include "ui/remote/qrcodeview.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

void qrCodeOfALongInvitation(benchmark::State &state)
{
    QByteArray payload = R"({"url":"https://sphere.example/pair","link":{"relay":")";
    payload += QByteArray(600 - payload.size() - 20, 'r') + R"("},"secret":"s3cr"})";
    QrCodeView view;
    for (auto _ : state) {
        view.setPayload(std::nullopt);
        view.setPayload(payload);
        benchmark::DoNotOptimize(view.scaledFor(2).constBits());
    }
    state.counters["bytes"] = double(payload.size());
}
BENCHMARK(qrCodeOfALongInvitation)->Unit(benchmark::kMillisecond);

// A page over the loopback runner with `devices` paired phones, in a settings-sized view.
struct PairedPage
{
    explicit PairedPage(int devices)
    {
        QByteArray body = "[";
        for (int i = 0; i < devices; ++i)
            body += QByteArray(i ? "," : "") + R"({"id": "p)" + QByteArray::number(i) + R"(", "name": "Phone )"
                + QByteArray::number(i)
                + R"(", "created": "2026-01-01T00:00:00Z", "expiresAt": "2026-02-01T00:00:00Z"})";
        fake.on("GET", "/v1/pairing/devices", test::FakeAnswer::json(200, body + ']'));
        test::awaitTask(page.loadDevices());
        view.resize(600, view.sizeHint().height());
        view.show();
        QApplication::processEvents();
    }

    QTemporaryDir folder;
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FakeRunner fake;
    bool hasRunner = true;
    PairingPage page{PairingFeed{[this] { return hasRunner ? std::optional<Runner>(fake.runner()) : std::nullopt; },
                                 [] { return true; }, [this](QString) { return fake.runner(); }, nullptr},
                     nullptr, settings, PairingPage::Places{folder.filePath(u"config.json"_s), {}}};
    ChatState window{settings};
    PairingView view{page, nullptr, &window};
};

// What a settings window shows of the page: a window's height of it, amid the rows, as the
// settings page's scroll area asks for it.
void paintingTwoHundredDevices(benchmark::State &state)
{
    PairedPage paired(int(state.range(0)));
    const QRect shown(0, paired.view.height() / 2, paired.view.width(), 680);
    QImage frame(shown.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paired.view.render(&frame, QPoint(), QRegion(shown));
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["rows"] = double(paired.view.devices().rowCount());
}
BENCHMARK(paintingTwoHundredDevices)->Arg(200)->Unit(benchmark::kMillisecond);

// Counts the paints of one widget.
class PaintCount : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void aRouteCheckThatChangesNothing(benchmark::State &state)
{
    PairedPage paired(3);
    paired.hasRunner = false;
    test::awaitTask(paired.page.refreshRoute());
    QApplication::processEvents();
    int changes = 0;
    QObject::connect(&paired.page, &PairingPage::changed, [&changes] { ++changes; });
    PaintCount count;
    paired.view.installEventFilter(&count);
    for (auto _ : state) {
        test::awaitTask(paired.page.refreshRoute());
        QApplication::processEvents();
    }
    state.counters["changes"] = changes;
    state.counters["paints"] = count.paints;
}
BENCHMARK(aRouteCheckThatChangesNothing)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
