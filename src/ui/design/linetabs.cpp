/*
 * Lays out a row of tabs, each with a title and a count, over a hairline on which a thicker line
 * marks the chosen tab. The row holds the chosen tab, the hovered tab and the counts; the tabs
 * read them from it and report the pointer back, and the row then has every tab refresh its
 * colour. A click only emits picked: the choice moves when the caller answers with setTab. The
 * tabs are remade when a change of counts alters which of them show, and otherwise just read their
 * new count.
 */
#include "ui/design/linetabs.h"

#include "core/platform/reducemotion.h"
#include "ui/design/controlbutton.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace talvo {

namespace {

constexpr int tabHeight = 36;
constexpr int titleGap = Metrics::smallGap;
// The room around the words that the focus ring takes; the row's gap gives it back.
constexpr QMargins padding = Metrics::focusPadding;

} // namespace

// One tab: its title and count, 36 px high; the whole rectangle answers the pointer.
class LineTab : public ControlButton
{
public:
    LineTab(LineTabs *row, WorkList::Tab tab)
        : ControlButton(row)
        , m_row(row)
        , m_tab(tab)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setText(LineTabs::title(tab));
        // Checked marks the chosen tab for assistive technology; only the row changes it.
        setCheckable(true);
        setChecked(m_row->tab() == tab);
        // Set outright, so a new tab starts in its colour instead of fading to it. The row's tab,
        // hover and counts must be in place before a tab is made.
        m_colour = targetColour();
        connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &colour) {
            m_colour = colour.value<QColor>();
            update();
        });
    }

    // "Running, 3": the count is read with the title.
    QString spokenName() const override
    {
        return LineTabs::tr("%1, %2", "a tab's title and count").arg(ControlButton::spokenName(), countText());
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }

    void countChanged()
    {
        updateGeometry();
        update();
        spokenNameChanged();
    }

    // Eases the title to the colour of the tab's state: chosen, hovered or neither.
    void refresh(const Animation &animation)
    {
        setChecked(m_row->tab() == m_tab);
        const QColor target = targetColour();
        // Stopped before the comparison: when the pointer leaves just as a fade begins, the colour
        // may still equal the target, and the old fade would run on to the hovered colour.
        m_fade.stop();
        if (target == m_colour)
            return;
        if (!isVisible() || ReduceMotion::shared().isOn()) {
            m_colour = target;
            update();
            return;
        }
        animation.applyTo(m_fade);
        // Starts from the colour now shown, so a fade turned back halfway does not jump.
        m_fade.setStartValue(m_colour);
        m_fade.setEndValue(target);
        m_fade.start();
    }

    QSize sizeHint() const override
    {
        // Title and count are rounded up separately, and paintEvent rounds the title the same way
        // to place the count. Widths of 51.3 and 6.2 take 52 and 7, plus the gap and the padding.
        const int title = int(std::ceil(QFontMetricsF(fontFor(FontRole::reading)).horizontalAdvance(text())));
        const int count = int(std::ceil(QFontMetricsF(fontFor(FontRole::caption)).horizontalAdvance(countText())));
        return {padding.left() + title + titleGap + count + padding.right(), tabHeight};
    }

    // Where the words are, inside the room for the ring.
    QRect wordsFrame() const { return geometry().marginsRemoved(QMargins(padding.left(), 0, padding.right(), 0)); }

protected:
    // Without this a click would flip the checked state of a checkable button by itself, before
    // the row's tab had changed.
    void nextCheckState() override { } // a click picks; the caller chooses

    void enterEvent(QEnterEvent *event) override
    {
        m_row->tabEntered(m_tab);
        ControlButton::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        m_row->tabLeft(m_tab);
        ControlButton::leaveEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont titleFont = fontFor(FontRole::reading);
        const QFont countFont = fontFor(FontRole::caption);
        const int titleWidth = int(std::ceil(QFontMetricsF(titleFont).horizontalAdvance(text())));
        // Both texts sit on one baseline, centred in the tab's height.
        const QFontMetricsF metrics(titleFont);
        // With a font height of 20 and an ascent of 15, a tab 36 high has its top at 8 and its
        // baseline at 23.
        const qreal top = (height() - metrics.height()) / 2;
        const qreal baseline = top + metrics.ascent();
        paintFocusRing(painter,
                       QRectF(0, top - padding.top(), width(), metrics.height() + padding.top() + padding.bottom()),
                       Metrics::focusRadius);
        QColor title = m_colour, count = Palette::textTertiary;
        // Only these copies are dimmed; m_colour stays at full strength, as the fade starts from
        // it and compares with it.
        if (!isEnabled()) {
            title.setAlphaF(title.alphaF() * Metrics::disabledOpacity);
            count.setAlphaF(count.alphaF() * Metrics::disabledOpacity);
        }
        painter.setFont(titleFont);
        painter.setPen(title);
        painter.drawText(QPointF(padding.left(), baseline), text());
        painter.setFont(countFont);
        painter.setPen(count);
        painter.drawText(QPointF(padding.left() + titleWidth + titleGap, baseline), countText());
    }

private:
    // A tab without an entry in the counts shows 0.
    QString countText() const { return QString::number(m_row->m_counts.value(m_tab, 0)); }

    QColor targetColour() const
    {
        // Being chosen outranks being hovered, so the chosen tab does not change under the
        // pointer.
        if (m_row->tab() == m_tab)
            return Palette::text;
        return m_row->hovered() == m_tab ? Palette::textSecondary : Palette::textTertiary;
    }

    LineTabs *m_row;
    QColor m_colour;
    QVariantAnimation m_fade;
    WorkList::Tab m_tab;
};

LineTabs::LineTabs(WorkList::Tab tab, Counts counts, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_counts(std::move(counts))
{
    m_row = new QHBoxLayout(this);
    // One pixel below the tabs for the lower half of the chosen tab's line.
    m_row->setContentsMargins(0, 0, 0, 1);
    // Each tab carries its own padding, so it is taken off here and the words of neighbouring tabs
    // end up tabGap apart.
    m_row->setSpacing(Metrics::tabGap - padding.left() - padding.right());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Tabs"));
    Motion::change().applyTo(m_slide);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_line = value.toRectF();
        update();
    });
    rebuild();
}

QList<WorkList::Tab> LineTabs::shownTabs(const Counts &counts)
{
    QList<WorkList::Tab> tabs;
    // It is the presence of the entry that counts, not its value: a to-do count of 0 still shows
    // the tab, and no entry hides it.
    if (counts.contains(WorkList::Tab::todo))
        tabs.append(WorkList::Tab::todo);
    tabs.append(WorkList::Tab::running);
    tabs.append(WorkList::Tab::done);
    return tabs;
}

QString LineTabs::title(WorkList::Tab tab)
{
    switch (tab) {
    case WorkList::Tab::todo:
        return tr("To do");
    case WorkList::Tab::running:
        return tr("Running");
    case WorkList::Tab::done:
        break;
    }
    return tr("Completed");
}

QAbstractButton *LineTabs::button(WorkList::Tab tab) const { return m_buttons.value(tab, nullptr); }

void LineTabs::setTab(WorkList::Tab tab)
{
    if (tab == m_tab)
        return;
    // Stored first, because the tabs' colours and the line's target are both worked out from it.
    m_tab = tab;
    refreshTabs(Motion::change());
    moveLine(isVisible() && !ReduceMotion::shared().isOn());
}

void LineTabs::setCounts(Counts counts)
{
    if (counts == m_counts)
        return;
    // Compared before the move below replaces the old counts.
    const bool sameTabs = shownTabs(counts) == shownTabs(m_counts);
    m_counts = std::move(counts);
    if (!sameTabs) {
        rebuild();
        return;
    }
    // The cast holds because rebuild alone fills m_buttons, and only with LineTab objects.
    for (QAbstractButton *button : std::as_const(m_buttons))
        static_cast<LineTab *>(button)->countChanged();
}

void LineTabs::rebuild()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item;
    // A hovered tab that is still shown stays hovered, so its new button starts in the hovered
    // colour; one that went must not be remembered.
    if (m_hovered && !shownTabs(m_counts).contains(*m_hovered))
        m_hovered.reset();
    for (WorkList::Tab tab : shownTabs(m_counts)) {
        auto *button = new LineTab(this, tab);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT picked(tab); });
        m_buttons.insert(tab, button);
        m_row->addWidget(button);
    }
    m_row->addStretch(1);
    // The layout is run now, as moveLine reads the new tabs' geometry at once.
    m_row->activate();
    moveLine(false);
}

void LineTabs::tabEntered(WorkList::Tab tab)
{
    m_hovered = tab;
    refreshTabs(Motion::hover());
}

void LineTabs::tabLeft(WorkList::Tab tab)
{
    // A leave that arrives after the next tab's enter leaves that tab hovered.
    if (m_hovered != tab)
        return;
    m_hovered.reset();
    refreshTabs(Motion::hover());
}

void LineTabs::refreshTabs(const Animation &animation)
{
    for (QAbstractButton *button : std::as_const(m_buttons))
        static_cast<LineTab *>(button)->refresh(animation);
}

QRectF LineTabs::lineUnder(WorkList::Tab tab) const
{
    const auto *chosen = static_cast<const LineTab *>(button(tab));
    // The chosen tab may not be among those shown; the empty rectangle then makes the line vanish.
    if (!chosen)
        return {};
    // A tab at 0 and 36 high puts the line from 35 to 37. The row is then 37 high with its margin,
    // and the hairline at 35 lies under the line's upper half.
    const QRect frame = chosen->wordsFrame();
    // Two pixels high, centred on the label's bottom edge, so it covers the hairline.
    return QRectF(frame.left(), frame.y() + frame.height() - 1, frame.width(), 2);
}

void LineTabs::moveLine(bool animated)
{
    const QRectF target = lineUnder(m_tab);
    m_slide.stop();
    // A slide needs a place at both ends: the first line, or one that comes back after its tab was
    // hidden, appears where it belongs.
    if (!animated || m_line.isNull() || target.isNull()) {
        m_line = target;
        update();
        return;
    }
    // Starts from where the line is drawn now, so a second choice during a slide carries on from
    // there.
    m_slide.setStartValue(m_line);
    m_slide.setEndValue(target);
    m_slide.start();
}

void LineTabs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Places the tabs for the new size before their frames are read.
    m_row->activate();
    // A running slide is left to finish, since its next step would overwrite m_line anyway.
    if (m_slide.state() != QAbstractAnimation::Running)
        m_line = lineUnder(m_tab);
}

void LineTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, height() - 2, width(), 1), Palette::white10);
    if (!m_line.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::text);
        painter.drawRoundedRect(m_line, Metrics::lineRadius, Metrics::lineRadius);
    }
}

} // namespace talvo
