#pragma once

// An image artifact, scaled to fit the room it is given with its shape kept, or one line
// saying it can't be shown. Decoding allocates at most 128 MB.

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_problem;
};

} // namespace talvo
