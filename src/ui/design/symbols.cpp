/*
 * Draws SVG resources by name, as symbols tinted in one colour or as images in their own colours.
 * Both kinds take a parsed renderer from a cache keyed by path and fit its view box into the
 * target box. Symbols then pass through a second cache of finished pixels, while images are
 * rendered anew on each call. The caches are statics without a lock, so the calls must stay on one
 * thread.
 */
#include "ui/design/symbols.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace talvo {

namespace {

QString symbolPath(const QString &name) { return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"); }

QString imagePath(const QString &name) { return QStringLiteral(":/images/") + name + QStringLiteral(".svg"); }

// Renderers are made once per file and kept; a missing file keeps a null entry.
QSvgRenderer *renderer(const QString &path)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.constFind(path);
    if (found == renderers.constEnd()) {
        std::shared_ptr<QSvgRenderer> made;
        if (QFile::exists(path)) {
            made = std::make_shared<QSvgRenderer>(path);
            // A file that does not parse is kept as null as well, so it is not read again on every
            // paint.
            if (!made->isValid())
                made.reset();
        }
        found = renderers.insert(path, made);
    }
    return found->get();
}

// A 10 by 20 shape in a 40 by 40 box becomes 20 by 40, with 10 free on the left and right. A shape
// without a size takes the whole box.
QRectF fitted(const QRectF &box, QSizeF natural)
{
    if (natural.isEmpty())
        return box;
    natural.scale(box.size(), Qt::KeepAspectRatio);
    QRectF rect(QPointF(), natural);
    rect.moveCenter(box.center());
    return rect;
}

// The symbol's shape filled with the colour, drawn once for each name, size and colour: a
// symbol on something that moves is painted on every frame.
QImage tinted(QSvgRenderer &svg, const QString &name, QSize pixels, const QColor &color, qreal scale)
{
    static QHash<QString, QImage> made;
    // The key names whatever changes the result, the scale included, since the image carries it as
    // its pixel ratio.
    const QString key = name + u'/' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) + u'/'
        + QString::number(color.rgba64(), 16) + u'/' + QString::number(scale);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter tint(&image);
        tint.setRenderHint(QPainter::Antialiasing);
        svg.render(&tint, QRectF(QPointF(), QSizeF(pixels)));
        // SourceIn keeps the alpha just rendered and replaces the colours, so the SVG's own
        // colours do not show.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(scale);
    // Colours that fade (hovers) make many; a full store starts again.
    if (made.size() >= 512)
        made.clear();
    made.insert(key, image);
    return image;
}

} // namespace

void paintSymbol(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    QSvgRenderer *svg = renderer(symbolPath(name));
    if (!svg || box.isEmpty())
        return;
    const QRectF target = fitted(box, svg->viewBoxF().size());
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fraction of a pixel is not cut off: 15 at scale 1.25 is 18.75 and gets
    // 19 pixels.
    const QSize pixels(int(std::ceil(target.width() * scale)), int(std::ceil(target.height() * scale)));
    painter.drawImage(target.topLeft(), tinted(*svg, name, pixels, color, scale));
}

void paintImage(QPainter &painter, const QRectF &box, const QString &name)
{
    QSvgRenderer *svg = renderer(imagePath(name));
    if (!svg || box.isEmpty())
        return;
    svg->render(&painter, fitted(box, svg->viewBoxF().size()));
}

bool hasSymbol(const QString &name) { return renderer(symbolPath(name)) != nullptr; }

bool hasImage(const QString &name) { return renderer(imagePath(name)) != nullptr; }

} // namespace talvo
