#include "ui/remote/qrcodeview.h"

#include "core/remote/pairing/pairingpage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace talvo {

QrCodeView::QrCodeView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(tr("Pairing QR code"));
}

void QrCodeView::setPayload(const std::optional<QByteArray> &payload)
{
    if (payload == m_payload)
        return;
    m_payload = payload;
    m_scaled = QImage();
    m_modules = QImage();
    if (payload) {
        // The page's image has a fixed number of pixels per module; one pixel per module is
        // what scaling by whole device pixels starts from.
        const QImage code = PairingPage::qrImage(*payload);
        if (!code.isNull()) {
            const int count = code.width() / PairingPage::qrPixelsPerModule;
            const int middle = PairingPage::qrPixelsPerModule / 2;
            m_modules = QImage(count, count, QImage::Format_Grayscale8);
            for (int y = 0; y < count; ++y) {
                uchar *line = m_modules.scanLine(y);
                const uchar *source = code.constScanLine(y * PairingPage::qrPixelsPerModule + middle);
                for (int x = 0; x < count; ++x)
                    line[x] = source[x * PairingPage::qrPixelsPerModule + middle];
            }
        }
    }
    update();
}

int QrCodeView::pixelsPerModule(int modules, int deviceSide)
{
    return modules > 0 ? std::max(1, deviceSide / modules) : 1;
}

QImage QrCodeView::scaledFor(qreal devicePixelRatio) const
{
    if (m_modules.isNull())
        return {};
    const int deviceSide = int(std::floor(side * devicePixelRatio));
    const int scale = pixelsPerModule(m_modules.width(), deviceSide);
    const int width = m_modules.width() * scale;
    if (m_scaled.width() != width)
        m_scaled = m_modules.scaled(width, width, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return m_scaled;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (m_modules.isNull())
        return;
    QPainter painter(this);
    // The scale of what is painted on (a grab's may differ from the screen's).
    const qreal ratio = painter.deviceTransform().m11();
    const QImage code = scaledFor(ratio);
    const int deviceSide = int(std::floor(side * ratio));
    const int offset = (deviceSide - code.width()) / 2;
    // Drawn in device pixels: whole pixels in, whole pixels out, nothing smoothed.
    painter.scale(1 / ratio, 1 / ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(offset, offset), code);
}

} // namespace talvo
