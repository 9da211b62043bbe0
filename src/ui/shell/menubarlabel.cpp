/*
 * Draws the tray face with its optional count badge and words the matching spoken text. The face
 * is painted in design units under a scaled painter, then the badge in real pixels over it, and
 * trayIcon repeats this for each size. Both painting steps erase pixels, so they need an image
 * with an alpha channel.
 */
#include "ui/shell/menubarlabel.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/uiversion.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace talvo::MenuBarLabel {

namespace {

// The face drawn in the 18-point box; rectangles are given from the top-left corner.
void paintFace(QPainter &painter, const QColor &colour)
{
    QPainterPath face;
    // Measured up from the bottom edge: 18 - 3 - 12.1 puts the top at 2.9 and leaves 3 below the
    // face.
    face.addRoundedRect(QRectF(1.5, designSize - 3.0 - 12.1, 15.0, 12.1), 5.0, 5.0);
    painter.fillPath(face, colour);

    // Clear mode erases whatever the brush colour is, so the panel shows through the eyes. It must
    // be set back afterwards or later painting would erase as well.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QPainterPath eyes;
    for (const qreal x : {4.9, 11.1})
        eyes.addRoundedRect(QRectF(x, designSize - 8.0 - 3.8, 2.0, 3.8), 1.0, 1.0);
    painter.fillPath(eyes, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The count in an orange capsule over the bottom-right corner, ringed with clear pixels so
// that it stands apart from the face on any panel.
void paintBadge(QPainter &painter, int pixels, int count)
{
    const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
    QFont font = systemFont(1, QFont::Bold);
    // At 22 pixels the badge is 12.32 high and its digits round to 10 pixels; the floor of 6 only
    // matters for smaller icons.
    const qreal height = pixels * 0.56;
    font.setPixelSize(std::max(6, qRound(height * 0.78)));
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // Never narrower than it is high, so a single narrow digit sits in a circle and longer text
    // stretches it to a capsule.
    const qreal width = std::max(height, textWidth + height * 0.45);
    const QRectF badge(pixels - width, pixels - height, width, height);

    // One pixel at size 16, two at 32. The right and bottom parts of the ring fall outside the
    // image and are clipped.
    const qreal ring = std::max(1.0, pixels / 16.0);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(badge.adjusted(-ring, -ring, ring, ring), height / 2 + ring, height / 2 + ring);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Palette::orange);
    painter.drawRoundedRect(badge, height / 2, height / 2);
    painter.setFont(font);
    painter.setPen(Palette::textOnLight);
    painter.drawText(badge, Qt::AlignCenter, text);
}

} // namespace

QString accessibilityText(int working, int needsYou)
{
    // A count of zero is left out, and with both at zero only the name remains.
    QStringList parts;
    if (working >= 1)
        parts.append(QCoreApplication::translate("talvo::MenuBarLabel", "%1 working").arg(working));
    if (needsYou == 1)
        parts.append(QCoreApplication::translate("talvo::MenuBarLabel", "1 needs you"));
    else if (needsYou >= 2)
        parts.append(QCoreApplication::translate("talvo::MenuBarLabel", "%1 need you").arg(needsYou));
    const QString name = QString::fromLatin1(ui::applicationDisplayName);
    if (parts.isEmpty())
        return name;
    return QCoreApplication::translate("talvo::MenuBarLabel", "%1: %2", "the application's name and what its agents do")
        .arg(name, parts.join(QStringLiteral(", ")));
}

QImage icon(int pixels, int count)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The scale applies to the face alone; the badge computes in pixels and would be enlarged
    // twice without the restore.
    painter.save();
    painter.scale(pixels / designSize, pixels / designSize);
    paintFace(painter, Palette::text);
    painter.restore();
    if (count >= 1)
        paintBadge(painter, pixels, count);
    return image;
}

QIcon trayIcon(int count)
{
    QIcon tray;
    // Each size is drawn afresh rather than scaled from one picture, which keeps the badge's
    // digits and ring in whole-pixel proportions.
    for (const int pixels : {16, 22, 24, 32})
        tray.addPixmap(QPixmap::fromImage(icon(pixels, count)));
    return tray;
}

} // namespace talvo::MenuBarLabel
