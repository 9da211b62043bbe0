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
            if (!made->isValid())
                made.reset();
        }
        found = renderers.insert(path, made);
    }
    return found->get();
}

QRectF fitted(const QRectF &box, QSizeF natural)
{
    if (natural.isEmpty())
        return box;
    natural.scale(box.size(), Qt::KeepAspectRatio);
    QRectF rect(QPointF(), natural);
    rect.moveCenter(box.center());
    return rect;
}

} // namespace

void paintSymbol(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    QSvgRenderer *svg = renderer(symbolPath(name));
    if (!svg || box.isEmpty())
        return;
    const QRectF target = fitted(box, svg->viewBoxF().size());
    // Tinted through an image: the symbol's shape, filled with the colour.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(target.width() * scale)), int(std::ceil(target.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter tint(&image);
        tint.setRenderHint(QPainter::Antialiasing);
        svg->render(&tint, QRectF(QPointF(), QSizeF(pixels)));
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(scale);
    painter.drawImage(target.topLeft(), image);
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
