#pragma once

// An image artifact at its own size, scaled down with its shape kept only where the room it is
// given is smaller (a small image is never blown up), or one line saying it can't be shown.
// Decoding allocates at most 128 MB.

#include <QImage>
#include <QWidget>

namespace talvo {

class ArtifactImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int allocationLimitMB = 128;

    explicit ArtifactImage(const QByteArray &bytes, QWidget *parent = nullptr);

    bool shows() const { return !m_image.isNull(); }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return shows(); }
    int heightForWidth(int width) const override;
    // Where the image is drawn in the widget as it is now.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_problem;
};

} // namespace talvo
