/*
 * Measures and draws text with each digit in a cell as wide as the font's widest digit. eachRun
 * splits the text, and figuresWidth and drawFigures walk the same runs with the same advances, so
 * the measured width matches what is drawn. FigureLabel relies on that to right-align its text in
 * a width that setText only widens.
 */
#include "ui/design/figures.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

qreal digitAdvance(const QFontMetricsF &metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

// Only 0 to 9, the digits digitAdvance measures; those of other scripts count as other characters.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Calls `run` for each stretch of digits or of other characters, in order.
template<class Run>
void eachRun(const QString &text, Run run)
{
    // "1:05" gives "1", ":" and "05"; an empty text gives no run.
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = isDigit(text.at(start));
        qsizetype end = start + 1;
        while (end < text.size() && isDigit(text.at(end)) == digits)
            ++end;
        run(QStringView(text).sliced(start, end - start), digits);
        start = end;
    }
}

} // namespace

qreal figuresWidth(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitAdvance(metrics);
    qreal width = 0;
    eachRun(text, [&](QStringView run, bool digits) {
        // Other characters are measured as a whole run, just as drawFigures draws them.
        width += digits ? cell * run.size() : metrics.horizontalAdvance(run.toString());
    });
    return width;
}

void drawFigures(QPainter &painter, const QPointF &baseline, const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitAdvance(metrics);
    painter.setFont(font);
    qreal x = baseline.x();
    eachRun(text, [&](QStringView run, bool digits) {
        if (!digits) {
            const QString part = run.toString();
            painter.drawText(QPointF(x, baseline.y()), part);
            x += metrics.horizontalAdvance(part);
            return;
        }
        for (QChar digit : run) {
            const qreal advance = metrics.horizontalAdvance(digit);
            // Centres the digit in its cell: one 5 wide in a cell of 8 starts 1.5 in.
            painter.drawText(QPointF(x + (cell - advance) / 2, baseline.y()), QString(digit));
            x += cell;
        }
    });
}

FigureLabel::FigureLabel(const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FigureLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // A pixel of room each side: text drawn at another pixel density may run a little wider.
    const int width = int(std::ceil(figuresWidth(m_font, text))) + 2;
    // A shorter text keeps the old width, so the layout is not asked again; a text of 30.2 needs
    // 31 + 2 = 33.
    if (width > m_width) {
        m_width = width;
        updateGeometry();
    }
    update();
}

void FigureLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize FigureLabel::sizeHint() const { return {m_width, int(std::ceil(QFontMetricsF(m_font).height()))}; }

void FigureLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color);
    const QFontMetricsF metrics(m_font);
    // The text ends one pixel inside the right edge, and spare width falls on the left.
    const qreal left = width() - 1 - figuresWidth(m_font, m_text);
    drawFigures(painter, QPointF(left, (height() - metrics.height()) / 2 + metrics.ascent()), m_font, m_text);
}

} // namespace talvo
