#pragma once

// The picture well of the workspace sheets: a square picture button with a round badge on its
// lower-right corner that adds or removes the picture, and the file dialog that picks one.

#include "ui/design/controlbutton.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

// The round badge: "xmark" while there is a picture, "photo.badge.plus" otherwise. Its
// accessible name and what it does are the sheet's.
class PictureBadge : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int size = 22;

    explicit PictureBadge(QWidget *parent = nullptr);

    bool hasImage() const { return m_hasImage; }
    void setHasImage(bool has);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hasImage = false;
};

// The picture button with the badge over its lower-right corner, moved out by a few pixels.
class PicturePlace : public QWidget
{
    Q_OBJECT
public:
    static constexpr int badgeShift = 6;

    PicturePlace(QWidget *picture, PictureBadge *badge, int side, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_picture;
    PictureBadge *m_badge;
    int m_side;
};

// The largest picture file read, chosen or pasted.
inline constexpr qint64 pictureFileLimit = 64LL << 20;

// The picture in the file at `path`, or none when it holds none or is not a regular file of at
// most pictureFileLimit (a FIFO, a device, a folder). Reads and decodes: call it off the main
// thread.
std::optional<QImage> readPictureFile(const QString &path);

// Opens the system's file dialog for image files, titled `title`, on the filter of every
// picture kind. The chosen file is read by readPictureFile() on a thread of its own, and
// `read` gets what it held: the picture, or none. A cancel calls nothing.
void pickPictureFile(QWidget *parent, const QString &title, std::function<void(std::optional<QImage>)> read);

// The dialog's filters: first one with every kind of picture that Talvo reads, then one per kind.
QStringList pictureFileFilters();

} // namespace talvo
