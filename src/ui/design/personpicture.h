#pragma once

// A person's (or a workspace's) round picture: the image when there is one, else up to two
// initials on a circle of the name's colour.

#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace talvo {

// The first character (a whole grapheme) of each of the first two words, split at spaces
// only, upper-cased; "?" when there is none.
QString initials(const QString &name);

void paintPersonPicture(QPainter &painter, const QRectF &box, const QString &name, const std::optional<QImage> &image);

class PersonPicture : public QWidget
{
    Q_OBJECT
public:
    PersonPicture(QString name, std::optional<QImage> image, int size, QWidget *parent = nullptr);

    void setPerson(QString name, std::optional<QImage> image);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::optional<QImage> m_image;
    int m_size;
};

} // namespace talvo
