/*
 * Draws, measures and explains to assistive technology the rows of a session's transcript, each by
 * its kind. Heights come from estimate, which guesses cheaply, or from sizeHint, which measures
 * and keeps the result; paint repeats the same offsets, so the two must change together. Measuring
 * and painting share wrapped texts through a bounded cache keyed by entry, revision, width and
 * part. An open tool row gets an editor for its detail once the session holds it, and that editor
 * then decides the row's height. While a row moves, movingRegion names the small area a frame has
 * to repaint, and paint skips some of the texts outside it.
 */
#include "ui/pages/transcript/sessionrowdelegate.h"

#include "core/feed/livesession.h"
#include "core/platform/reducemotion.h"
#include "core/records/transcript/transcriptwords.h"
#include "ui/design/agentmark.h"
#include "ui/design/animationclock.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/fonts.h"
#include "ui/design/laidline.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/roundedfill.h"
#include "ui/design/saidstyle.h"
#include "ui/design/workmarkview.h"
#include "ui/pages/transcript/tooldetail.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

namespace talvo {

namespace {

using Kind = TranscriptModel::RowKind;

constexpr int indent = Metrics::sessionRowIndent;
constexpr int toolHeader = Metrics::sessionToolHeight;
constexpr int detailIndent = Metrics::sessionDetailIndent;
// The part tells apart the texts of one entry in the layout cache. planItemPart stays last,
// because item i uses planItemPart + i (6, 7, 8 and so on) and a part placed after it would
// collide with an item.
enum Part { saidPart, youPart, thoughtPart, askedPart, plainPart, planHeadPart, planItemPart };

// A text that is present wins even when it is empty; the summary stands in only when there is
// none.
QString entryText(const TranscriptEntry &entry) { return entry.text ? *entry.text : entry.summary.value_or(QString()); }

QString thoughtTitle(const TranscriptEntry &entry)
{
    return entry.seconds ? QObject::tr("Thought for %1").arg(secondsText(*entry.seconds)) : QObject::tr("Thought");
}

QString timeOfDay(const QDateTime &at) { return QLocale().toString(at.toLocalTime().time(), QLocale::ShortFormat); }

// A to-do item under way: neither done nor waiting its turn.
bool isWorking(const TranscriptEntry::Todo &todo)
{
    // An item with no state counts as waiting, not as working.
    return todo.state && *todo.state != u"done" && *todo.state != u"pending";
}

// The plan card of a row: its box, and the top of its first item.
QRectF planCard(const QRectF &row, qreal height)
{
    // The height is passed apart from the row, since paint gives the measured height. A height of
    // 100 makes a card of 92, with 4 free above and below.
    return {row.left() + indent, row.top() + 4, row.width() - indent, height - 8};
}
constexpr qreal planItemsTop = 10 + 16 + 4; // under the card's head
// The centre lies 8 below the item's top, the middle of the 16 that an item takes at least.
QPointF planMark(const QRectF &card, qreal itemTop) { return {card.left() + 14 + 6, itemTop + 8}; }

void drawDot(QPainter &p, const QPointF &centre, qreal diameter, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, diameter / 2, diameter / 2);
}

// The working dot pulses on the shared clock; the done mark is a small check.
void drawMark(QPainter &p, const QPointF &centre, bool working, qreal dot)
{
    if (working) {
        QColor color = Palette::blue;
        color.setAlphaF(WorkMarkView::pulseOpacity(AnimationClock::shared().now(), ReduceMotion::shared().isOn()));
        drawDot(p, centre, dot, color);
        return;
    }
    // The check is 7 wide and 5 high around the centre, about the size of the dot it replaces.
    QPen pen(Palette::green, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(centre + QPointF(-3.5, 0));
    check.lineTo(centre + QPointF(-1, 2.5));
    check.lineTo(centre + QPointF(3.5, -2.5));
    p.drawPath(check);
}

void drawChevron(QPainter &p, const QPointF &centre, bool open, const QColor &color)
{
    QPen pen(color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // Open points down and folded points right; both strokes span 7 by 3.5 around the centre.
    if (open) {
        path.moveTo(centre + QPointF(-3.5, -1.75));
        path.lineTo(centre + QPointF(0, 1.75));
        path.lineTo(centre + QPointF(3.5, -1.75));
    } else {
        path.moveTo(centre + QPointF(-1.75, -3.5));
        path.lineTo(centre + QPointF(1.75, 0));
        path.lineTo(centre + QPointF(-1.75, 3.5));
    }
    p.drawPath(path);
}

// One line at the left of `box`, clipped with a fade at its trailing edge. Rows repaint on
// every frame of a moving row beside them: their lines are kept laid out.
void drawFaded(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color)
{
    p.save();
    p.setPen(color);
    p.setClipRect(box);
    const std::shared_ptr<const LaidLine> line = LaidLine::of(text, font);
    // Only a line wider than its box fades. The end colour is the same colour at zero alpha, so
    // the text thins out without changing hue.
    if (line->advance() > box.width()) {
        QLinearGradient fade(box.right() - edgeFadeWidth, 0, box.right(), 0);
        QColor clear = color;
        clear.setAlpha(0);
        fade.setColorAt(0, color);
        fade.setColorAt(1, clear);
        p.setPen(QPen(QBrush(fade), 1));
    }
    line->draw(p, box);
    p.restore();
}

// A light band sweeping across running text, as a Sheen draws it.
void drawSheen(QPainter &p, const QRectF &box, const QString &text, const QFont &font)
{
    if (ReduceMotion::shared().isOn()) {
        drawFaded(p, box, text, font, Palette::text);
        return;
    }
    const std::shared_ptr<const LaidLine> line = LaidLine::of(text, font);
    // The band sweeps over the visible words, not the empty rest of the box: a text 200 wide in a
    // box of 500 gives a band range of 200, and a text of 700 gives 500.
    const qreal width = std::min(box.width(), line->advance());
    p.save();
    p.setClipRect(box);
    p.setPen(QPen(QBrush(Sheen::band(box.left(), width, QDateTime::currentDateTimeUtc())), 1));
    line->draw(p, box);
    p.restore();
}

} // namespace

SessionRowDelegate::SessionRowDelegate(LiveSession &session, Leaks leaks, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_session(session)
    , m_leaks(std::move(leaks))
{
}

// Open rows are remembered by entry number, so they stay open when rows move. The kept height goes
// because it belongs to the other state. No signal is emitted here: whoever calls this has to get
// the row laid out again.
void SessionRowDelegate::setOpen(qint64 n, bool open)
{
    if (open)
        m_open.insert(n);
    else
        m_open.remove(n);
    m_heights.remove(n);
}

void SessionRowDelegate::setReading(qint64 n, bool reading)
{
    if (reading)
        m_reading.insert(n);
    else
        m_reading.remove(n);
    m_heights.remove(n);
}

bool SessionRowDelegate::canOpen(const TranscriptEntry &entry) const
{
    // A thought opens onto its own text, so it needs one. A step opens onto a detail that the
    // session has to serve. Neither opens while it runs.
    if (entry.kind == u"thought")
        return entry.state != u"running" && entry.text && !entry.text->isEmpty();
    return entry.kind == u"tool" && m_session.detailServed() == true && entry.state != u"running";
}

bool SessionRowDelegate::animates(const TranscriptEntry &entry, bool writing) const
{
    const Kind kind = TranscriptModel::rowKind(entry);
    if (entry.state == u"running" && (kind == Kind::tool || kind == Kind::thought))
        return true;
    if (kind == Kind::plan && entry.todos && std::any_of(entry.todos->cbegin(), entry.todos->cend(), isWorking))
        return true; // a working mark
    // This is the caret behind the text being written, which needs both a live session and the row
    // that is being written.
    return m_live && writing && kind == Kind::said;
}

bool SessionRowDelegate::wantsEditor(const TranscriptEntry &entry) const
{
    // Until the detail is in the session's cache an open row has no editor, and paint puts a line
    // of text in its place.
    return entry.kind == u"tool" && m_open.contains(entry.n) && canOpen(entry) && m_session.cachedDetail(entry.n);
}

namespace {

// What a guess needs of a font: its average character and its line, measured once.
struct FontGuess
{
    qreal average;
    int line;

    // The sample is 41 characters long with its spaces, so the division gives the average advance.
    // The line height includes the gap and is rounded up to whole pixels.
    FontGuess(const QFont &font, qreal gap)
        : average(QFontMetricsF(font).horizontalAdvance(QStringLiteral("the quick brown fox jumps over a lazy dog"))
                  / 41)
        , line(int(std::ceil(QFontMetricsF(font).height() + gap)))
    {
    }
    // The height of a text's lines at a width, guessed from the average character.
    // Line breaks are not looked for: a guess must cost next to nothing.
    int height(const QString &text, int width) const
    {
        // With an average of 7 and a width of 350 a line holds 50 characters; 120 characters make
        // 3 lines, or 60 at a line height of 20. An empty text counts as one line, and a width of
        // zero or less still gives one character per line.
        const qreal perLine = std::max<qreal>(1, std::floor(std::max(1, width) / average));
        return std::max(1, int(std::ceil(qreal(text.size()) / perLine))) * line;
    }
};

const FontGuess &saidGuess()
{
    // Built on first use, when the application and its fonts exist, and kept from then on. The gap
    // of 3 is the one saidLayout puts between lines.
    static const FontGuess guess(fontFor(FontRole::reading), 3);
    return guess;
}
const FontGuess &youGuess()
{
    static const FontGuess guess(fontFor(FontRole::reading), 0);
    return guess;
}
const FontGuess &bodyGuess()
{
    static const FontGuess guess(fontFor(FontRole::body), 0);
    return guess;
}
const FontGuess &captionGuess()
{
    static const FontGuess guess(fontFor(FontRole::caption), 0);
    return guess;
}

} // namespace

QString SessionRowDelegate::accessibleName(const TranscriptEntry &entry) const
{
    QString kind;
    switch (TranscriptModel::rowKind(entry)) {
    case Kind::start:
        kind = tr("Session start");
        break;
    case Kind::said:
        kind = tr("Said");
        break;
    case Kind::thought:
        kind = tr("Thought");
        break;
    case Kind::you:
        kind = tr("You");
        break;
    case Kind::plan:
        kind = tr("Plan");
        break;
    case Kind::tool:
        kind = tr("Step");
        break;
    case Kind::asked:
        kind = tr("Asked");
        break;
    case Kind::plain:
        kind = tr("Note");
        break;
    }
    QStringList parts{kind};
    // Only a step's text is redacted, as in paint, so that what is spoken matches what is shown.
    const QString text = TranscriptModel::rowKind(entry) == Kind::tool ? m_leaks.redact(entryText(entry))
                                                                       : entryText(entry);
    if (!text.isEmpty())
        parts << text;
    // Running is tested first, so a row is never read as both running and failed.
    if (entry.state == u"running")
        parts << tr("Running");
    else if (looksFailed(entry))
        parts << tr("Failed");
    if (canOpen(entry))
        parts << (m_open.contains(entry.n) ? tr("Open") : tr("Folded"));
    return parts.join(QStringLiteral(", "));
}

QRect SessionRowDelegate::saidTextRect(const QRect &row)
{
    // The 8 above and 4 below are those measure adds around a said text, and paint draws from the
    // same corner. A row lower than 12 gives an empty height, not a negative one.
    return QRect(row.left() + indent, row.top() + 8, row.width() - indent, std::max(0, row.height() - 8 - 4));
}

// Gives a height without wrapping text where it can, so that a long transcript can be laid out
// cheaply. Rows whose height is fixed give the exact value. Open steps and open thoughts leave the
// switch and are measured in full at the end.
int SessionRowDelegate::estimate(const TranscriptEntry &entry, int width) const
{
    const int textWidth = width - indent;
    // A named empty string lets the choice below bind a reference to one of three existing
    // strings, so no text is copied.
    static const QString none;
    const QString &text = entry.text ? *entry.text : entry.summary ? *entry.summary : none;
    switch (const Kind kind = TranscriptModel::rowKind(entry)) {
    case Kind::tool:
        if (!m_open.contains(entry.n))
            return toolHeader;
        break;
    case Kind::start:
        // Measuring costs nothing here: a start row and a folded thought need no layout.
        return measure(entry, kind, width, 0);
    case Kind::thought:
        if (!m_open.contains(entry.n))
            return measure(entry, kind, width, 0);
        break;
    case Kind::said:
        return 8 + saidGuess().height(text, textWidth) + 4;
    case Kind::you:
        return 10 + youGuess().height(text, int(width * 0.8) - 28) + 18 + (entry.at ? 4 + 14 : 0) + 10;
    case Kind::plan:
        // Each item is taken as one line of 16 with 4 below it. Three items give 34 + 60 + 14 =
        // 108; an item that wraps makes the measured row higher.
        return 4 + 10 + 16 + 4 + int(entry.todos ? entry.todos->size() : 0) * 20 + 10 + 4;
    case Kind::asked:
        return captionGuess().height(text, textWidth - 20) + 6;
    case Kind::plain:
        return bodyGuess().height(text, textWidth) + 6;
    }
    return measure(entry, TranscriptModel::rowKind(entry), width, 0);
}

bool SessionRowDelegate::isFirst(const TranscriptEntry &entry) const
{
    // Compared by entry number, since the entry does not know its row.
    return m_session.size() > 0 && m_session.at(0).n == entry.n;
}

QTextLayout &SessionRowDelegate::saidLayout(const TranscriptEntry &entry, quint32 revision, int width) const
{
    // The Markdown is read only when the layout is not kept already.
    const Key key{entry.n, revision, width, saidPart};
    if (const auto found = m_layouts.find(key); found != m_layouts.end()) {
        // Moving the node to the front marks it as used last. A splice keeps list iterators valid,
        // so the one stored in m_layouts still points at it.
        m_order.splice(m_order.begin(), m_order, *found);
        return *m_order.front().second;
    }
    const StyledText styled = styledSaid(entryText(entry));
    return layout(key, styled.text, fontFor(FontRole::reading), 3, styled.formats);
}

// Returns the wrapped text for a key, making it when it is not kept. Text, font, gap and formats
// are not in the key, so callers must pass the same ones for the same entry, revision and part.
// The reference holds until enough other layouts are made to push this one out, so it should be
// used at once and not stored.
QTextLayout &SessionRowDelegate::layout(const Key &key, const QString &text, const QFont &font, qreal lineGap,
                                        const QList<QTextLayout::FormatRange> &formats) const
{
    if (const auto found = m_layouts.find(key); found != m_layouts.end()) {
        m_order.splice(m_order.begin(), m_order, *found);
        return *m_order.front().second;
    }
    auto made = std::make_unique<QTextLayout>(text, font);
    made->setFormats(formats);
    QTextOption option;
    // A word longer than the line is broken inside, so a long path or address cannot run out of
    // its row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    made->setTextOption(option);
    made->setCacheEnabled(true);
    made->beginLayout();
    qreal y = 0;
    for (QTextLine line = made->createLine(); line.isValid(); line = made->createLine()) {
        // At least 1, because a very narrow view can make the width zero or negative.
        line.setLineWidth(std::max(1, key.width));
        line.setPosition(QPointF(0, y));
        y += line.height() + lineGap;
    }
    made->endLayout();
    ++m_made;
    // The node goes into the list first, so that the hash can keep an iterator to it.
    m_order.emplace_front(key, std::move(made));
    m_layouts.insert(key, m_order.begin());
    while (qsizetype(m_order.size()) > maxLayouts) {
        // The hash entry goes before the node, because its key is read from that node. The newest
        // layout is at the front, so the one being returned is the last that could go.
        m_layouts.remove(m_order.back().first);
        m_order.pop_back();
    }
    return *m_order.front().second;
}

namespace {

qreal layoutHeight(const QTextLayout &layout, qreal lineGap)
{
    const int lines = layout.lineCount();
    if (lines == 0)
        return 0;
    const QTextLine last = layout.lineAt(lines - 1);
    Q_UNUSED(lineGap);
    return last.y() + last.height();
}

} // namespace

int SessionRowDelegate::editorHeight(qint64 n, int width) const
{
    // The guarded pointer turns null when the view destroys the editor, so a closed editor counts
    // as no height.
    const QPointer<ToolDetail> editor = m_editors.value(n);
    return editor ? editor->heightForWidth(width) : 0;
}

// Adds up the same margins that paint draws with, kind by kind. Its layout widths must equal those
// in paint too: a difference would wrap the text twice and could cut off its last line.
int SessionRowDelegate::measure(const TranscriptEntry &entry, Kind kind, int width, quint32 revision) const
{
    const int textWidth = width - indent;
    switch (kind) {
    case Kind::start:
        // The first row takes 24, a later one 42, with 18 of air setting it off from what came
        // before.
        return (isFirst(entry) ? 0 : 18) + 16 + 8;
    case Kind::said: {
        const QTextLayout &l = saidLayout(entry, revision, textWidth);
        // At least 18 for the text, since the agent's mark beside it is that high.
        return 8 + std::max(18, int(std::ceil(layoutHeight(l, 3)))) + 4;
    }
    case Kind::thought:
        if (entry.state != u"running" && m_open.contains(entry.n) && entry.text && !entry.text->isEmpty()) {
            QFont italic = fontFor(FontRole::body);
            italic.setItalic(true);
            const QTextLayout &l = layout({entry.n, revision, textWidth - 14, thoughtPart}, *entry.text, italic, 3);
            // The header takes 20, then come a gap of 6, the text and 4 below. A folded or running
            // thought has the header alone, with 1 above and below.
            return 20 + 6 + int(std::ceil(layoutHeight(l, 3))) + 4;
        }
        return 22;
    case Kind::you: {
        // A bubble takes at most 80% of the row, less 14 of padding on each side: a row of 600
        // leaves 480 - 28 = 452 for the text.
        const int bubbleText = int(width * 0.8) - 28;
        const QTextLayout &l =
            layout({entry.n, revision, bubbleText, youPart}, entryText(entry), fontFor(FontRole::reading), 0);
        // A text 20 high with a time takes 10 + 20 + 18 + 18 + 10 = 76: air above, text, the
        // bubble's padding, the time with its gap, and air below. Without a time it is 58.
        return 10 + int(std::ceil(layoutHeight(l, 0))) + 18 + (entry.at ? 4 + 14 : 0) + 10;
    }
    case Kind::plan: {
        int height = 4 + 10 + 16 + 4;
        const QList<TranscriptEntry::Todo> todos = entry.todos.value_or(QList<TranscriptEntry::Todo>());
        for (qsizetype i = 0; i < todos.size(); ++i) {
            const QTextLayout &l = layout({entry.n, revision, textWidth - 28 - 20, int(planItemPart + i)},
                                          todos[i].text, fontFor(FontRole::body), 0);
            // An item is never lower than its mark's 16. Two items with texts 16 and 32 high add
            // 20 and 36 to the 34 above them, and with the 14 below the row is 104.
            height += std::max(16, int(std::ceil(layoutHeight(l, 0)))) + 4;
        }
        return height + 10 + 4;
    }
    case Kind::tool: {
        int height = toolHeader;
        if (m_open.contains(entry.n) && canOpen(entry)) {
            const int editor = editorHeight(entry.n, textWidth - detailIndent);
            // An editor 100 high adds 116. Without one, 28 is kept for the single line that paint
            // draws in its place.
            height += editor > 0 ? 6 + editor + 10 : 6 + 16 + 6;
        }
        return height;
    }
    case Kind::asked: {
        QString text = entryText(entry);
        if (entry.answer)
            text += QStringLiteral(" \u00b7 ") + *entry.answer;
        const QTextLayout &l =
            layout({entry.n, revision, textWidth - 20, askedPart}, text, fontFor(FontRole::caption), 0);
        return int(std::ceil(layoutHeight(l, 0))) + 6;
    }
    case Kind::plain: {
        const QTextLayout &l =
            layout({entry.n, revision, textWidth, plainPart}, entryText(entry), fontFor(FontRole::body), 0);
        return int(std::ceil(layoutHeight(l, 0))) + 6;
    }
    }
    return 20;
}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A view may ask before it has given the row a rectangle; the usual column width stands in
    // then.
    const int width = option.rect.width() > 0 ? option.rect.width() : Metrics::sessionColumnWidth;
    // The cast is unchecked, so the view must use a TranscriptModel directly, with no proxy
    // between.
    const TranscriptEntry &entry = static_cast<const TranscriptModel *>(index.model())->entryAt(index.row());
    const quint32 revision = index.data(TranscriptModel::RevisionRole).toUInt();
    const bool open = m_open.contains(entry.n);
    const bool first = isFirst(entry);
    const Kind kind = TranscriptModel::rowKind(entry);
    // An open step is measured each time, because its editor can appear, go or change height with
    // no new revision. For the others the kept height must match in revision, width, open state
    // and being first; the last matters because a start row loses 18 when it is at the top.
    if (kind != Kind::tool || !open) {
        const auto cached = m_heights.constFind(entry.n);
        if (cached != m_heights.cend() && cached->revision == revision && cached->width == width && cached->open == open
            && cached->first == first)
            return {width, cached->height};
    }
    const int height = measure(entry, kind, width, revision);
    m_heights.insert(entry.n, Height{revision, width, open, first, height});
    return {width, height};
}

// Names the part of a row that changes between two frames, in the row's own coordinates. The
// centres and sizes are those paint uses: if one moves there, it has to move here, or the old dot
// stays behind on screen.
QRegion SessionRowDelegate::movingRegion(const TranscriptEntry &entry, quint32 revision, const QRect &row,
                                         bool secondTick) const
{
    const int left = row.left() + indent;
    // A dot's square with room for its antialiased edge.
    const auto dotBox = [](const QPointF &centre, qreal diameter) {
        // A dot of 6 reaches 4 from its centre, which gives a square of 8, rounded outwards to
        // whole pixels.
        const qreal reach = diameter / 2 + 1;
        return QRectF(centre - QPointF(reach, reach), centre + QPointF(reach, reach)).toAlignedRect();
    };
    switch (TranscriptModel::rowKind(entry)) {
    case Kind::tool: {
        // The dot, the sheen over the summary and the running time share the header; a frame
        // moves only the dot and the sheen, which ends with the summary's first words.
        const QRect header(row.left(), row.top(), row.width(), toolHeader);
        // Once a second the running time at the far right changes too, so the whole header is
        // repainted.
        if (secondTick)
            return header;
        const qreal words = LaidLine::of(m_leaks.redact(summaryParts(entry).head), fontFor(FontRole::body))->advance();
        // The summary starts 20 after the indent. A little room follows its first words, and the
        // intersection stops a long summary at the row's edge.
        return header.intersected(QRect(row.left(), row.top(), indent + 20 + int(std::ceil(words)) + 4, toolHeader));
    }
    case Kind::thought:
        return dotBox(QPointF(left + 3, row.top() + 1 + 10), 6);
    case Kind::plan: {
        QRegion marks;
        const QList<TranscriptEntry::Todo> todos = entry.todos.value_or(QList<TranscriptEntry::Todo>());
        const QRectF card = planCard(QRectF(row), row.height());
        const QList<qreal> tops = planItemTops(entry, revision, row.width(), card.top());
        for (qsizetype i = 0; i < todos.size(); ++i)
            if (isWorking(todos[i]))
                marks += dotBox(planMark(card, tops[i]), 8);
        return marks;
    }
    default:
        return row; // the caret follows the text
    }
}

// Gives the top of each item, stepping by the same heights that measure adds up. For a card at 4
// the first item lies at 34, and a second at 54 if the first is one line of at most 16. The
// layouts come from the shared cache, so paint can ask for them again at little cost.
QList<qreal> SessionRowDelegate::planItemTops(const TranscriptEntry &entry, quint32 revision, int width,
                                              qreal cardTop) const
{
    QList<qreal> tops;
    const QList<TranscriptEntry::Todo> todos = entry.todos.value_or(QList<TranscriptEntry::Todo>());
    qreal y = cardTop + planItemsTop;
    for (qsizetype i = 0; i < todos.size(); ++i) {
        tops.append(y);
        const QTextLayout &l = layout({entry.n, revision, width - indent - 48, int(planItemPart + i)}, todos[i].text,
                                      fontFor(FontRole::body), 0);
        y += std::max<qreal>(16, layoutHeight(l, 0)) + 4;
    }
    return tops;
}

void SessionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const TranscriptEntry &entry = static_cast<const TranscriptModel *>(index.model())->entryAt(index.row());
    const quint32 revision = index.data(TranscriptModel::RevisionRole).toUInt();
    const bool writing = m_live && index.data(TranscriptModel::WritingRole).toBool();
    const int width = option.rect.width();
    const QRectF row(option.rect.left(), option.rect.top(), width, option.rect.height());
    const qreal left = row.left() + indent;
    const qreal textWidth = width - indent;
    // A frame repaints a moving row's dot and sheen alone: the lines beside them, which the
    // repaint does not reach, are not drawn.
    const QRectF exposed = p.hasClipping() ? p.clipBoundingRect() : row;
    // The margin of 2 takes in edges and glyphs that reach slightly out of their box.
    const auto reaches = [&exposed](const QRectF &box) { return exposed.intersects(box.adjusted(-2, -2, 2, 2)); };

    if (option.state & QStyle::State_HasFocus) {
        // The current row of the keyboard.
        p.setPen(QPen(Palette::blue, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(row.adjusted(1, 1, -1, -1), 6, 6);
    }

    switch (TranscriptModel::rowKind(entry)) {
    case Kind::start: {
        const qreal top = row.top() + (isFirst(entry) ? 0 : 18);
        const QRectF line(row.left(), top, row.width(), 16);
        QString label = entryText(entry);
        if (entry.at)
            label += QStringLiteral("  ") + timeOfDay(*entry.at);
        const QFont font = fontFor(FontRole::caption);
        // At least 40 stays free for the rules on both sides, and a longer label fades. A label of
        // 100 in a row of 600 starts at 250, with rules up to 240 and from 360.
        const qreal labelWidth = std::min(LaidLine::of(label, font)->advance(), line.width() - 40);
        const qreal x = line.center().x() - labelWidth / 2;
        p.setPen(QPen(Palette::white05, 1));
        p.drawLine(QPointF(line.left(), line.center().y()), QPointF(x - 10, line.center().y()));
        p.drawLine(QPointF(x + labelWidth + 10, line.center().y()), QPointF(line.right(), line.center().y()));
        drawFaded(p, QRectF(x, top, labelWidth, 16), label, font, Palette::textTertiary);
        break;
    }
    case Kind::said: {
        // Cast back to the whole number that measure used, so the key is the same and the layout
        // is found, not made again.
        QTextLayout &l = saidLayout(entry, revision, int(textWidth));
        QColor mark = Palette::text;
        mark.setAlphaF(0.7);
        paintAgentMark(p, QRectF(row.left(), row.top() + 8, 22, 18), m_agent, mark);
        p.setPen(Palette::white80);
        l.draw(&p, QPointF(left, row.top() + 8));
        if (writing && l.lineCount() > 0) {
            // The caret stands 9 past the end of the last line's words, not at the line's full
            // width.
            const QTextLine last = l.lineAt(l.lineCount() - 1);
            paintCaret(p, QPointF(left + last.naturalTextWidth() + 9, row.top() + 8 + last.y() + last.height() - 3),
                       AnimationClock::shared().now(), ReduceMotion::shared().isOn());
        }
        break;
    }
    case Kind::thought: {
        QFont italic = fontFor(FontRole::body);
        italic.setItalic(true);
        const QRectF header(left, row.top() + 1, textWidth, 20);
        if (entry.state == u"running") {
            // A running thought has no title or chevron yet: the dot takes the first 12 and the
            // words follow.
            drawMark(p, QPointF(left + 3, header.center().y()), true, 6);
            drawFaded(p, header.adjusted(12, 0, 0, 0), tr("Thinking\u2026"), italic, Palette::textTertiary);
            break;
        }
        const QString title = thoughtTitle(entry);
        drawFaded(p, header, title, italic, Palette::textTertiary);
        if (canOpen(entry)) {
            const bool open = m_open.contains(entry.n);
            const qreal x = left + LaidLine::of(title, italic)->advance() + 8;
            drawChevron(p, QPointF(x, header.center().y()), open, Palette::textTertiary);
            if (open) {
                // Reading the text is sound here because canOpen has found one. The width is 14
                // less than the row's: 12 for the rule and its gap on the left, 2 on the right.
                QTextLayout &l = layout({entry.n, revision, int(textWidth) - 14, thoughtPart}, *entry.text, italic, 3);
                const qreal top = header.bottom() + 6;
                p.fillRect(QRectF(left, top, 2, layoutHeight(l, 3)), Palette::white10);
                p.setPen(Palette::textSecondary);
                l.draw(&p, QPointF(left + 12, top));
            }
        }
        break;
    }
    case Kind::you: {
        const int bubbleText = int(width * 0.8) - 28;
        QTextLayout &l =
            layout({entry.n, revision, bubbleText, youPart}, entryText(entry), fontFor(FontRole::reading), 0);
        qreal natural = 0;
        for (int i = 0; i < l.lineCount(); ++i)
            natural = std::max(natural, l.lineAt(i).naturalTextWidth());
        const QSizeF bubble(std::ceil(natural) + 28, std::ceil(layoutHeight(l, 0)) + 18);
        const QRectF box(row.right() - bubble.width(), row.top() + 10, bubble.width(), bubble.height());
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::white12);
        p.drawRoundedRect(box, 18, 18);
        p.setPen(Palette::text);
        l.draw(&p, box.topLeft() + QPointF(14 - (bubbleText - natural) * 0, 9));
        if (entry.at) {
            p.setFont(systemFont(11));
            p.setPen(Palette::textTertiary);
            p.drawText(QRectF(row.left(), box.bottom() + 4, row.width(), 14), Qt::AlignRight | Qt::AlignVCenter,
                       timeOfDay(*entry.at));
        }
        break;
    }
    case Kind::plan: {
        const QList<TranscriptEntry::Todo> todos = entry.todos.value_or(QList<TranscriptEntry::Todo>());
        // The card takes the measured height, not the row's, so that it closes around its items
        // when the row was given another height.
        const QRectF card = planCard(row, measure(entry, Kind::plan, width, revision));
        // A working mark's frame lies well inside the card, clear of its border and rounded
        // corners: there the card is its plain fill.
        const bool inside = clearOfCorners(card.adjusted(2, 2, -2, -2), 13, exposed);
        if (inside) {
            p.fillRect(card, Palette::white06);
        } else {
            p.setPen(QPen(Palette::white10, 1));
            p.setBrush(Palette::white06);
            p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        }
        const qsizetype done = std::count_if(todos.begin(), todos.end(),
                                             [](const TranscriptEntry::Todo &t) { return t.state == u"done"; });
        // With two of five items done the head reads "To do · 2 of 5 done"; a plan without items
        // shows the entry's own text.
        const QString head = todos.isEmpty() ? entryText(entry)
                                             : tr("To do \u00b7 %1 of %2 done").arg(done).arg(todos.size());
        const QRectF headBox(card.left() + 14, card.top() + 10, card.width() - 28, 16);
        if (reaches(headBox))
            drawFaded(p, headBox, head, fontFor(FontRole::label), Palette::white40);
        const QList<qreal> tops = planItemTops(entry, revision, width, card.top());
        for (qsizetype i = 0; i < todos.size(); ++i) {
            QTextLayout &l = layout({entry.n, revision, width - indent - 48, int(planItemPart + i)}, todos[i].text,
                                    fontFor(FontRole::body), 0);
            const qreal y = tops[i];
            const QPointF mark = planMark(card, y);
            const QString state = todos[i].state.value_or(QString());
            // A square of 10 around the mark, the same reach movingRegion gives its dot of 8.
            const bool markShows = reaches(QRectF(mark - QPointF(5, 5), QSizeF(10, 10)));
            if (markShows && (state.isEmpty() || state == u"pending")) {
                p.setPen(QPen(Palette::white40, 1.5));
                p.setBrush(Qt::NoBrush);
                // The radius of 3.25 plus half the pen's 1.5 makes 4, so the ring is as wide as
                // the working dot.
                p.drawEllipse(mark, 3.25, 3.25);
            } else if (markShows) {
                // Any state other than done pulses here, since an empty or waiting one was handled
                // above.
                drawMark(p, mark, state != u"done", 8);
            }
            p.setPen(state == u"done" ? Palette::textTertiary : Palette::textSecondary);
            if (reaches(QRectF(QPointF(card.left() + 14 + 20, y), l.boundingRect().size())))
                l.draw(&p, QPointF(card.left() + 14 + 20, y));
        }
        break;
    }
    case Kind::tool: {
        const QRectF header(left, row.top(), textWidth, toolHeader);
        const qreal cy = header.center().y();
        const bool running = entry.state == u"running";
        // Failure is asked first, so an entry that looks failed gets the red dot whatever its
        // state.
        if (looksFailed(entry))
            drawDot(p, QPointF(left + 6, cy), 8, Palette::errorText);
        else
            drawMark(p, QPointF(left + 6, cy), running, 8);
        // The header fills from the right, and each piece moves this edge in. From 600 a chevron
        // leaves 582, a time 30 wide takes 552 to 582 and leaves 544, and a badge 40 wide takes
        // 504 to 544 and leaves 496 for the summary.
        qreal right = header.right();
        const bool openable = canOpen(entry);
        if (openable) {
            drawChevron(p, QPointF(right - 5, cy), m_open.contains(entry.n), Palette::textTertiary);
            right -= 18;
        }
        const QFont small = fontFor(FontRole::caption);
        QString duration;
        // A running step counts from its start to now, so each repaint shows a later time;
        // otherwise the recorded seconds are shown, if there are some.
        if (running && entry.at)
            duration = secondsText(double(entry.at->msecsTo(QDateTime::currentDateTimeUtc())) / 1000);
        else if (entry.seconds)
            duration = secondsText(*entry.seconds);
        if (!duration.isEmpty()) {
            const std::shared_ptr<const LaidLine> line = LaidLine::of(duration, small);
            const qreal w = line->advance();
            const QRectF box(right - w, header.top(), w, toolHeader);
            p.setPen(Palette::textTertiary);
            if (reaches(box))
                line->draw(p, box);
            // The edge moves even when the time was not drawn, so that a partial repaint puts the
            // summary where a full one does.
            right -= w + 8;
        }
        if (const std::optional<QString> badge = badgeText(entry)) {
            const std::shared_ptr<const LaidLine> line = LaidLine::of(*badge, small);
            const qreal w = line->advance();
            const QRectF box(right - w, header.top(), w, toolHeader);
            p.setPen(looksFailed(entry) ? Palette::errorText : Palette::textTertiary);
            if (reaches(box))
                line->draw(p, box);
            right -= w + 8;
        }
        const SummaryParts parts = summaryParts(entry);
        // In a very narrow row the pieces on the right can pass the summary's start; its width is
        // then zero.
        const QRectF summary(left + 20, header.top(), std::max<qreal>(0, right - left - 20), toolHeader);
        const QString head = m_leaks.redact(parts.head);
        const QFont headFont = fontFor(FontRole::body);
        // Measured after redaction, because the tail follows the words as they are drawn.
        const qreal headWidth = LaidLine::of(head, headFont)->advance();
        if (running)
            drawSheen(p, summary, head, headFont);
        else
            drawFaded(p, summary, head, headFont, Palette::textTertiary);
        // The tail starts 4 after the head and is left out when the head has used up the width.
        if (parts.tail && headWidth + 4 < summary.width() && reaches(summary.adjusted(headWidth + 4, 0, 0, 0)))
            drawFaded(p, summary.adjusted(headWidth + 4, 0, 0, 0), m_leaks.redact(*parts.tail), fontFor(FontRole::code),
                      Palette::white80);
        // The line fills the 16 that measure keeps below the header while there is no editor. It
        // says whether the detail is still being read or could not be.
        if (m_open.contains(entry.n) && openable && !m_editors.value(entry.n)) {
            p.setFont(small);
            p.setPen(Palette::textTertiary);
            const QString line = m_reading.contains(entry.n) ? tr("Loading\u2026") : tr("Its detail couldn't be read.");
            p.drawText(QRectF(left + detailIndent, header.bottom() + 6, textWidth - detailIndent, 16), Qt::AlignVCenter,
                       line);
        }
        break;
    }
    case Kind::asked: {
        // The text must be built just as in measure: the key does not hold it, so the layout made
        // first is the one drawn.
        QString text = entryText(entry);
        if (entry.answer)
            text += QStringLiteral(" \u00b7 ") + *entry.answer;
        QTextLayout &l =
            layout({entry.n, revision, int(textWidth) - 20, askedPart}, text, fontFor(FontRole::caption), 0);
        p.setPen(QPen(Palette::textTertiary, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(left + 1, row.top() + 3, 10, 11), 3, 3); // the shield
        p.setPen(Palette::textTertiary);
        // The text starts 2 below the row's top, which leaves 4 of the 6 measured around it for
        // the space below.
        l.draw(&p, QPointF(left + 20, row.top() + 2));
        break;
    }
    case Kind::plain: {
        QTextLayout &l =
            layout({entry.n, revision, int(textWidth), plainPart}, entryText(entry), fontFor(FontRole::body), 0);
        p.setPen(Palette::textTertiary);
        l.draw(&p, QPointF(left, row.top() + 2));
        break;
    }
    }
    p.restore();
}

QWidget *SessionRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const TranscriptEntry entry = index.data(TranscriptModel::EntryRole).value<TranscriptEntry>();
    const std::optional<TranscriptDetail> detail = m_session.cachedDetail(entry.n);
    // Without a detail there is nothing to edit, and the view then opens no editor.
    if (!detail)
        return nullptr;
    auto *editor = new ToolDetail(entry, *detail, m_leaks, parent);
    // From here the editor gives the row its height through editorHeight, so the height kept
    // before no longer holds.
    m_editors.insert(entry.n, editor);
    m_heights.remove(entry.n);
    return editor;
}

void SessionRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), option.rect.height());
    const int x = row.left() + indent + detailIndent;
    // This is the width measure asks the editor's height for, so the editor fits its room: 6 below
    // the header, with 10 left under it.
    const int width = row.width() - indent - detailIndent;
    editor->setGeometry(x, row.top() + toolHeader + 6, width, editor->heightForWidth(width));
}

} // namespace talvo
