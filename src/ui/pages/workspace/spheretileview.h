#pragma once

// The square workspace badge: the workspace's logo, else the first letter of its name, on
// black, in a rounded square with a faint border.

#include <QImage>
#include <QWidget>

#include <optional>

namespace talvo {

// The corner radius and letter size of a tile of `size` px.
qreal sphereTileRadius(qreal size);
qreal sphereTileLetterSize(qreal size);

// Paints the tile into `box`. `logo` is drawn stretched to the square; without one, the first
// user-perceived character of `name`, upper-cased.
void paintSphereTile(QPainter &painter, const QRectF &box, const QString &name, const QImage *logo);

// The stored logo, decoded once for each change of the picture and shared by every tile; a
// null image when there is none.
const QImage &sharedSphereLogo();

class SphereTileView : public QWidget
{
    Q_OBJECT
public:
    SphereTileView(QString name, int size, QWidget *parent = nullptr);

    void setName(const QString &name);
    // A logo of its own (the create sheet's chosen one) in place of the stored one; a null
    // image goes back to the stored logo, `useStored` false to the letter.
    void setImage(const QImage &image, bool useStored = true);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The logo scaled to the tile's pixels, made again when the logo or the size changes.
    const QImage *scaledLogo();

    QString m_name;
    int m_size;
    QImage m_own;
    bool m_useStored = true;
    QImage m_scaled;
    qint64 m_scaledKey = -1;
    QSize m_scaledSize;
    // The whole tile as drawn last, so that a repaint is one image copy.
    QImage m_drawn;
    qint64 m_drawnKey = -2;
};

} // namespace talvo
