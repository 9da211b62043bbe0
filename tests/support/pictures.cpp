/*
 * Paints a widget into an image and measures the colours found in it. A picture from drawnOn()
 * carries its density as the device pixel ratio, and the three measures read that ratio back to
 * turn an area in widget units into device pixels, so a picture that loses its ratio is measured
 * in the wrong place.
 */
#include "support/pictures.h"

#include <QWidget>

#include <cstdlib>
#include <optional>

namespace talvo::test {

namespace {

// Calls `visit` with each pixel of `area`.
template<typename Visit>
void eachPixel(const QImage &image, const QRect &area, Visit visit)
{
    const qreal density = image.devicePixelRatio();
    // At density 2 the area (10,5 20x8) becomes (20,10 40x16), 640 pixels; what lies beyond the
    // picture is clipped away.
    const QRect device = area.isNull()
        ? image.rect()
        : QRect(QPoint(int(area.left() * density), int(area.top() * density)), area.size() * density)
              .intersected(image.rect());
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            visit(image.pixelColor(x, y));
}

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

QImage drawnOn(QWidget *widget, const QColor &ground, qreal density)
{
    QImage image(widget->size() * density, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(density);
    // DrawChildren alone leaves the window background out, so this colour stays wherever nothing
    // is painted.
    image.fill(ground);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

qint64 ink(const QImage &image, const QColor &ground, const QRect &area)
{
    qint64 total = 0;
    eachPixel(image, area, [&](const QColor &pixel) { total += distance(pixel, ground); });
    return total;
}

int pixelsOf(const QImage &image, const QColor &colour, const QRect &area, int tolerance)
{
    int count = 0;
    eachPixel(image, area, [&](const QColor &pixel) {
        // The bound is strict: a tolerance of 12 takes differences up to 11, and 0 matches
        // nothing.
        if (std::abs(pixel.red() - colour.red()) < tolerance && std::abs(pixel.green() - colour.green()) < tolerance
            && std::abs(pixel.blue() - colour.blue()) < tolerance)
            ++count;
    });
    return count;
}

bool isPlain(const QImage &image, const QRect &area)
{
    // Stays empty when the area has no pixels, which then counts as plain.
    std::optional<QColor> first;
    bool plain = true;
    eachPixel(image, area, [&](const QColor &pixel) {
        if (!first)
            first = pixel;
        else if (pixel != *first)
            plain = false;
    });
    return plain;
}

} // namespace talvo::test
