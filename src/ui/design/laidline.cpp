/*
 * Shapes single lines of text and keeps them in a cache shared by the callers. A request cuts the
 * text, looks it up with its font, and shapes it only when it is not found; draw then places the
 * finished layout in a box. Nothing here locks, so calls have to stay on one thread.
 */
#include "ui/design/laidline.h"

#include "core/records/characters.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

namespace talvo {

namespace {

struct Key
{
    QString text;
    QFont font;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.text, key.font); }

using Held = std::shared_ptr<const LaidLine>;

// Each line goes in at the default cost of 1, so the cache's limit counts lines.
QCache<Key, Held> &keptLines()
{
    static QCache<Key, Held> lines(LaidLine::kept);
    return lines;
}

qint64 &madeCount()
{
    static qint64 count = 0;
    return count;
}

QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

} // namespace

std::shared_ptr<const LaidLine> LaidLine::of(const QString &text, const QFont &font)
{
    // Cut before the lookup, so that a huge text is never held as a key, and texts with the same
    // head share one line.
    Key key{text.size() > shownUnits ? headUnits(text, shownUnits) : text, font};
    if (const Held *found = keptLines().object(key))
        return *found;
    auto line = std::make_shared<const LaidLine>(key.text, font);
    // The cache owns only this shared pointer: a line it drops lives on while a caller still holds
    // it.
    keptLines().insert(std::move(key), new Held(line));
    return line;
}

qint64 LaidLine::made() { return madeCount(); }

// The advance is measured on the layout's own text, after breaks became spaces, so m_layout has to
// be declared before m_advance.
LaidLine::LaidLine(const QString &text, const QFont &font)
    : m_layout(oneLine(text), font)
    , m_advance(QFontMetricsF(font).horizontalAdvance(m_layout.text()))
    , m_height(QFontMetricsF(font).height())
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid()) {
        // Empty text has an advance of 0 and still gets a width of 2.
        line.setLineWidth(std::max<qreal>(m_advance, 1) + 1);
        line.setPosition(QPointF(0, 0));
    }
    m_layout.endLayout();
    ++madeCount();
}

void LaidLine::draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const
{
    // The font's own height, not the line's (which is rounded up to a whole pixel).
    const qreal lineHeight = m_height;
    // For an advance of 60 in a box 100 wide, the line starts 40 in when right-aligned and 20 in
    // when centred. An advance of 140 centred starts 20 before the box, and the clip cuts both
    // ends.
    const qreal x = alignment & Qt::AlignRight ? box.right() - m_advance
        : alignment & Qt::AlignHCenter         ? box.left() + (box.width() - m_advance) / 2
                                               : box.left();
    const qreal y = box.top() + (box.height() - lineHeight) / 2;
    const bool clipped = m_advance > box.width() || lineHeight > box.height();
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    m_layout.draw(&painter, QPointF(x, y));
    if (clipped)
        painter.restore();
}

} // namespace talvo
