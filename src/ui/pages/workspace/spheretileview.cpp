/*
 * Draws the workspace badge and caches it in three stages, so that an ordinary repaint copies one
 * image. The stored logo is decoded once per change count and shared; each view scales it, or its
 * own image, to device pixels, then renders the finished tile into m_drawn. Painting pulls from
 * the last stage back to the first, and each stage compares a key to decide whether to rebuild. A
 * change signal from SphereTile merely schedules a repaint; the new picture is found when that
 * repaint asks for the logo.
 */
#include "ui/pages/workspace/spheretileview.h"

#include "core/platform/privatefile.h"
#include "core/sphere/sheetrules.h"
#include "core/sphere/spherelogo.h"
#include "core/sphere/squarepng.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace talvo {

namespace {

// 32 MiB (33,554,432 bytes), the limit handed to the read of the logo file.
constexpr qint64 logoFileLimit = 32LL << 20;

} // namespace

// The proportion steps down above 40: a size of 40 gives a radius of 12.4, 48 gives 12.
qreal sphereTileRadius(qreal size) { return size <= 40 ? size * 0.31 : size * 0.25; }

// Same threshold as the radius: 40 gives a letter of 20 px, 48 gives 21.12, which the painter
// rounds to 21.
qreal sphereTileLetterSize(qreal size) { return size <= 40 ? size * 0.5 : size * 0.44; }

void paintSphereTile(QPainter &painter, const QRectF &box, const QString &name, const QImage *logo)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = sphereTileRadius(box.width());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.setClipPath(shape);
    // Black goes under a logo too, so its transparent parts show black. With neither logo nor name
    // the tile stays plain black.
    painter.fillRect(box, Qt::black);
    if (logo && !logo->isNull()) {
        painter.drawImage(box, *logo);
    } else if (!name.isEmpty()) {
        QFont font = systemFont(1, QFont::DemiBold);
        font.setPixelSize(qMax(1, qRound(sphereTileLetterSize(box.width()))));
        painter.setFont(font);
        painter.setPen(Palette::text);
        painter.drawText(box, Qt::AlignCenter, firstGraphemes(name, 1).toUpper());
    }
    // The clip must go before the border is stroked, or it would cut into the line's outer edge.
    // The half-pixel inset keeps the 1 px pen inside the box.
    painter.setClipping(false);
    painter.setPen(QPen(Palette::white20, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

const QImage &sharedSphereLogo()
{
    static qint64 decodedAt = -1;
    static QImage logo;
    const qint64 count = SphereTile::changes().count();
    if (decodedAt != count) {
        // Recorded before the read, so a missing or undecodable file leaves a null image and is
        // not tried again until the count changes.
        decodedAt = count;
        logo = QImage();
        if (const std::optional<PrivateFile> file = readPrivateFile(SphereTile::logoFile(), logoFileLimit)) {
            if (const std::optional<QImage> picture = decodePicture(file->bytes))
                logo = *picture;
        }
    }
    return logo;
}

SphereTileView::SphereTileView(QString name, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_size(size)
{
    setFixedSize(size, size);
    connect(&SphereTile::changes(), &SphereTile::changed, this, qOverload<>(&QWidget::update));
}

void SphereTileView::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    // -2 matches neither a logo's cache key nor the -1 used for no logo, so the next paint redraws
    // the tile. Without it the old letter would stay, as the name is not part of the key.
    m_drawnKey = -2;
    update();
}

void SphereTileView::setImage(const QImage &image, bool useStored)
{
    m_own = image;
    m_useStored = useStored;
    // Forces a new scaled copy, whose new cache key in turn makes paintEvent redraw the tile.
    m_scaledKey = -1;
    update();
}

const QImage *SphereTileView::scaledLogo()
{
    const QImage *source = nullptr;
    qint64 key = -1;
    if (!m_own.isNull()) {
        source = &m_own;
        key = m_own.cacheKey();
    } else if (m_useStored) {
        source = &sharedSphereLogo();
        key = source->cacheKey();
    }
    if (!source || source->isNull())
        return nullptr;
    // Device pixels, so the logo stays sharp: a 40 px tile at a ratio of 1.5 needs 60 x 60. Moving
    // to a screen with another ratio changes this size and triggers a rescale.
    const QSize pixels = QSize(m_size, m_size) * devicePixelRatioF();
    if (key != m_scaledKey || pixels != m_scaledSize) {
        m_scaled = source->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledKey = key;
        m_scaledSize = pixels;
    }
    return &m_scaled;
}

void SphereTileView::paintEvent(QPaintEvent *)
{
    const QImage *logo = scaledLogo();
    const qint64 key = logo ? logo->cacheKey() : -1;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = QSize(m_size, m_size) * ratio;
    if (key != m_drawnKey || m_drawn.size() != pixels) {
        m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_drawn.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised pixels; clearing them keeps the corners outside the
        // rounded shape see-through.
        m_drawn.fill(Qt::transparent);
        QPainter tile(&m_drawn);
        paintSphereTile(tile, QRectF(0, 0, m_size, m_size), m_name, logo);
        m_drawnKey = key;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_drawn);
}

} // namespace talvo
