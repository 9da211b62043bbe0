/*
 * Decodes an image once, from bytes in memory, and paints it centred in the widget. Layout and
 * painting both go by the decoded size in device-independent pixels. When decoding fails, a
 * sentence takes the image's place in the size hint, the accessible name and the painting.
 */
#include "ui/pages/artifacts/artifactimage.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace talvo {

ArtifactImage::ArtifactImage(const QByteArray &bytes, QWidget *parent)
    : QWidget(parent)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The limit is the reader's for every image: an agent's file may claim any size.
    QImageReader::setAllocationLimit(allocationLimitMB);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image while reading, so the sizes used for layout are
    // already those of the turned picture.
    reader.setAutoTransform(true);
    m_image = reader.read();
    if (m_image.isNull())
        m_problem = tr("This image can't be shown.");
    setAccessibleName(shows() ? tr("Image") : m_problem);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize ArtifactImage::sizeHint() const
{
    if (!shows())
        return QFontMetrics(systemFont(12)).size(0, m_problem);
    return m_image.deviceIndependentSize().toSize();
}

int ArtifactImage::heightForWidth(int width) const
{
    const QSizeF size = m_image.deviceIndependentSize();
    if (size.width() <= 0)
        return 0;
    // The image's own width caps the room: 400 by 200 given 200 needs ceil(200 * 200 / 400) = 100,
    // and given 1000 it still needs only 200.
    return int(std::ceil(std::min(qreal(width), size.width()) * size.height() / size.width()));
}

QRectF ArtifactImage::imageRect() const
{
    const QSizeF natural = m_image.deviceIndependentSize();
    QSizeF shown = natural;
    if (shown.width() > width() || shown.height() > height())
        shown.scale(QSizeF(size()), Qt::KeepAspectRatio);
    return {QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

void ArtifactImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!shows()) {
        painter.setFont(systemFont(12));
        painter.setPen(Palette::textTertiary);
        painter.drawText(rect(), Qt::AlignCenter, m_problem);
        return;
    }
    const QRectF target = imageRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != m_image.deviceIndependentSize());
    painter.drawImage(target, m_image);
}

} // namespace talvo
