/*
 * Draws the building blocks of the task timeline: stage marks, the dotted rail, the time bar,
 * titled sections, the stage box, and rows of facts and counts. Sizes and positions come from
 * functions that take a width, height or frame, and painting uses those results, so layout and
 * drawing must change together. Blocks derived from AccessibleBlock paint their words or shapes
 * themselves and hand a screen reader its text through one shared factory. Setters that compare
 * first skip the work when the value is unchanged.
 */
#include "ui/pages/task/timeline/timelineblocks.h"

#include "core/platform/reducemotion.h"
#include "ui/design/centeredflow.h"
#include "ui/design/figures.h"
#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/palette.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/symbols.h"
#include "ui/design/workmarkview.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

using Mark = TaskFacts::Mark;

// Lets a screen reader read a painted block as one element. The role is fixed when the interface
// is made, while name and value are asked from the block at each query, so they follow its current
// content.
class BlockAccessible : public QAccessibleWidget
{
public:
    explicit BlockAccessible(AccessibleBlock *block)
        : QAccessibleWidget(block, block->spokenRole())
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return block()->spokenText();
        if (kind == QAccessible::Value)
            return block()->spokenValue();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // A block can add invisibility but not take it away: a widget that Qt already reports as
        // invisible stays so.
        state.invisible = state.invisible || block()->hiddenFromAccessibility();
        return state;
    }
    // One element: what it holds is read through its text.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }

private:
    // The cast holds because blockAccessible makes this class only for objects that passed the
    // cast to AccessibleBlock.
    AccessibleBlock *block() const { return static_cast<AccessibleBlock *>(widget()); }
};

// Qt asks with the object's own class name first, then with those of its base classes. The
// comparison answers only the first of these, and nullptr leaves other objects to other factories.
QAccessibleInterface *blockAccessible(const QString &className, QObject *object)
{
    if (auto *block = qobject_cast<AccessibleBlock *>(object)) {
        if (className == QLatin1String(object->metaObject()->className()))
            return new BlockAccessible(block);
    }
    return nullptr;
}

// The static's initialiser runs once, on the first call, so the factory is installed a single time
// however many blocks are built.
void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(blockAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// The line tone takes the colour of the surrounding text, which the caller passes in; the other
// tones ignore it.
QColor toneColor(TextRun::Tone tone, const QColor &line)
{
    switch (tone) {
    case TextRun::Tone::line:
        return line;
    case TextRun::Tone::primary:
        return Palette::text;
    case TextRun::Tone::green:
        return Palette::green;
    case TextRun::Tone::red:
        return Palette::errorText;
    }
    return line;
}

QColor factColor(Mark mark) { return mark == Mark::failed ? Palette::errorText : Palette::textSecondary; }

// textRect, sizeHint, minimumSizeHint and paintEvent all use this column and gap; text would
// overlap or wrap too early if one of them measured differently.
constexpr int factMarkWidth = 12;
constexpr int factSpacing = 8;

} // namespace

// Joins the runs into one string with a format range for each. The start is taken before the run
// is appended: "62%" then " used" gives start 0, length 3 and start 3, length 5.
StyledText styledRuns(const TextRuns &runs, const QColor &line)
{
    StyledText styled;
    for (const TextRun &run : runs) {
        QTextLayout::FormatRange range;
        range.start = int(styled.text.size());
        range.length = int(run.text.size());
        range.format.setForeground(toneColor(run.tone, line));
        if (run.medium)
            range.format.setFontWeight(QFont::Medium);
        styled.text += run.text;
        styled.formats.append(range);
    }
    return styled;
}

// Installed here so that the factory is in place before Qt can be asked for any block's interface.
AccessibleBlock::AccessibleBlock(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility();
}

SectionHeading::SectionHeading(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    markAsHeading(this);
    setTextFormat(Qt::PlainText);
}

// Marks

TimelineMark::TimelineMark(Mark mark, qreal size, const QSize &frame, QWidget *parent)
    : AccessibleBlock(parent)
    , m_mark(mark)
    , m_size(size)
    , m_frame(frame)
{
    setFixedSize(frame);
    // The reduced motion setting can change while the mark is shown: the clock is started or
    // stopped, and the repaint brings the matching look at once. The constructor starts no clock
    // itself; showEvent does.
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        followClock();
        update();
    });
}

// The clock depends on the mark, so it is checked again here: leaving current stops it, becoming
// current may start it.
void TimelineMark::setMark(Mark mark)
{
    if (mark == m_mark)
        return;
    m_mark = mark;
    followClock();
    update();
}

// Centres the mark's box in the frame. With size 10 in a 16 by 18 frame, whose centre is (8, 9),
// done gives 14 by 14 at (1, 2), skipped a 10 by 2 dash at (3, 8), and the others 10 by 10 at (3,
// 4).
QRectF TimelineMark::shape(Mark mark, qreal size, const QRectF &frame)
{
    QSizeF box(size, size);
    if (mark == Mark::done)
        box = QSizeF(size + 4, size + 4);
    else if (mark == Mark::skipped)
        box = QSizeF(size, 2);
    return QRectF(frame.center() - QPointF(box.width() / 2, box.height() / 2), box);
}

// Static, so that FactRow can draw a mark without a widget for it. Only the current mark uses the
// pulse. The save and restore keep the caller's pen, brush and hints as they were.
void TimelineMark::paint(QPainter &painter, const QRectF &frame, Mark mark, qreal size, qreal pulse)
{
    const QRectF box = shape(mark, size, frame);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    switch (mark) {
    case Mark::done: {
        painter.setBrush(Palette::green);
        painter.drawEllipse(box);
        // The tick itself is s × 0.8 across; the symbol's drawing fills 15 of its 24 units.
        const qreal symbol = size * 0.8 * 24 / 15;
        // At size 10 the symbol's square is 10 × 0.8 × 24 / 15 = 12.8 wide. Drawn in the window's
        // colour, the tick looks cut out of the green disc.
        paintSymbol(painter, QRectF(box.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)),
                    QStringLiteral("checkmark"), Palette::window);
        break;
    }
    case Mark::current:
        paintWorkMark(painter, frame, WorkMark::working, size, pulse);
        break;
    case Mark::needs:
        painter.setBrush(Palette::orange);
        painter.drawEllipse(box);
        break;
    case Mark::upcoming:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::white40, 1.5));
        // The pen is 1.5 wide and half of it falls outside the path, so insetting by 0.75 keeps
        // the ring's outer edge on the box: at size 10 the path is 8.5 across and the ring 10.
        painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        break;
    case Mark::skipped:
        painter.setBrush(Palette::white40);
        painter.drawRoundedRect(box, 1, 1);
        break;
    case Mark::failed:
        painter.setBrush(Palette::errorText);
        painter.drawEllipse(box);
        break;
    }
    painter.restore();
}

// The clock runs only for a current mark that is on screen with reduced motion off. Call this
// after any of the three changes, or the mark may stand still or tick unseen.
void TimelineMark::followClock()
{
    m_clock.setActive(m_mark == Mark::current && isOnScreen(this) && !ReduceMotion::shared().isOn());
}

void TimelineMark::showEvent(QShowEvent *event)
{
    m_onScreen.follow();
    followClock();
    AccessibleBlock::showEvent(event);
}

// Stops the clock outright, with no need to weigh the other conditions; showEvent decides again
// when the mark returns.
void TimelineMark::hideEvent(QHideEvent *event)
{
    m_clock.setActive(false);
    AccessibleBlock::hideEvent(event);
}

void TimelineMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The second argument is true while this mark's clock is stopped, so the pulse is asked for
    // with that known.
    paint(painter, QRectF(rect()), m_mark, m_size,
          WorkMarkView::pulseOpacity(AnimationClock::shared().now(), !m_clock.isActive()));
}

// Rail

DottedLine::DottedLine(QWidget *parent)
    : QWidget(parent)
{
    // Two wide is exactly one dot's diameter. Vertically the line expands to fill what the row's
    // height leaves it, down to 20.
    setFixedWidth(2);
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// Centres start at 1, the dot's radius, so the first dot touches the top edge, and follow every 6.
// A height of 20 gives 1, 7, 13 and 19; a height of 1 or less gives none.
QList<QPointF> DottedLine::dotCentres(qreal height)
{
    QList<QPointF> dots;
    for (qreal c = 1; c < height; c += 6)
        dots.append(QPointF(1, c));
    return dots;
}

void DottedLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white40);
    for (const QPointF &centre : dotCentres(height()))
        painter.drawEllipse(centre, 1, 1);
}

// Time bar

TimeTrack::TimeTrack(QWidget *parent)
    : AccessibleBlock(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Turns the track's fractions into pixels. At width 200 with done 0.5 and a range of 0.6 to 0.8,
// the part so far is 100 wide, the tick spans 99 to 101 and the band starts at 120 and is 40 wide.
// The tick is 12 high and stands 3 above and below the 6 high bar.
TimeTrack::Geometry TimeTrack::geometry(const JobClock::Track &track, qreal width)
{
    Geometry g;
    g.bar = QRectF(0, 3, width, 6);
    // With no known finish the band covers the whole bar at a quarter of its strength instead of
    // marking a range.
    if (track.unknown) {
        g.band = g.bar;
        g.bandOpacity = 0.25;
    } else {
        // A very narrow range still gets a band 4 wide, so it does not vanish.
        g.band = QRectF(track.rangeStart * width, 3, std::max((track.rangeEnd - track.rangeStart) * width, 4.0), 6);
    }
    g.soFar = QRectF(0, 3, std::max(track.done * width, 0.0), 6);
    g.tick = QRectF(track.done * width - 1, 0, 2, 12);
    g.soFarColor = track.paused ? Palette::orange : Palette::white55;
    g.tickColor = track.paused ? Palette::orange : Palette::text;
    return g;
}

void TimeTrack::setTrack(const JobClock::Track &track)
{
    if (track == m_track)
        return;
    m_track = track;
    update();
}

QString TimeTrack::spokenText() const { return tr("Time so far and the expected finish"); }

void TimeTrack::paintEvent(QPaintEvent *)
{
    const Geometry g = geometry(m_track, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::white08);
    painter.drawRoundedRect(g.bar, 3, 3);
    QColor band = Palette::white40;
    // Multiplies the colour's own alpha rather than replacing it, so an opacity of 0.25 dims the
    // band from its usual strength.
    band.setAlphaF(band.alphaF() * g.bandOpacity);
    painter.setBrush(band);
    painter.drawRoundedRect(g.band, 3, 3);
    // Each layer covers the one before: bar, band, time so far, tick. The part so far therefore
    // hides the band where they overlap, and it is left out while its width is 0.
    if (g.soFar.width() > 0) {
        painter.setBrush(g.soFarColor);
        painter.drawRoundedRect(g.soFar, 3, 3);
    }
    painter.setBrush(g.tickColor);
    painter.drawRoundedRect(g.tick, 1, 1);
}

// Section

PageSection::PageSection(const QString &title, bool first, QWidget *parent)
    : QWidget(parent)
    , m_first(first)
    , m_title(new SectionHeading(title, this))
    , m_aside(new FigureLabel(systemFont(12), Palette::textTertiary, this))
    , m_accessory(new QHBoxLayout)
    , m_content(new QVBoxLayout)
{
    m_title->setFont(systemFont(12, QFont::Medium));
    QPalette colours = m_title->palette();
    colours.setColor(QPalette::WindowText, Palette::white40);
    m_title->setPalette(colours);
    m_aside->hide();

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 16);
    heading->setSpacing(8);
    heading->addWidget(m_title, 0, Qt::AlignBaseline);
    heading->addStretch(1);
    heading->addWidget(m_aside);
    m_accessory->setContentsMargins(0, 0, 0, 0);
    heading->addLayout(m_accessory);

    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    auto *column = new QVBoxLayout(this);
    // The 16 above the heading keeps it clear of the separator that paintEvent draws at the very
    // top.
    column->setContentsMargins(0, 16, 0, 18);
    column->setSpacing(0);
    column->addLayout(heading);
    column->addLayout(m_content);
}

void PageSection::setTitle(const QString &title)
{
    if (title != m_title->text())
        m_title->setText(title);
}

// Visibility records whether there is an aside, so aside() can tell an empty string, which shows,
// from no value, which hides the label.
void PageSection::setAside(const std::optional<QString> &aside)
{
    m_aside->setText(aside.value_or(QString()));
    m_aside->setVisible(aside.has_value());
}

// Being first only decides whether the separator is painted, not the margins, so a repaint is
// enough.
void PageSection::setFirst(bool first)
{
    if (first == m_first)
        return;
    m_first = first;
    update();
}

QString PageSection::title() const { return m_title->text(); }

std::optional<QString> PageSection::aside() const
{
    if (m_aside->isHidden())
        return std::nullopt;
    return m_aside->text();
}

// The separator belongs to the top of each later section, so the first one starts without a line.
void PageSection::paintEvent(QPaintEvent *)
{
    if (m_first)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), Palette::white05);
}

// Box

StageBox::StageBox(QWidget *parent)
    : QWidget(parent)
    , m_content(new QVBoxLayout(this))
{
    // 10 above the box, then the box's own 12.
    m_content->setContentsMargins(14, 10 + 12, 14, 12);
    m_content->setSpacing(0);
}

void StageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The top 10 stay empty and must match the 10 in the constructor's margin. The extra half
    // pixel keeps the 1 wide border inside the widget and on whole pixels: a 300 by 80 widget gets
    // a path from (0.5, 10.5) to (299.5, 79.5).
    const QRectF box = QRectF(rect()).adjusted(0.5, 10.5, -0.5, -0.5);
    painter.setPen(QPen(Palette::white10, 1));
    painter.setBrush(Palette::white06);
    painter.drawRoundedRect(box, 14, 14);
}

// Basis

BasisLine::BasisLine(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
{
    // A class local to a function cannot carry Q_OBJECT; this one needs no signals or meta data,
    // only its own paintEvent.
    class Symbol : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The offset of 2.5 centres an 11 high symbol in the 16 high widget: (16 − 11) / 2.
            // The layout aligns that widget to the top, so the symbol stays by the first line when
            // the text wraps.
            paintSymbol(painter, QRectF(0, 2.5, 11, 11), QStringLiteral("info.circle"), Palette::textTertiary);
        }
    };
    auto *info = new Symbol(this);
    info->setFixedSize(11, 16);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(systemFont(12));
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::WindowText, Palette::textTertiary);
    m_text->setPalette(colours);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(info, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void BasisLine::setText(const QString &text)
{
    if (text != m_text->text())
        m_text->setText(text);
}

QString BasisLine::text() const { return m_text->text(); }

// Fact row

FactRow::FactRow(const FactLine &line, QWidget *parent)
    : AccessibleBlock(parent)
    , m_line(line)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The size hint depends on the words, so the layout is told as well. The repaint is asked for
// separately because a new line may leave the size as it was.
void FactRow::setLine(const FactLine &line)
{
    if (line == m_line)
        return;
    m_line = line;
    updateGeometry();
    update();
}

// Joins text, note and time in the order they are drawn, leaving out absent ones. The mark's state
// is not among the parts.
QString FactRow::spokenText() const
{
    QStringList parts{m_line.text};
    if (m_line.note)
        parts << *m_line.note;
    if (m_line.time)
        parts << *m_line.time;
    return parts.join(QStringLiteral(", "));
}

// Gives the main text what time and note leave over. In a width of 300 with a time 30 wide and a
// note 50 wide, the right edge is 300 − 38 − 58 = 204 and the left is 20, so the text wraps at
// 184. It never gets less than 20 wide or 16 high, even if that overlaps the note in a very narrow
// row.
QRectF FactRow::textRect(int width) const
{
    const QFont note = systemFont(12);
    qreal right = width;
    if (m_line.time)
        right -= figuresWidth(note, *m_line.time) + factSpacing;
    if (m_line.note)
        right -= QFontMetricsF(note).horizontalAdvance(*m_line.note) + factSpacing;
    const qreal left = factMarkWidth + factSpacing;
    const QFontMetricsF text(systemFont(13));
    const QRectF bound = text.boundingRect(QRectF(left, 0, std::max(right - left, 20.0), 100000),
                                           Qt::TextWordWrap | Qt::AlignLeft, m_line.text);
    return QRectF(left, 0, std::max(right - left, 20.0), std::max(bound.height(), 16.0));
}

int FactRow::heightForWidth(int width) const { return int(std::ceil(textRect(width).height())); }

// The width at which the text fits on one line. It adds the same column and gaps that textRect
// takes off, so at this width the text gets its full length back.
QSize FactRow::sizeHint() const
{
    const QFont note = systemFont(12);
    qreal width = factMarkWidth + factSpacing + QFontMetricsF(systemFont(13)).horizontalAdvance(m_line.text);
    if (m_line.note)
        width += factSpacing + QFontMetricsF(note).horizontalAdvance(*m_line.note);
    if (m_line.time)
        width += factSpacing + figuresWidth(note, *m_line.time);
    return {int(std::ceil(width)), heightForWidth(int(std::ceil(width)))};
}

// Room for the mark and 40 of text, 60 in all, which lets a layout squeeze the row and wrap the
// text instead of forcing the page wider.
QSize FactRow::minimumSizeHint() const { return {factMarkWidth + factSpacing + 40, 16}; }

void FactRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF text = textRect(width());
    // The mark is centred on the row's full height, also when the text wraps. The row has no
    // clock, so the pulse is a fixed 0.8 and a current mark stands still here.
    TimelineMark::paint(painter, QRectF(0, (height() - 16) / 2.0, factMarkWidth, 16), m_line.mark, 8, 0.8);
    painter.setFont(systemFont(13));
    painter.setPen(factColor(m_line.mark));
    painter.drawText(QRectF(text.left(), (height() - text.height()) / 2, text.width(), text.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_line.text);
    const QFont small = systemFont(12);
    const QFontMetricsF metrics(small);
    // Centres one line of small text on the row. In a row 16 high, a font 14 high with an ascent
    // of 11 has its baseline at 1 + 11 = 12. Note and time share it.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.setPen(Palette::textTertiary);
    if (m_line.note) {
        // The note follows directly after text that fits on one line. Wrapped text would be longer
        // than its column, so the smaller value puts the note at the column's right edge.
        const qreal x = text.left()
            + std::min(text.width(), QFontMetricsF(systemFont(13)).horizontalAdvance(m_line.text)) + factSpacing;
        painter.setFont(small);
        painter.drawText(QPointF(x, baseline), *m_line.note);
    }
    // The time ends at the right edge, in the room that textRect kept free for it.
    if (m_line.time)
        drawFigures(painter, QPointF(width() - figuresWidth(small, *m_line.time), baseline), small, *m_line.time);
}

// Count chips

namespace {

class Chip : public QWidget
{
public:
    Chip(qint64 count, const QString &word, QWidget *parent)
        : QWidget(parent)
        , m_count(QString::number(count))
        , m_word(word)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_count + u' ' + m_word; }
    QSize sizeHint() const override
    {
        // paintEvent starts the count at 9 and the word right after it with the same fonts, so
        // both must change together. A count 20 wide and a word 40 wide, with its space, give 9 +
        // 20 + 40 + 11 = 80.
        const qreal width = 9 + figuresWidth(systemFont(12, QFont::Medium), m_count)
            + QFontMetricsF(systemFont(12)).horizontalAdvance(u' ' + m_word) + 11;
        return {int(std::ceil(width)), 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
        // A radius of half the height makes the ends full half circles: 14 at the usual 28.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QFont count = systemFont(12, QFont::Medium);
        const QFontMetricsF metrics(count);
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.setPen(Palette::text);
        drawFigures(painter, QPointF(9, baseline), count, m_count);
        painter.setPen(Palette::textSecondary);
        painter.setFont(systemFont(12));
        painter.drawText(QPointF(9 + figuresWidth(count, m_count), baseline), u' ' + m_word);
    }

private:
    QString m_count;
    QString m_word;
};

} // namespace

CountChips::CountChips(const ToolCounts &counts, QWidget *parent)
    : AccessibleBlock(parent)
    , m_flow(new CenteredFlow(6, false, this))
{
    m_flow->setContentsMargins(0, 0, 0, 0);
    setCounts(counts);
}

void CountChips::setCounts(const ToolCounts &counts)
{
    // The count check lets the constructor's first call through even when the counts equal the
    // default ones in m_counts; otherwise no chips would be made.
    if (counts == m_counts && m_flow->count() > 0)
        return;
    m_counts = counts;
    // takeAt hands over the layout item but not the widget in it, so both are deleted. It returns
    // null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &[count, word] : counts.parts())
        m_flow->addWidget(new Chip(count, word, this));
}

QStringList CountChips::chipTexts() const
{
    QStringList texts;
    // The cast relies on setCounts putting nothing but chips into the flow; Chip has no Q_OBJECT,
    // so qobject_cast could not check it.
    for (int i = 0; i < m_flow->count(); ++i)
        texts << static_cast<Chip *>(m_flow->itemAt(i)->widget())->text();
    return texts;
}

// The block reports no children to a screen reader, so the words of all chips have to be joined
// here to be heard.
QString CountChips::spokenText() const { return chipTexts().join(QStringLiteral(", ")); }

} // namespace talvo
