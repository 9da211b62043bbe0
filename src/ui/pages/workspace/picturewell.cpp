#include "ui/pages/workspace/picturewell.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/offthread.h"
#include "core/platform/privatefile.h"
#include "core/sphere/squarepng.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

namespace talvo {

namespace {

constexpr int symbolSize = 10;
const QColor badgeFill(44, 44, 43);

// Reads the file on a thread of its own: a photo may take 64 MB, a network folder its time.
QCoro::Task<> readPictureThen(QString path, std::function<void(std::optional<QImage>)> read)
{
    QCoro::Task<std::optional<QImage>> reading =
        runOffThread<std::optional<QImage>>([path = std::move(path)] { return readPictureFile(path); });
    read(co_await std::move(reading));
}

} // namespace

PictureBadge::PictureBadge(QWidget *parent)
    : ControlButton(parent)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void PictureBadge::setHasImage(bool has)
{
    if (m_hasImage == has)
        return;
    m_hasImage = has;
    update();
}

void PictureBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is drawn inside the edge, in the sheet's colour, so the badge stands off the picture.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(Palette::sheet, 2));
    painter.setBrush(badgeFill);
    painter.drawEllipse(box);
    const QRectF mark(box.center().x() - symbolSize / 2.0, box.center().y() - symbolSize / 2.0, symbolSize, symbolSize);
    paintSymbol(painter, mark, m_hasImage ? QStringLiteral("xmark") : QStringLiteral("photo.badge.plus"),
                Palette::textSecondary);
    paintFocusRing(painter, QRectF(rect()), size / 2.0);
}

PicturePlace::PicturePlace(QWidget *picture, PictureBadge *badge, int side, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_badge(badge)
    , m_side(side)
{
    picture->setParent(this);
    badge->setParent(this);
    setFixedSize(side + badgeShift, side + badgeShift);
}

void PicturePlace::resizeEvent(QResizeEvent *)
{
    m_picture->move(0, 0);
    m_badge->move(m_side + badgeShift - PictureBadge::size, m_side + badgeShift - PictureBadge::size);
    m_badge->raise();
}

QStringList pictureFileFilters()
{
    // The reader recognises a picture by its bytes, whatever its name: the first filter shows
    // every kind it reads, so that none is hidden when the dialog opens.
    const QMimeDatabase mimes;
    QStringList patterns;
    QStringList filters;
    for (const QByteArray &type : QImageReader::supportedMimeTypes()) {
        const QMimeType mime = mimes.mimeTypeForName(QString::fromLatin1(type));
        if (!mime.isValid() || mime.globPatterns().isEmpty())
            continue;
        for (const QString &pattern : mime.globPatterns()) {
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
        filters.append(mime.filterString());
    }
    filters.prepend(QObject::tr("Pictures (%1)").arg(patterns.join(u' ')));
    return filters;
}

std::optional<QImage> readPictureFile(const QString &path)
{
    try {
        return decodePicture(readChosenFile(path, pictureFileLimit));
    } catch (const Error &) {
        return std::nullopt; // a FIFO, a device, a folder, too large or unreadable
    }
}

void pickPictureFile(QWidget *parent, const QString &title, std::function<void(std::optional<QImage>)> read)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = pictureFileFilters();
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.constFirst());
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, read = std::move(read)] {
        const QStringList files = dialog->selectedFiles();
        if (files.isEmpty())
            return;
        runDetached(readPictureThen(files.constFirst(), read), Logger::runner(),
                    QStringLiteral("reading a chosen picture failed: "));
    });
    dialog->open();
}

} // namespace talvo
