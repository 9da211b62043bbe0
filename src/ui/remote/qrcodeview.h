#pragma once

// A pairing QR code, 180 by 180 px, drawn with hard edges at a whole number of device pixels
// per module and centred, so every module is equally wide at any screen scale and a phone's
// camera reads it at a glance. Nothing is drawn without a payload.

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

namespace talvo {

class QrCodeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 180;

    explicit QrCodeView(QWidget *parent = nullptr);

    void setPayload(const std::optional<QByteArray> &payload);
    const std::optional<QByteArray> &payload() const { return m_payload; }
    // One pixel per module, quiet zone included; null without a code.
    const QImage &modules() const { return m_modules; }

    // The whole device pixels per module that fit `deviceSide` pixels, at least one.
    static int pixelsPerModule(int modules, int deviceSide);
    // The code scaled by whole device pixels per module for `devicePixelRatio`.
    QImage scaledFor(qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QByteArray> m_payload;
    QImage m_modules;
    mutable QImage m_scaled; // the last scaled code, kept while the scale stays
};

} // namespace talvo
