#include "ui/remote/qrcodeview.h"
#include "core/remote/pairing/pairingpage.h"

#include <QImage>

#include <gtest/gtest.h>

#include <qrencode.h>

namespace talvo {
namespace {

QImage painted(QrCodeView &view, qreal ratio)
{
    QImage target(QSize(QrCodeView::side, QrCodeView::side) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::red);
    view.render(&target, QPoint(), QRegion(), {});
    return target;
}

// Sampled at each module, the painted code is libqrencode's matrix in its quiet zone, and each
// module is the same whole number of device pixels wide, at either screen scale.
TEST(QrCodeViewTest, ModulesSampleAsTheMatrixAtEachScale)
{
    const QByteArray payload = R"({"url":"https://sphere.example/pair","link":{"relay":"r1"},"secret":"s3"})";
    QRcode *code = QRcode_encodeData(int(payload.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                                     0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    const int quiet = PairingPage::qrQuietModules;
    const int modules = code->width + 2 * quiet;

    QrCodeView view;
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pairing QR code"));
    view.setPayload(payload);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = painted(view, ratio);
        const int side = int(QrCodeView::side * ratio);
        const int scale = side / modules;
        ASSERT_GE(scale, 1);
        const int offset = (side - scale * modules) / 2;
        for (int y = 0; y < modules; ++y) {
            for (int x = 0; x < modules; ++x) {
                const bool inside = x >= quiet && y >= quiet && x < quiet + code->width && y < quiet + code->width;
                const bool dark = inside && (code->data[(y - quiet) * code->width + (x - quiet)] & 1);
                // The centre and every corner pixel of the module have its colour.
                for (const auto &[dx, dy] : {std::pair{scale / 2, scale / 2},
                                             {0, 0},
                                             {scale - 1, 0},
                                             {0, scale - 1},
                                             {scale - 1, scale - 1}}) {
                    const QRgb pixel = image.pixel(offset + x * scale + dx, offset + y * scale + dy);
                    ASSERT_EQ(qRed(pixel), qGreen(pixel)) << "painted over, at " << x << "," << y;
                    ASSERT_EQ(qGray(pixel) < 128, dark) << x << "," << y;
                }
            }
        }
        // Centred: the margins on either side differ by at most a pixel.
        EXPECT_LE(side - scale * modules - 2 * offset, 1);
    }
    QRcode_free(code);

    // Without a payload, or one too long for any code, nothing is painted.
    for (const std::optional<QByteArray> &none : {std::optional<QByteArray>(), std::optional(QByteArray(4000, 'x'))}) {
        view.setPayload(none);
        const QImage image = painted(view, 1);
        EXPECT_EQ(image.pixel(90, 90), QColor(Qt::red).rgb());
    }
}

} // namespace
} // namespace talvo
