#pragma once

// A one-line label that never elides: it takes all the width it is offered and, when its text
// is longer, clips it there and fades the last 24 px out through edgeFadeMask. A text that
// fits is drawn whole, without a fade.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace talvo {

class FadeTruncated : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit FadeTruncated(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    // A text too long for the width is drawn smaller first, down to this size (in the font's
    // own unit, pixels or points), before it is cut and fades.
    void setSmallestSize(qreal size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont fittingFont() const;

    QString m_text;
    QColor m_color;
    qreal m_smallestSize = 0;
};

// Paints what `paint` draws inside `frame`, clipped to it and faded out over its last 24 px.
void paintEdgeFaded(QPainter &painter, const QRect &frame, const std::function<void(QPainter &)> &paint);

} // namespace talvo
