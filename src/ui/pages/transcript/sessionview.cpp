#include "ui/pages/transcript/sessionview.h"

#include "core/feed/livesession.h"
#include "core/models/transcriptmodel.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "ui/design/centeredflow.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/timeticker.h"
#include "ui/design/workmarkview.h"
#include "ui/pages/transcript/sessionrowdelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talvo {

namespace {

using Filter = TranscriptEntry::Filter;

constexpr Filter allFilters[] = {Filter::all,   Filter::said,   Filter::commands, Filter::edits,
                                 Filter::reads, Filter::plexum, Filter::web};

// One filter tab: a capsule with its title and count; filled while selected.
class FilterTab : public QAbstractButton
{
public:
    FilterTab(Filter filter, qsizetype count, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_filter(filter)
        , m_count(count)
    {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setText(rawValue(filter));
        setAccessibleName(tr("%1, %n entries", nullptr, int(count)).arg(text()));
    }
    Filter filter() const { return m_filter; }
    QString title() const { return text() + u' ' + QString::number(m_count); }
    QSize sizeHint() const override
    {
        const qreal w = QFontMetricsF(titleFont()).horizontalAdvance(text())
            + QFontMetricsF(systemFont(12)).horizontalAdvance(QString::number(m_count)) + 5;
        return {int(std::ceil(w)) + 24, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? Palette::text : Palette::white08);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus()) {
            p.setPen(QPen(Palette::blue, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        }
        const QFont font = titleFont();
        const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(text());
        p.setFont(font);
        p.setPen(isChecked() ? Palette::textOnLight : Palette::textSecondary);
        p.drawText(QRectF(12, 0, titleWidth + 1, height()), Qt::AlignVCenter, text());
        QColor countColour = Palette::textOnLight;
        countColour.setAlphaF(0.55);
        p.setFont(systemFont(12));
        p.setPen(isChecked() ? countColour : Palette::textTertiary);
        p.drawText(QRectF(12 + titleWidth + 5, 0, width(), height()), Qt::AlignVCenter, QString::number(m_count));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Arrows move between the tabs; Space picks one.
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            QWidget *next = event->key() == Qt::Key_Right ? nextInFocusChain() : previousInFocusChain();
            if (next && next->parentWidget() == parentWidget()) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QFont titleFont() const { return systemFont(13, isChecked() ? QFont::Medium : QFont::Normal); }

    Filter m_filter;
    qsizetype m_count;
};

QLabel *mutedLabel(int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size));
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::textTertiary);
    label->setPalette(colours);
    return label;
}

} // namespace

void SessionListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && currentIndex().isValid()) {
        Q_EMIT toggled(currentIndex());
        return;
    }
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        Q_EMIT copyAsked(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

SessionView::SessionView(LiveSession &session, TranscriptModel &model, Leaks leaks, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(model)
    , m_delegate(new SessionRowDelegate(session, std::move(leaks), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 0);
    column->setSpacing(0);

    auto *title = new QLabel(tr("Session"), this);
    title->setFont(systemFont(22, QFont::DemiBold));
    title->setAccessibleName(tr("Session"));
    column->addWidget(title);

    auto *metaRow = new QHBoxLayout;
    metaRow->setContentsMargins(0, 4, 0, 14);
    metaRow->setSpacing(14);
    m_meta = mutedLabel(13, this);
    m_meta->setWordWrap(false);
    metaRow->addWidget(m_meta);
    m_badge = new QWidget(this);
    auto *badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(new WorkMarkView(WorkMark::working, 8, m_badge));
    auto *liveWord = new QLabel(tr("Live"), m_badge);
    liveWord->setFont(systemFont(13));
    QPalette secondary = liveWord->palette();
    secondary.setColor(QPalette::WindowText, Palette::textSecondary);
    liveWord->setPalette(secondary);
    badgeRow->addWidget(liveWord);
    m_badge->hide();
    metaRow->addWidget(m_badge);
    metaRow->addStretch();
    column->addLayout(metaRow);

    m_tabs = new QWidget(this);
    m_tabFlow = new CenteredFlow(6, false, m_tabs);
    m_tabFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabs);
    column->addSpacing(18);

    m_notice = mutedLabel(12, this);
    m_notice->setText(tr("Older entries aren't shown: these are the latest %1.").arg(QLocale().toString(2000)));
    m_notice->hide();
    column->addWidget(m_notice);

    m_list = new SessionListView(this);
    m_list->setAccessibleName(tr("Session transcript"));
    m_list->setModel(&model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(3); // 6 px between rows
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    column->addWidget(m_list, 1);

    m_state = mutedLabel(12, this);
    m_state->setContentsMargins(0, 8, 0, 24);
    column->addWidget(m_state);

    m_jump = new QPushButton(tr("Jump to now \u2193"), m_list);
    m_jump->setFont(systemFont(13));
    m_jump->setCursor(Qt::PointingHandCursor);
    m_jump->setFixedHeight(30);
    m_jump->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 15px; padding: 0 14px; }"
                                         " QPushButton:focus { border: 2px solid %4; }")
                              .arg(Palette::text.name(), QColor(24, 24, 23).name(),
                                   Palette::white08.name(QColor::HexArgb), Palette::blue.name()));
    m_jump->hide();
    connect(m_jump, &QPushButton::clicked, this, [this] {
        m_list->scrollToBottom();
        updateAtEnd();
    });

    m_clock = std::make_unique<ClockSubscription>(m_list->viewport());
    m_list->viewport()->installEventFilter(this);

    connect(m_list, &SessionListView::toggled, this, &SessionView::toggle);
    connect(m_list, &QAbstractItemView::clicked, this, &SessionView::toggle);
    connect(m_list, &SessionListView::copyAsked, this, &SessionView::copyRow);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateAtEnd();
        updateClock();
    });
    // The list lays out what a model flush told (new rows, grown text) and its range grows:
    // a list that was at its end stays there, one that was scrolled away holds still.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_atEnd)
            m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum());
        updateAtEnd();
    });
    connect(&model, &QAbstractItemModel::rowsInserted, this, &SessionView::updateClock);
    connect(&model, &QAbstractItemModel::dataChanged, this, &SessionView::updateClock);
    connect(&model, &QAbstractItemModel::modelReset, this, &SessionView::updateClock);
    connect(&session, &LiveSession::countsChanged, this, &SessionView::rebuildTabs);
    for (auto signal : {&LiveSession::trimmedChanged, &LiveSession::loadedChanged, &LiveSession::unavailableChanged,
                        &LiveSession::failureChanged})
        connect(&session, signal, this, &SessionView::updateState);
    connect(&session, &LiveSession::appended, this, &SessionView::updateState);
    connect(&session, &LiveSession::reset, this, &SessionView::updateState);
    connect(&session, &LiveSession::detailServedChanged, m_list->viewport(), qOverload<>(&QWidget::update));

    rebuildTabs();
    updateState();
}

SessionView::~SessionView() = default;

void SessionView::setAgent(const QString &agent)
{
    m_delegate->setAgent(agent);
    m_list->viewport()->update();
}

void SessionView::setMeta(const QString &meta) { m_meta->setText(meta); }

void SessionView::setLive(bool live)
{
    m_live = live;
    m_delegate->setLive(live);
    m_badge->setVisible(live);
    updateAtEnd();
    m_list->viewport()->update();
}

TranscriptEntry::Filter SessionView::filter() const { return m_model.filter(); }

void SessionView::setFilter(Filter filter)
{
    m_model.setFilter(filter);
    rebuildTabs();
}

QAbstractButton *SessionView::jumpButton() const { return m_jump; }

QStringList SessionView::tabTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_tabFlow->count(); ++i)
        if (auto *tab = dynamic_cast<FilterTab *>(m_tabFlow->itemAt(i)->widget()))
            titles << tab->title();
    return titles;
}

QString SessionView::stateText() const { return m_state->isVisible() ? m_state->text() : QString(); }

QString SessionView::noticeText() const { return m_notice->isVisible() ? m_notice->text() : QString(); }

void SessionView::rebuildTabs()
{
    while (QLayoutItem *item = m_tabFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *previous = nullptr;
    for (Filter filter : allFilters) {
        const qsizetype count = m_session.count(filter).value_or(0);
        // A tab without entries leaves the bar; a selected one stays selected.
        if (filter != Filter::all && count == 0)
            continue;
        auto *tab = new FilterTab(filter, count, filter == m_model.filter(), m_tabs);
        connect(tab, &QAbstractButton::clicked, this, [this, filter] { setFilter(filter); });
        m_tabFlow->addWidget(tab);
        if (previous)
            setTabOrder(previous, tab);
        previous = tab;
    }
    if (previous) {
        setTabOrder(previous, m_list);
        setTabOrder(m_list, m_jump);
    }
    m_tabs->updateGeometry();
}

void SessionView::updateState()
{
    m_notice->setVisible(m_session.trimmed());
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
    m_jump->setVisible(m_live && !m_atEnd);
    if (m_jump->isVisible())
        placeJump();
}

void SessionView::placeJump()
{
    m_jump->adjustSize();
    const QSize size(m_jump->sizeHint().width(), 30);
    m_jump->setGeometry((m_list->width() - size.width()) / 2, m_list->height() - 12 - size.height(), size.width(),
                        size.height());
    m_jump->raise();
}

void SessionView::updateClock()
{
    // Dots, sheens and the caret move only while such a row is on screen; running
    // durations tick once a second.
    bool animating = false, ticking = false;
    if (isVisible()) {
        const QRect area = m_list->viewport()->rect();
        for (QModelIndex index = m_list->indexAt(area.topLeft()); index.isValid();
             index = m_model.index(index.row() + 1)) {
            if (m_list->visualRect(index).top() > area.bottom())
                break;
            if (SessionRowDelegate::animates(index)) {
                animating = true;
                const TranscriptEntry &entry = m_model.entryAt(index.row());
                ticking = ticking || (entry.kind == u"tool" && entry.at);
            }
        }
    }
    m_clock->setActive(animating);
    if (ticking)
        TimeTicker::shared().subscribe(m_list->viewport(), TimeTicker::Every::second);
    else
        TimeTicker::shared().unsubscribe(m_list->viewport());
}

void SessionView::toggle(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const TranscriptEntry entry = m_model.entryAt(index.row());
    if (!m_delegate->canOpen(entry))
        return;
    const bool open = !m_delegate->isOpen(entry.n);
    m_delegate->setOpen(entry.n, open);
    if (entry.kind == u"tool") {
        if (!open) {
            m_list->closePersistentEditor(index);
        } else if (m_session.cachedDetail(entry.n)) {
            m_list->openPersistentEditor(index);
        } else if (!m_delegate->isReading(entry.n)) {
            m_delegate->setReading(entry.n, true);
            QPointer<SessionView> self(this);
            const qint64 n = entry.n;
            runDetached(
                [](QPointer<SessionView> self, qint64 n) -> QCoro::Task<> {
                    const std::optional<TranscriptDetail> detail = co_await self->m_session.loadDetail(n);
                    if (!self)
                        co_return;
                    self->m_delegate->setReading(n, false);
                    if (const std::optional<int> row = self->m_model.rowOf(n))
                        if (detail && self->m_delegate->isOpen(n))
                            self->m_list->openPersistentEditor(self->m_model.index(*row));
                    self->m_list->doItemsLayout();
                }(self, n),
                Logger::runner(), QStringLiteral("loading a step's detail failed: "));
        }
    }
    m_list->doItemsLayout();
    m_list->viewport()->update();
}

void SessionView::copyRow(const QModelIndex &index)
{
    const TranscriptEntry &entry = m_model.entryAt(index.row());
    QApplication::clipboard()->setText(entry.text ? *entry.text : entry.summary.value_or(QString()));
}

bool SessionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize
        && static_cast<QResizeEvent *>(event)->size().width()
            != static_cast<QResizeEvent *>(event)->oldSize().width()) {
        // A new width: heights are measured again, as the list asks for them.
        m_delegate->setWidth(m_list->viewport()->width());
        m_delegate->forgetHeights();
        placeJump();
    }
    return QWidget::eventFilter(watched, event);
}

void SessionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeJump();
}

void SessionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_atEnd = true; // it opens at the end
    m_list->doItemsLayout();
    m_list->scrollToBottom();
    updateClock();
}

void SessionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clock->setActive(false);
    TimeTicker::shared().unsubscribe(m_list->viewport());
}

} // namespace talvo
