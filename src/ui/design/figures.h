#pragma once

// Counts, times and percentages whose digits each take the advance of the font's widest
// digit, so that a figure keeps its width as it changes (Qt 6.4 offers no call for the
// font's tabular digits). Other characters keep their own advance.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

namespace talvo {

qreal figuresWidth(const QFont &font, const QString &text);
// Draws `text` from the left end of its baseline, in the painter's pen.
void drawFigures(QPainter &painter, const QPointF &baseline, const QFont &font, const QString &text);

// One line of figures, right-aligned. Its width only grows: a time that ticks from "9s" to
// "10s" and back asks its layout for room once, not every second.
class FigureLabel : public QWidget
{
    Q_OBJECT
public:
    FigureLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    QColor m_color;
    QString m_text;
    int m_width = 0;
};

} // namespace talvo
