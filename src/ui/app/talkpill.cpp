/*
 * Paints a card with the current reply above a line on the talk's progress, next to a waveform or
 * a dot. Signals from the island model and its voice lead to changed(), which renews the
 * accessible name and, when visible, asks for a repaint. paintEvent() reads the model afresh, has
 * layOut() measure the texts and place the rectangles, and then lays the same texts out again to
 * draw them. Both passes must use the same fonts, widths and line limits, or the drawn text would
 * not match its card.
 */
#include "ui/app/talkpill.h"

#include "core/app/islandmodel.h"
#include "core/composer/voice.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace talvo {

namespace {

constexpr qreal outer = 12; // around the card, for its shadow
constexpr qreal sidePadding = 16;
constexpr qreal topPadding = 9;
constexpr qreal lowest = 36;
constexpr qreal pillRadius = 18;
constexpr qreal spacing = 8;
constexpr qreal indicatorGap = 10;
constexpr qreal thinkingDot = 7;
constexpr int replyLines = 4;
constexpr int lineLines = 2;

QFont replyFont() { return systemFont(13); }
QFont lineFont() { return systemFont(13, QFont::DemiBold); }

// Lays `text` out in at most `lines` lines of `width`; answers its size and whether it fitted.
struct Laid
{
    QSizeF size;
    bool fits = true;
};

// Tries one line more than allowed, since that is how it learns that the text goes on. The extra
// line adds nothing to the size but stays in the layout, so lineCount() can be `lines` + 1.
Laid layLines(QTextLayout &layout, qreal width, int lines)
{
    layout.beginLayout();
    Laid laid;
    for (int count = 0;; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (count == lines) {
            laid.fits = false;
            break;
        }
        line.setPosition(QPointF(0, laid.size.height()));
        laid.size.setHeight(laid.size.height() + line.height());
        laid.size.setWidth(std::max(laid.size.width(), line.naturalTextWidth()));
    }
    layout.endLayout();
    return laid;
}

// As above, the text cut at the end of the last line with an ellipsis when it goes on.
Laid layText(QTextLayout &layout, qreal width, int lines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Laid laid = layLines(layout, width, lines);
    if (laid.fits)
        return laid;
    const QString text = layout.text();
    const int last = layout.lineAt(lines - 1).textStart();
    QString rest = text.mid(last);
    rest.replace(u'\n', u' ');
    layout.setText(text.left(last) + QFontMetricsF(layout.font()).elidedText(rest, Qt::ElideRight, width));
    laid = layLines(layout, width, lines);
    // The shortened text may well fit, but the answer is about the text that was given.
    // headTruncated() relies on this to tell that something was cut.
    laid.fits = false;
    return laid;
}

// Draws the lines that were laid, never a rest beyond them.
void drawLines(QPainter &painter, const QTextLayout &layout, const QPointF &at, int lines)
{
    for (int index = 0; index < std::min(layout.lineCount(), lines); ++index)
        layout.lineAt(index).draw(&painter, at);
}

} // namespace

void Waveform::paint(QPainter &painter, const QRectF &frame, const QList<float> &levels)
{
    // Keeps the newest levels, at most `shown` of them, oldest at the left. The max() starts at 0
    // while fewer have arrived.
    const QList<float> last = levels.mid(std::max<qsizetype>(0, levels.size() - shown));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white100);
    qreal x = frame.left();
    for (float level : last) {
        const qreal tall = barHeight(std::clamp(level, 0.0f, 1.0f));
        painter.drawRoundedRect(QRectF(x, frame.center().y() - tall / 2, barWidth, tall), barWidth / 2, barWidth / 2);
        x += barWidth + gap;
    }
}

// What layOut() hands to paintEvent(), in widget coordinates. The two rooms are the widths the
// texts were wrapped at, which can be wider than their rectangles; painting has to wrap at the
// rooms to get the same line breaks.
struct TalkPill::Layout
{
    QRectF card;
    QRectF reply;
    QRectF indicator;
    QRectF line;
    QString lineText;
    qreal replyRoom = 0;
    qreal lineRoom = 0;
};

TalkPill::TalkPill(IslandModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&model, &IslandModel::turnChanged, this, &TalkPill::changed);
    connect(&model, &IslandModel::replyChanged, this, [this] {
        // Comes before the alert so that the accessible name already holds the new reply when a
        // screen reader asks for it.
        changed();
        if (m_model.reply() && QAccessible::isActive()) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    });
    Voice &voice = model.voice();
    connect(&voice, &Voice::wordsChanged, this, &TalkPill::changed);
    connect(&voice, &Voice::problemChanged, this, &TalkPill::changed);
    connect(&voice, &Voice::saidChanged, this, [this] {
        changed();
        if (m_model.voice().said() && QAccessible::isActive()) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    });
    connect(&voice, &Voice::levelsChanged, this, [this] {
        // Levels are not part of text(), so a repaint is enough. It lays the card out again, which
        // also makes room for a waveform that is still growing.
        if (isVisible() && m_model.turn() == TalkStage::listening)
            update();
    });
    setAccessibleName(text());
}

void TalkPill::changed()
{
    // Done even while hidden, since painting does not renew the accessible name.
    setAccessibleName(text());
    if (!isVisible())
        return; // read again when painted
    updateGeometry();
    update();
}

// The stage decides first: there is no line without a turn or once it was replied to, and thinking
// hides both words and problem. In the remaining stages a problem goes before the words, and
// "Listening" stands in until there are some.
std::optional<QString> TalkPill::line(const std::optional<TalkStage> &stage, const QString &words,
                                      const std::optional<QString> &problem)
{
    if (!stage || *stage == TalkStage::replied)
        return std::nullopt;
    if (*stage == TalkStage::thinking)
        return tr("Thinking");
    if (problem)
        return *problem;
    return words.isEmpty() ? tr("Listening") : words;
}

std::optional<QString> TalkPill::line() const
{
    const Voice &voice = m_model.voice();
    return line(m_model.turn(), voice.words(), voice.problem());
}

std::optional<QString> TalkPill::reply() const
{
    // The sentence about a talk that ended stands where a reply would.
    return m_model.reply() ? m_model.reply() : m_model.voice().said();
}

QString TalkPill::text() const
{
    QList<QString> parts;
    if (const std::optional<QString> shown = reply())
        parts.append(*shown);
    if (const std::optional<QString> shown = line())
        parts.append(*shown);
    return parts.join(u'\n');
}

// Drops text from the front, so the latest words stay readable. A text that fits within lineLines
// comes back unchanged.
QString TalkPill::headTruncated(const QString &text, const QFont &font, qreal width)
{
    auto fits = [&](const QString &candidate) {
        QTextLayout layout(candidate, font);
        return layText(layout, width, lineLines).fits;
    };
    if (fits(text))
        return text;
    // The fewest leading characters to drop so that "…" and the rest fit.
    qsizetype low = 1;
    // A binary search, which takes it that dropping more characters never makes the text stop
    // fitting. With 100 characters of which 40 must go, it tries 50 (fits), 25 (doesn't), 38, 44,
    // 41, 40 and 39, and ends at 40. If nothing fits, it ends at the text's size and the ellipsis
    // stands alone.
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (fits(u'\u2026' + text.mid(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    qsizetype start = low;
    // The cut can fall inside a surrogate pair. Dropping its second half too avoids starting with
    // half a character.
    if (start < text.size() && text[start].isLowSurrogate())
        ++start;
    return u'\u2026' + text.mid(start);
}

QSize TalkPill::sizeHint() const { return {460, 160}; }

TalkPill::Layout TalkPill::layOut() const
{
    Layout laid;
    // The widest a text may get: a widget 460 wide leaves 460 - 24 - 32 = 404.
    const qreal room = width() - 2 * outer - 2 * sidePadding;
    laid.replyRoom = room;
    // Runs down the card as rows are added. The x positions start at 0 and are shifted at the end,
    // because the card's width depends on the widest row.
    qreal y = outer + topPadding;
    qreal widest = 0;
    if (const std::optional<QString> shown = reply()) {
        QTextLayout text(*shown, replyFont());
        const Laid size = layText(text, room, replyLines);
        laid.reply = QRectF(0, y, size.size.width(), size.size.height());
        y += size.size.height();
        widest = size.size.width();
    }
    if (const std::optional<QString> shown = line()) {
        if (!laid.reply.isNull())
            y += spacing;
        const bool listening = m_model.turn() == TalkStage::listening;
        // Counts the levels that Waveform::paint() will draw, so the text sits right beside the
        // bars and moves over as more arrive.
        const qreal indicatorWidth = listening
            ? Waveform::width(std::min<qsizetype>(m_model.voice().levels().size(), Waveform::shown))
            : thinkingDot;
        const qreal textRoom = room - indicatorWidth - indicatorGap;
        laid.lineRoom = textRoom;
        laid.lineText = headTruncated(*shown, lineFont(), textRoom);
        QTextLayout text(laid.lineText, lineFont());
        const Laid size = layText(text, textRoom, lineLines);
        // The taller of text and indicator sets the row's height, and the other is centred in it:
        // a dot of 7 in a row of 17 starts 5 below the row's top.
        const qreal rowHeight = std::max(size.size.height(), listening ? Waveform::height : thinkingDot);
        laid.indicator = QRectF(0, y + (rowHeight - (listening ? Waveform::height : thinkingDot)) / 2, indicatorWidth,
                                listening ? Waveform::height : thinkingDot);
        laid.line = QRectF(indicatorWidth + indicatorGap, y + (rowHeight - size.size.height()) / 2, size.size.width(),
                           size.size.height());
        y += rowHeight;
        widest = std::max(widest, indicatorWidth + indicatorGap + size.size.width());
    }
    const qreal cardWidth = std::ceil(widest) + 2 * sidePadding;
    // y still contains the outer margin above the card, hence the subtraction. One row of 20 gives
    // 41 + 9 - 12 = 38; a row of 16 gives 34 and is raised to 36.
    const qreal cardHeight = std::max(lowest, y + topPadding - outer);
    laid.card = QRectF((width() - cardWidth) / 2, outer, cardWidth, cardHeight);
    const qreal left = laid.card.left() + sidePadding;
    laid.reply.translate(left, 0);
    laid.indicator.translate(left, 0);
    laid.line.translate(left, 0);
    return laid;
}

void TalkPill::paintEvent(QPaintEvent *)
{
    const std::optional<QString> shownReply = reply();
    if (!m_model.turn() && !shownReply)
        return;
    const Layout laid = layOut();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow under the card, then the card.
    painter.setPen(Qt::NoPen);
    // Four translucent shapes are stacked from the largest to the smallest, so the shadow darkens
    // towards the card. The largest reaches 8 out and 2 further down, 10 in all, which stays
    // within the outer margin of 12.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 16));
        painter.drawRoundedRect(laid.card.adjusted(-ring * 2, -ring * 2 + 2, ring * 2, ring * 2 + 2),
                                pillRadius + ring * 2, pillRadius + ring * 2);
    }
    painter.setBrush(Palette::pillCard);
    painter.drawRoundedRect(laid.card, pillRadius, pillRadius);

    painter.setPen(Palette::white100);
    if (shownReply) {
        QTextLayout text(*shownReply, replyFont());
        // Repeats the layout from layOut() with the same room and limit, since only the measured
        // rectangles were kept. This also puts the ellipsis back into a reply that was cut.
        layText(text, laid.replyRoom, replyLines);
        drawLines(painter, text, laid.reply.topLeft(), replyLines);
    }
    if (laid.lineText.isEmpty())
        return;
    if (m_model.turn() == TalkStage::listening) {
        // The pen was set for the reply text; Waveform::paint() and the dot's branch both turn it
        // off, so it is set again before the line is drawn.
        Waveform::paint(painter, laid.indicator, m_model.voice().levels());
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white70);
        painter.drawEllipse(laid.indicator);
    }
    painter.setPen(Palette::white100);
    QTextLayout text(laid.lineText, lineFont());
    layText(text, laid.lineRoom, lineLines);
    drawLines(painter, text, laid.line.topLeft(), lineLines);
}

} // namespace talvo
