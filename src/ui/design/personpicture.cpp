/*
 * Draws a round picture from an image or, without a usable one, from a name's initials on its
 * colour. PersonPicture only holds the data and passes it to paintPersonPicture, which can also be
 * called with another painter, whose state it restores.
 */
#include "ui/design/personpicture.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace talvo {

namespace {

// Cuts at a grapheme boundary, so a letter with combining marks or a joined emoji stays whole.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? word.left(end) : word;
}

} // namespace

QString initials(const QString &name)
{
    // Repeated, leading and trailing spaces yield no empty words. "Ada van Berg" gives "AV", as
    // the third word is not used.
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    QString made;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        made += firstGrapheme(words.at(i));
    return made.isEmpty() ? QStringLiteral("?") : made.toUpper();
}

void paintPersonPicture(QPainter &painter, const QRectF &box, const QString &name, const std::optional<QImage> &image)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    if (image && !image->isNull()) {
        painter.setClipPath(circle);
        // Scaled to cover the box with its proportions kept, then centred: an image of 100 x 50 in
        // a box of 40 x 40 becomes 80 x 40, and the clip hides 20 px at each side.
        const QSizeF size = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), size);
        target.moveCenter(box.center());
        painter.drawImage(target, *image);
    } else {
        painter.fillPath(circle, colorForName(name));
        // The letters take 5/12 of the height, at least 6 px: a box of 24 gives 10, a box of 12
        // gives 6 instead of 5.
        painter.setFont(systemFont(std::max(6, int(std::lround(box.height() * 5 / 12))), QFont::DemiBold));
        painter.setPen(Palette::white92);
        painter.drawText(box, Qt::AlignCenter, initials(name));
    }
    painter.restore();
}

PersonPicture::PersonPicture(QString name, std::optional<QImage> image, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_image(std::move(image))
    , m_size(size)
{
    setFixedSize(size, size);
}

void PersonPicture::setPerson(QString name, std::optional<QImage> image)
{
    m_name = std::move(name);
    m_image = std::move(image);
    update();
}

void PersonPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPersonPicture(painter, QRectF(rect()), m_name, m_image);
}

} // namespace talvo
