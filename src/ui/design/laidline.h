#pragma once

// One line of text shaped once and kept. A view that paints the same words on every frame of
// an animation (a sheen over a running step, a pulsing mark beside a title) draws them from
// here instead of shaping them again thirty times a second. Lines are kept by their text and
// font, the most recently used few hundred, so a changed text or font is simply another line.

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QRectF;

namespace talvo {

class LaidLine
{
public:
    static constexpr int kept = 400;
    // The most UTF-16 units of a text a line lays out: far wider than a screen, so
    // that a huge text costs no more than what a line can show.
    static constexpr qsizetype shownUnits = 4096;

    // The line of `text` in `font`, laid out now unless it is kept already. Line breaks and
    // tabs read as spaces, as a single-line label shows them; past `shownUnits` nothing is
    // laid out or kept.
    static std::shared_ptr<const LaidLine> of(const QString &text, const QFont &font);
    // Lines laid out so far: a frame that finds its lines kept leaves it as it was.
    static qint64 made();

    // The width QFontMetricsF::horizontalAdvance gives the text (its first `shownUnits`).
    qreal advance() const { return m_advance; }
    // The height QFontMetricsF gives the font: what drawText centres in a box.
    qreal height() const { return m_height; }
    // Draws the line in the painter's pen as QPainter::drawText(box, alignment |
    // Qt::TextSingleLine, text) does: from the box's left or right edge, centred on its
    // height, clipped to the box where it does not fit.
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment = Qt::AlignLeft) const;

    LaidLine(const QString &text, const QFont &font);

private:
    QTextLayout m_layout;
    qreal m_advance = 0;
    qreal m_height = 0;
};

} // namespace talvo
