/*
 * Builds the page for one session: a title and meta line, filter tabs, a trim notice, the
 * transcript list and a state line below it. The model feeds the list, the delegate paints and
 * measures its rows, and signals from the session refresh the tabs and the state line. The
 * vertical scroll bar, though hidden, is the source of truth for position: its signals keep
 * m_atEnd and m_endMaximum, which decide whether a growing list follows its end and whether the
 * jump button shows. Two clocks repaint moving rows and run only while such rows are on screen. A
 * press on a said row lays a selectable text block over the painted text, remembered by the
 * entry's n rather than by its row.
 */
#include "ui/pages/transcript/sessionview.h"

#include "core/feed/livesession.h"
#include "core/models/transcriptmodel.h"
#include "core/platform/reducemotion.h"
#include "ui/design/actionrunner.h"
#include "ui/design/centeredflow.h"
#include "ui/design/focusinview.h"
#include "ui/design/focusring.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/saidstyle.h"
#include "ui/design/textblock.h"
#include "ui/design/workmarkview.h"
#include "ui/pages/transcript/sessionrowdelegate.h"
#include "ui/pages/transcript/transcriptlistview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace talvo {

namespace {

using Filter = TranscriptEntry::Filter;

// The order of the tabs from left to right. rebuildTabs walks this array alone, so a filter that
// is not in it gets no tab.
constexpr Filter allFilters[] = {Filter::all,   Filter::said,   Filter::commands, Filter::edits,
                                 Filter::reads, Filter::plexum, Filter::web};

QString filterTitle(Filter filter)
{
    switch (filter) {
    case Filter::all:
        return SessionView::tr("All");
    case Filter::said:
        return SessionView::tr("Said");
    case Filter::commands:
        return SessionView::tr("Commands");
    case Filter::edits:
        return SessionView::tr("Edits");
    case Filter::reads:
        return SessionView::tr("Reads");
    case Filter::plexum:
        return SessionView::tr("Plexum");
    case Filter::web:
        return SessionView::tr("Web");
    }
    // Reached only by a value outside the cases above. With no default case, a compiler can warn
    // when an enumerator is added without a title.
    return {};
}

// One filter tab: a capsule with its title and count; filled while selected.
class FilterTab : public QAbstractButton
{
public:
    // The filter, count and selection are fixed when the tab is made: a changed count or filter
    // shows because rebuildTabs replaces the tabs with new ones.
    FilterTab(Filter filter, qsizetype count, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_count(count)
    {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setText(filterTitle(filter));
        setAccessibleName((count == 1 ? SessionView::tr("%1, 1 entry") : SessionView::tr("%1, %2 entries"))
                              .arg(text(), QString::number(count)));
    }
    QString title() const { return text() + u' ' + QString::number(m_count); }
    QSize sizeHint() const override
    {
        // Title, gap and count side by side, rounded up to a whole pixel, with rowGap on both
        // ends. paintEvent places the two texts by the same sums, so a change to one needs the
        // same change in the other.
        const qreal w = QFontMetricsF(titleFont()).horizontalAdvance(text()) + Metrics::tightGap
            + QFontMetricsF(fontFor(FontRole::caption)).horizontalAdvance(QString::number(m_count));
        return {int(std::ceil(w)) + 2 * Metrics::rowGap, Metrics::sessionTabHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the smoothed edge inside the widget. A tab 24 px high gives a
        // box 23 px high with a radius of 11.5, so both ends are half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? Palette::text : Palette::white08);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus())
            FocusRing::paint(p, box, box.height() / 2);
        const QFont font = titleFont();
        const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(text());
        p.setFont(font);
        p.setPen(isChecked() ? Palette::textOnLight : Palette::textSecondary);
        // One pixel more than the measured advance, so rounding does not clip the last glyph.
        p.drawText(QRectF(Metrics::rowGap, 0, titleWidth + 1, height()), Qt::AlignVCenter, text());
        QColor countColour = Palette::textOnLight;
        countColour.setAlphaF(0.55f);
        const QFont countFont = fontFor(FontRole::caption);
        p.setFont(countFont);
        p.setPen(isChecked() ? countColour : Palette::textTertiary);
        p.drawText(QRectF(Metrics::rowGap + titleWidth + Metrics::tightGap, 0, width(), height()), Qt::AlignVCenter,
                   QString::number(m_count));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Arrows move between the tabs; Space picks one.
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            // The focus chain runs through the tabs in bar order because rebuildTabs sets it so.
            // At either end the neighbour has another parent, so the key goes on to the base class
            // instead of moving the focus here.
            QWidget *next = event->key() == Qt::Key_Right ? nextInFocusChain() : previousInFocusChain();
            if (next && next->parentWidget() == parentWidget()) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    // The font depends on the checked state, so a selected tab can differ in width from the same
    // tab unselected. Measuring and painting both ask here and so agree.
    QFont titleFont() const { return fontFor(isChecked() ? FontRole::control : FontRole::body); }

    qsizetype m_count;
};

// Makes a wrapping label in the tertiary colour. Plain text matters because labels made here show
// strings handed in, such as the meta line and a failure's message: a "<" in them is shown as it
// is and not read as markup.
QLabel *mutedLabel(FontRole role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fontFor(role));
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::textTertiary);
    label->setPalette(colours);
    return label;
}

} // namespace

// The session has to outlive this view, as the delegate holds it by reference. The two clocks
// share repaintRows: the frame clock passes false for whatever animates, the second clock true for
// running steps alone.
SessionView::SessionView(LiveSession &session, TranscriptModel &model, Leaks leaks, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(model)
    , m_delegate(new SessionRowDelegate(session, std::move(leaks), this))
    , m_frames(this, AnimationClock::Rate::frame, [this] { repaintRows(false); })
    , m_seconds(this, AnimationClock::Rate::second, [this] { repaintRows(true); })
{
    // The column is at most 540 px wide, centred in the width there is.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *columnWidget = new QWidget(this);
    // The insets are added because they are margins inside columnWidget; without them the text
    // column would be narrower than sessionColumnWidth.
    columnWidget->setMaximumWidth(Metrics::sessionColumnWidth + Metrics::sessionInsets.left()
                                  + Metrics::sessionInsets.right());
    outer->addStretch(1);
    // Against a stretch of 1 on each side, 1000 gives the column about 99.8 % of the width until
    // it meets its maximum. The width beyond that is split evenly between the sides.
    outer->addWidget(columnWidget, 1000);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(Metrics::sessionInsets.left(), Metrics::sessionInsets.top(),
                               Metrics::sessionInsets.right(), 0);
    column->setSpacing(0);

    auto *title = new QLabel(tr("Session"), columnWidget);
    title->setFont(fontFor(FontRole::display));
    title->setAccessibleName(tr("Session"));
    column->addWidget(title);

    auto *metaRow = new QHBoxLayout;
    metaRow->setContentsMargins(0, Metrics::tightGap, 0, Metrics::groupGap);
    metaRow->setSpacing(Metrics::groupGap);
    m_meta = mutedLabel(FontRole::body, columnWidget);
    // Undoes the helper's word wrap, so the meta text stays on one line with the badge beside it.
    m_meta->setWordWrap(false);
    metaRow->addWidget(m_meta);
    m_badge = new QWidget(columnWidget);
    auto *badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(Metrics::smallGap);
    badgeRow->addWidget(new WorkMarkView(WorkMark::working, 8, m_badge));
    auto *liveWord = new QLabel(tr("Live"), m_badge);
    liveWord->setFont(fontFor(FontRole::body));
    QPalette secondary = liveWord->palette();
    secondary.setColor(QPalette::WindowText, Palette::textSecondary);
    liveWord->setPalette(secondary);
    badgeRow->addWidget(liveWord);
    m_badge->hide();
    metaRow->addWidget(m_badge);
    metaRow->addStretch();
    column->addLayout(metaRow);

    m_tabs = new QWidget(columnWidget);
    m_tabFlow = new CenteredFlow(Metrics::smallGap, false, m_tabs);
    m_tabFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabs);
    column->addSpacing(Metrics::sectionGap);

    m_notice = mutedLabel(FontRole::caption, columnWidget);
    // The limit is read once, here, and written in the user's locale: 5000 reads "5,000" in
    // English.
    m_notice->setText(
        tr("Older entries aren't shown: these are the latest %1.").arg(QLocale().toString(session.limits().entries)));
    m_notice->setContentsMargins(0, 0, 0, Metrics::smallGap);
    m_notice->hide();
    column->addWidget(m_notice);

    m_list = new TranscriptListView(columnWidget);
    m_list->setAccessibleName(tr("Session transcript"));
    m_list->setItemDelegate(m_delegate);
    // The callbacks are set before the model, so they are in place as soon as the list has rows.
    // Each looks up the entry by row when it is called and keeps no reference to it.
    m_list->setEstimate([this](int row, int width) { return m_delegate->estimate(m_model.entryAt(row), width); });
    m_list->setWantsEditor([this](int row) { return m_delegate->wantsEditor(m_model.entryAt(row)); });
    m_list->setRowName([this](int row) { return m_delegate->accessibleName(m_model.entryAt(row)); });
    m_list->setModel(&model);
    // Only the bar's display is off. Its value and range still work, and following the end, the
    // jump button and the clocks depend on them.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    // Lets eventFilter see a press before the list does, which selectSaid needs to take it over.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);

    m_state = mutedLabel(FontRole::caption, columnWidget);
    m_state->setContentsMargins(0, Metrics::gap, 0, Metrics::sessionInsets.bottom());
    column->addWidget(m_state);
    // A short list is as tall as its rows, so the state line stands right under them; the
    // room left over goes below (a stretch of 0 takes only what the list cannot).
    column->addStretch(0);
    // The content height is 64-bit and may pass what a widget can have, so it is capped at
    // QWIDGETSIZE_MAX before it is narrowed to int.
    connect(m_list, &TranscriptListView::contentHeightChanged, this,
            [this](qint64 height) { m_list->setMaximumHeight(int(std::min<qint64>(height, QWIDGETSIZE_MAX))); });
    // The signal tells only of later changes, so the height the list has by now is applied once by
    // hand.
    m_list->setMaximumHeight(int(std::min<qint64>(m_list->contentHeight(), QWIDGETSIZE_MAX)));

    // A child of the list but in no layout, so it floats over the rows; placeJump gives it its
    // place.
    m_jump = new QPushButton(tr("Jump to now \u2193"), m_list);
    m_jump->setFont(fontFor(FontRole::body));
    m_jump->setCursor(Qt::PointingHandCursor);
    m_jump->setFixedHeight(Metrics::jumpHeight);
    // The first arg call fills %1 to %4 together. Each later call fills the lowest number left, so
    // the radius goes to %5 and the padding to %6; swapping the calls would swap the two.
    m_jump->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: %5px; padding: 0 %6px; }"
                                         " QPushButton:focus { border: 2px solid %4; }")
                              .arg(Palette::text.name(), Palette::sheet.name(), Palette::white08.name(QColor::HexArgb),
                                   Palette::focusRing.name())
                              .arg(Metrics::jumpHeight / 2)
                              .arg(Metrics::pillPadding));
    m_jump->hide();
    // The bar sends no valueChanged if its value stays the same, so updateAtEnd is called here as
    // well.
    connect(m_jump, &QPushButton::clicked, this, [this] {
        m_list->scrollToBottom();
        updateAtEnd();
    });

    connect(m_list, &TranscriptListView::toggled, this, &SessionView::toggle);
    connect(m_list, &QAbstractItemView::clicked, this, &SessionView::toggle);
    connect(m_list, &TranscriptListView::copyAsked, this, &SessionView::copyRow);
    // Scrolling changes which rows are on screen, and with them whether anything there still needs
    // a clock.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateAtEnd();
        updateClock();
    });
    // The list lays out what a model flush told (new rows, grown text) and its range grows:
    // a list that was at its end stays there, one that was scrolled away holds still.
    // A range that changes while the user scrolls away (the rows met are measured) leaves
    // the new position alone: only a list still at the old end is moved to the new one.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        QScrollBar *bar = m_list->verticalScrollBar();
        // m_endMaximum is still the old maximum here. If that was 1000 and the bar stands at 1000,
        // a new maximum of 1200 moves it to 1200; a bar that has moved further than endSlack above
        // 1000 is left where it is.
        if (m_atEnd && bar->value() >= m_endMaximum - endSlack)
            bar->setValue(bar->maximum());
        // Needed even when the value was not moved: the new maximum alone can change whether the
        // list is at its end.
        updateAtEnd();
    });
    // The laid-over text is the row's as it was pressed: a change or a new layout takes it away.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // An entry that has no row gives -1, which is below any from.row(), so this handler leaves
        // the selection alone; the reset and removal handlers below drop it without asking for a
        // row.
        if (m_selection && m_model.rowOf(m_selectionN).value_or(-1) >= from.row()
            && m_model.rowOf(m_selectionN).value_or(-1) <= to.row())
            dropSelection();
    });
    connect(&model, &QAbstractItemModel::modelReset, this, &SessionView::dropSelection);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &SessionView::dropSelection);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &SessionView::updateClock);
    connect(&model, &QAbstractItemModel::dataChanged, this, &SessionView::updateClock);
    connect(&model, &QAbstractItemModel::modelReset, this, &SessionView::updateClock);
    connect(&session, &LiveSession::countsChanged, this, &SessionView::rebuildTabs);
    // A braced list needs a single type, so these can share the loop only while their signatures
    // are the same.
    for (auto signal : {&LiveSession::trimmedChanged, &LiveSession::loadedChanged, &LiveSession::unavailableChanged,
                        &LiveSession::failureChanged})
        connect(&session, signal, this, &SessionView::updateState);
    connect(&session, &LiveSession::appended, this, &SessionView::updateState);
    connect(&session, &LiveSession::reset, this, &SessionView::updateState);
    // Tool rows gain or lose their chevron.
    connect(&session, &LiveSession::detailServedChanged, this, [this] {
        // Kept heights are matched by the entry's revision and the width, and neither changes when
        // details start or stop being served. They must be forgotten before the relayout, or it
        // would take the old ones again.
        m_delegate->forgetHeights();
        m_list->relayout();
    });

    // The connections above report later changes only, so the tabs and the state line are filled
    // once from what the session holds now.
    rebuildTabs();
    updateState();
}

SessionView::~SessionView() = default;

void SessionView::setAgent(const QString &agent)
{
    if (agent == m_delegate->agent())
        return;
    m_delegate->setAgent(agent);
    // Only a repaint: the rows are not measured again for a new agent.
    m_list->viewport()->update();
}

void SessionView::setMeta(const QString &meta) { m_meta->setText(meta); }

void SessionView::setLive(bool live)
{
    // The pane tells it on every change of its job: the rows are painted again only for a change.
    if (live == m_live)
        return;
    // The order counts: updateAtEnd reads m_live for the jump button, and updateClock asks the
    // delegate what animates, so both must know the new state first.
    m_live = live;
    m_delegate->setLive(live);
    m_badge->setVisible(live);
    updateAtEnd();
    updateClock();
    m_list->viewport()->update();
}

TranscriptEntry::Filter SessionView::filter() const { return m_model.filter(); }

void SessionView::setFilter(Filter filter)
{
    // The model goes first, since rebuildTabs reads the filter back from it. The rebuild is also
    // needed when the filter stays the same: a click on the selected tab unchecks it, and the new
    // tab is checked again.
    m_model.setFilter(filter);
    rebuildTabs();
}

QAbstractButton *SessionView::jumpButton() const { return m_jump; }

TextBlock *SessionView::selectionBlock() const { return m_selection; }

QList<QAbstractButton *> SessionView::tabs() const
{
    QList<QAbstractButton *> tabs;
    // FilterTab has no Q_OBJECT macro, so qobject_cast cannot be used on it. As nothing else
    // passes this cast, tabTitles may cast statically.
    for (int i = 0; i < m_tabFlow->count(); ++i)
        if (auto *tab = dynamic_cast<FilterTab *>(m_tabFlow->itemAt(i)->widget()))
            tabs << tab;
    return tabs;
}

QStringList SessionView::tabTitles() const
{
    QStringList titles;
    for (QAbstractButton *tab : tabs())
        titles << static_cast<FilterTab *>(tab)->title();
    return titles;
}

// isVisibleTo asks whether the label would show if this view did, so the text is also given while
// the view itself is hidden. An empty string means that no state line is shown.
QString SessionView::stateText() const { return m_state->isVisibleTo(this) ? m_state->text() : QString(); }

QString SessionView::noticeText() const { return m_notice->isVisibleTo(this) ? m_notice->text() : QString(); }

void SessionView::rebuildTabs()
{
    // Read before the tabs are deleted, as the focus goes with them; the loop below hands it to a
    // new tab.
    const bool hadFocus = m_tabs->isAncestorOf(QApplication::focusWidget());
    while (QLayoutItem *item = m_tabFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *previous = nullptr;
    for (Filter filter : allFilters) {
        // An unknown count is taken as 0, which hides the tab unless it is All. The model's filter
        // is not touched, so the list can stay filtered by a filter that has no tab in the bar.
        const qsizetype count = m_session.count(filter).value_or(0);
        // A tab without entries leaves the bar; a selected one stays selected.
        if (filter != Filter::all && count == 0)
            continue;
        auto *tab = new FilterTab(filter, count, filter == m_model.filter(), m_tabs);
        // The filter is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(tab, &QAbstractButton::clicked, this, [this, filter] { setFilter(filter); });
        m_tabFlow->addWidget(tab);
        if (previous)
            setTabOrder(previous, tab);
        else if (hadFocus)
            handFocusQuietly(*tab);
        previous = tab;
        // All comes first and is given the focus above as a fallback; the selected tab then takes
        // it over if it is in the bar. If Edits is selected and its count falls to 0, the focus
        // stays on All.
        if (hadFocus && filter == m_model.filter())
            handFocusQuietly(*tab);
    }
    // New widgets join the end of the focus chain, so the order from tabs to list to jump button
    // is set again on each rebuild.
    if (previous) {
        setTabOrder(previous, m_list);
        setTabOrder(m_list, m_jump);
    }
    m_tabs->updateGeometry();
}

void SessionView::updateState()
{
    m_notice->setVisible(m_session.trimmed());
    // The first case that fits wins. A failure is told only while there are no entries; with
    // entries and a finished load the text stays empty and the line is hidden. With entries but no
    // finished load it says that it is loading, even after a failure.
    QString text;
    if (m_session.unavailable())
        text = tr("This runner doesn't keep this job's session.");
    else if (m_session.failure() && m_session.size() == 0)
        text = tr("The session couldn't be read: %1").arg(*m_session.failure());
    else if (!m_session.failure() && m_session.size() == 0 && m_session.loaded())
        text = tr("Nothing yet.");
    else if (!m_session.loaded())
        text = tr("Loading\u2026");
    m_state->setText(text);
    m_state->setVisible(!text.isEmpty());
}

void SessionView::updateAtEnd()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    m_atEnd = bar->maximum() - bar->value() <= endSlack;
    // Kept for the rangeChanged handler, which runs when the bar already reports the new maximum
    // and could not learn the old end otherwise.
    m_endMaximum = bar->maximum();
    // The button is offered only while the session is live and the list is away from its end.
    m_jump->setVisible(m_live && !m_atEnd);
    if (m_jump->isVisible())
        placeJump();
}

void SessionView::placeJump()
{
    // Centred by its own size hint: in a list 540 px wide, a button of 140 px starts at x = 200.
    // It stands rowGap above the list's lower edge.
    const int width = m_jump->sizeHint().width();
    m_jump->setGeometry((m_list->width() - width) / 2, m_list->height() - Metrics::rowGap - Metrics::jumpHeight, width,
                        Metrics::jumpHeight);
    m_jump->raise();
}

void SessionView::updateClock()
{
    // Dots, sheens and the caret move only while such a row is on screen; running
    // durations tick once a second.
    bool moving = false, ticking = false;
    // In a hidden view both flags stay false, so a model change that arrives meanwhile cannot
    // start a clock.
    if (isVisible()) {
        const auto [first, last] = m_list->visibleRows();
        for (int row = first; row <= last; ++row) {
            const TranscriptEntry &entry = m_model.entryAt(row);
            if (m_delegate->animates(entry, m_model.index(row).data(TranscriptModel::WritingRole).toBool())) {
                moving = true;
                // Only a moving tool row whose entry has `at` set needs the second clock; a moving
                // thought or a caret needs frames alone.
                ticking = ticking || (entry.kind == u"tool" && entry.at);
            }
        }
    }
    // Reduced motion stops the frames but not the seconds, so running durations still count up.
    m_frames.setActive(moving && !ReduceMotion::shared().isOn());
    m_seconds.setActive(ticking);
}

// Marks only the moving parts of the visible rows as dirty. Qt merges these regions into one later
// paint, so many rows in one tick do not mean many paints.
void SessionView::repaintRows(bool runningStepsOnly)
{
    const auto [first, last] = m_list->visibleRows();
    for (int row = first; row <= last; ++row) {
        const TranscriptEntry &entry = m_model.entryAt(row);
        const QModelIndex index = m_model.index(row);
        // The flag picks the rows here and is also passed on as movingRegion's secondTick, which
        // widens a running step's region to its whole header so that its time is painted anew.
        const bool repaint = runningStepsOnly
            ? entry.kind == u"tool" && entry.state == u"running" && entry.at
            : m_delegate->animates(entry, index.data(TranscriptModel::WritingRole).toBool());
        if (repaint)
            m_list->viewport()->update(m_delegate->movingRegion(entry,
                                                                index.data(TranscriptModel::RevisionRole).toUInt(),
                                                                m_list->visualRect(index), runningStepsOnly));
    }
}

void SessionView::toggle(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A copy, so the entry stays valid whatever the calls below do to the model.
    const TranscriptEntry entry = m_model.entryAt(index.row());
    if (!m_delegate->canOpen(entry))
        return;
    const bool open = !m_delegate->isOpen(entry.n);
    m_delegate->setOpen(entry.n, open);
    // A step's detail is asked for on its first unfolding and kept by the store; a load under
    // way is not asked again, and one that failed is asked again on the next unfolding.
    if (entry.kind == u"tool" && open && !m_session.cachedDetail(entry.n) && !m_delegate->isReading(entry.n)) {
        // Set before the load starts: folding and unfolding the row again meanwhile finds it being
        // read and does not ask twice.
        m_delegate->setReading(entry.n, true);
        const qint64 n = entry.n;
        QPointer<SessionView> self(this);
        runAction(nullptr, nullptr, [self, n]() -> QCoro::Task<> {
            LiveSession &session = self->m_session;
            co_await session.loadDetail(n);
            // The view can be destroyed while the load is awaited, so no member may be touched
            // before this check.
            if (!self)
                co_return;
            // Cleared whether or not a detail is now cached, which lets the next unfolding ask
            // again if there is none.
            self->m_delegate->setReading(n, false);
            // The row is looked up anew by n, as rows may have been added, removed or filtered
            // since. An entry without a row needs no measuring.
            if (const std::optional<int> row = self->m_model.rowOf(n))
                self->m_list->remeasure(self->m_model.index(*row));
        });
    }
    // Takes effect at once, before any detail has come; the load above has the row measured once
    // more when it ends.
    m_list->remeasure(index);
}

// Copies the full text, or the summary if there is no text, or an empty string if there is
// neither. The index must be valid.
void SessionView::copyRow(const QModelIndex &index)
{
    const TranscriptEntry &entry = m_model.entryAt(index.row());
    QApplication::clipboard()->setText(entry.text ? *entry.text : entry.summary.value_or(QString()));
}

bool SessionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        // A true result ends the press here, so the list does not see it; a false one lets the
        // list handle it as usual.
        if (event->type() == QEvent::MouseButtonPress)
            return selectSaid(static_cast<QMouseEvent *>(event));
        // The block keeps the geometry it got when it was pressed, which no longer fits once the
        // rows are laid out at another width.
        if (event->type() == QEvent::Resize)
            dropSelection();
    }
    return QWidget::eventFilter(watched, event);
}

bool SessionView::selectSaid(QMouseEvent *press)
{
    const QModelIndex index = m_list->indexAt(press->position().toPoint());
    if (!index.isValid() || TranscriptModel::rowKind(m_model.entryAt(index.row())) != TranscriptModel::RowKind::said) {
        dropSelection();
        return false;
    }
    const TranscriptEntry &entry = m_model.entryAt(index.row());
    // The delegate's own rectangle for the painted text, so the block lies exactly over it.
    const QRect area = SessionRowDelegate::saidTextRect(m_list->visualRect(index));
    if (!area.contains(press->position().toPoint())) {
        dropSelection();
        return false;
    }
    // A press on the entry that already has the block reuses it; any other entry first drops the
    // old one, so at most one is in use.
    if (!m_selection || m_selectionN != entry.n) {
        dropSelection();
        m_selection = new TextBlock(m_list->viewport());
        m_selection->setFont(fontFor(FontRole::reading));
        m_selection->setLineSpacing(3);
        m_selection->setColor(Palette::white80);
        // Falls back from text to summary to empty, as copyRow does.
        m_selection->setStyledText(styledSaid(entry.text.value_or(entry.summary.value_or(QString()))));
        m_selection->setSelectable(true);
        m_selection->setGeometry(area);
        m_selection->show();
        m_selectionN = entry.n;
    }
    // The press is consumed here, so the list would not make this row current by itself.
    m_list->setCurrentIndex(index);
    // The press starts the selection in the laid-over text.
    QWidget *target = m_selection->viewport();
    // The position is translated from the list's viewport to the block's: with the latter at (20,
    // 300), a press at (50, 310) arrives as (30, 10). The global position needs no change.
    QMouseEvent forwarded(press->type(), target->mapFrom(m_list->viewport(), press->position()),
                          press->globalPosition(), press->button(), press->buttons(), press->modifiers());
    QApplication::sendEvent(target, &forwarded);
    return true;
}

void SessionView::dropSelection()
{
    // deleteLater keeps the block alive until control is back in the event loop, so dropping it is
    // possible while an event is being handled. The pointer is cleared at once, so the next press
    // makes a new block.
    if (m_selection)
        m_selection->deleteLater();
    m_selection = nullptr;
    m_selectionN = -1;
}

void SessionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout holds the button, so it has to be moved by hand with each new size.
    placeJump();
}

void SessionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Set before the layout, so a range that grows during it is followed to its end.
    // scrollToBottom comes after the layout because it needs the range the layout gives, and
    // updateClock last because it looks at the rows then visible.
    m_atEnd = true; // it opens at the end
    m_list->doItemsLayout();
    m_list->scrollToBottom();
    updateClock();
}

void SessionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops both clocks directly; updateClock in showEvent starts again whichever is needed.
    m_frames.setActive(false);
    m_seconds.setActive(false);
}

} // namespace talvo
