/*
 * Shows a popup with a search field over a list of jobs, where one TaskPickerModel holds the
 * query, the highlight and the picked marks. Typing, hovering and the navigation keys all go to
 * the model; its signals then scroll the list or refit the panel. Keyboard focus stays in the
 * search field, and an event filter there takes the keys meant for the list. Choosing a job only
 * emits picked and leaves the panel open, while each way of hiding it emits closed.
 */
#include "ui/composer/taskpicker.h"

#include "ui/design/appearance.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/design/workmarkview.h"

#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

namespace {

constexpr int inset = Metrics::tightGap; // round the panel
constexpr int searchHeight = 32;
constexpr int glass = 12; // the magnifying glass

} // namespace

// Paints a row from the model's roles alone: highlight, mark, title and, for a picked job, a
// check. The view lends the painter, so its state is saved first and restored at the end.
void TaskPickerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool lit = index.data(TaskPickerModel::LitRole).toBool();
    if (lit) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(row), Metrics::boxRadius, Metrics::boxRadius);
        painter->fillPath(fill, Palette::white06);
    }
    const QRectF markBox(row.left() + Metrics::wideGap, row.top() + (rowHeight - WorkMarkView::side) / 2.0, 16,
                         WorkMarkView::side);
    paintWorkMark(*painter, markBox, WorkMark(index.data(TaskPickerModel::MarkRole).toInt()), 8);
    const bool picked = index.data(TaskPickerModel::PickedRole).toBool();
    constexpr int check = 11;
    // Room for the check is set aside only on picked rows, so the title fades out before reaching
    // it.
    const int right = row.right() - Metrics::wideGap - (picked ? check + Metrics::wideGap : 0);
    const int left = int(markBox.right()) + Metrics::wideGap;
    const QRect text(left, row.top(), right - left, rowHeight);
    const QString title = index.data(Qt::DisplayRole).toString();
    // The font and pen are set on the painter handed to the callback, since that is the one
    // drawing the text.
    paintEdgeFaded(*painter, text, [&](QPainter &p) {
        p.setFont(fontFor(FontRole::reading));
        p.setPen(lit ? Palette::text : Palette::white80);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    });
    if (picked) {
        // The 11 px check is centred in the 36 px row, so it starts 12.5 px below the row's top.
        paintSymbol(*painter,
                    QRectF(row.right() - Metrics::wideGap - check, row.top() + (rowHeight - check) / 2.0, check, check),
                    QStringLiteral("checkmark"), Palette::textTertiary);
    }
    painter->restore();
}

// The height must stay the constant that fitList multiplies by the row count, or the list would be
// cut or leave a gap.
QSize TaskPickerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

// Fills the model before any signal is connected, so loading it triggers no refits; the closing
// fitList call does the first one.
TaskPicker::TaskPicker(const QList<Job> &tasks, const QList<QString> &attached, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_search(new QLineEdit(this))
    , m_list(new QListView(this))
    , m_empty(new QLabel(this))
{
    // A press outside closes the popup and is not passed on to the widget below, where it could
    // open the panel again.
    setAttribute(Qt::WA_NoMouseReplay);
    m_model.setTasks(tasks);
    m_model.setPicked(attached);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(Metrics::tightGap);

    auto *searchRow = new QWidget(this);
    searchRow->setFixedHeight(searchHeight);
    auto *across = new QHBoxLayout(searchRow);
    // The magnifying glass is painted in the leading margin.
    across->setContentsMargins(Metrics::gap + glass + Metrics::gap, 0, Metrics::gap, 0);
    m_search->setPlaceholderText(tr("Search tasks"));
    m_search->setAccessibleName(tr("Search tasks"));
    m_search->setFrame(false);
    m_search->setFont(fontFor(FontRole::body));
    QPalette colours = m_search->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_search->setPalette(colours);
    // The filter sees key presses before the line edit does, so Up, Down, Return and Escape can
    // steer the list.
    m_search->installEventFilter(this);
    across->addWidget(m_search);
    stack->addWidget(searchRow);

    auto *hairline = new QFrame(this);
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    QPalette line = hairline->palette();
    line.setColor(QPalette::Window, Palette::white08);
    hairline->setPalette(line);
    stack->addWidget(hairline);

    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(fontFor(FontRole::caption));
    m_empty->setContentsMargins(Metrics::rowInsets);
    QPalette quiet = m_empty->palette();
    quiet.setColor(QPalette::WindowText, Palette::textTertiary);
    m_empty->setPalette(quiet);
    stack->addWidget(m_empty);

    m_list->setModel(&m_model);
    // A view does not take ownership of its delegate, so the list is made its parent.
    m_list->setItemDelegate(new TaskPickerDelegate(m_list));
    m_list->setAccessibleName(tr("Tasks"));
    m_list->setFrameShape(QFrame::NoFrame);
    useSlimScrollBars(*m_list);
    // Clicking a row must not take the focus, or typing would stop reaching the search field.
    m_list->setFocusPolicy(Qt::NoFocus);
    // Without tracking, the view emits entered only while a button is held, and hovering would not
    // move the highlight.
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is as tall as its rows. A list that says it wants to grow would make the panel
    // keep a window's least height, spread over gaps around the search field and the rows.
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stack->addWidget(m_list);

    // The rows change one by one: the list is fitted once they all have.
    m_fitting.setSingleShot(true);
    // A zero interval fires when control returns to the event loop, so a burst of row changes
    // restarts one timer and ends in one fit.
    m_fitting.setInterval(0);
    connect(&m_fitting, &QTimer::timeout, this, &TaskPicker::fitList);
    // A new query is fitted at once; fitList also stops the timer that the row signals have just
    // started.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &query) {
        m_model.setQuery(query);
        fitList();
    });
    // Hovering sets the same lit row that the arrow keys move, so there is one highlight at a
    // time.
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) { m_model.setLit(index.row()); });
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT picked(m_model.job(index.row())); });
    // Keeps the highlighted row in view when it moves. The row count is checked because an empty
    // list has no lit row to scroll to.
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(TaskPickerModel::LitRole) && m_model.rowCount() > 0)
                    m_list->scrollTo(m_model.index(m_model.lit()), QAbstractItemView::EnsureVisible);
            });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, &m_fitting, qOverload<>(&QTimer::start));
    connect(&m_model, &QAbstractItemModel::rowsInserted, &m_fitting, qOverload<>(&QTimer::start));
    fitList();
}

// Matches the panel to the model's current rows: either the list or the text explaining its
// absence is shown, and the selection is rebuilt from the picked marks.
void TaskPicker::fitList()
{
    m_fitting.stop();
    const std::optional<QString> empty = m_model.emptyText();
    m_empty->setVisible(bool(empty));
    m_empty->setText(empty.value_or(QString()));
    m_list->setVisible(!empty);
    // Attached tasks read as selected; the view's own selection is never changed by the user.
    QItemSelection attached;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_model.data(m_model.index(row), TaskPickerModel::PickedRole).toBool())
            attached.select(m_model.index(row), m_model.index(row));
    }
    m_list->selectionModel()->select(attached, QItemSelectionModel::ClearAndSelect);
    // At 36 px a row, five rows give 180 px; seven would need 252 and are held to 240, with the
    // rest reached by scrolling.
    m_list->setFixedHeight(std::min(int(m_model.rowCount()) * TaskPickerDelegate::rowHeight, tallestList));
    // A hidden panel is left alone, since popUp sizes it before showing it.
    if (isVisible())
        adjustSize();
}

// The width is fixed first because the height is worked out from it, and the height is needed to
// place the panel's bottom tightGap above the anchor. An anchor top of 600 and a height of 200 put
// the panel's top at 400 less that gap.
void TaskPicker::popUp(const QRect &anchor, int width)
{
    setFixedWidth(width);
    adjustSize();
    move(anchor.left(), anchor.top() - height() - Metrics::tightGap);
    show();
    m_search->setFocus(Qt::PopupFocusReason);
}

// Carries out what the model decided about a key. An outcome of kind pick must carry a job, as it
// is dereferenced unchecked; kinds other than pick and close need nothing here.
void TaskPicker::follow(const TaskPickerModel::Outcome &outcome)
{
    using Kind = TaskPickerModel::Outcome::Kind;
    if (outcome.kind == Kind::pick)
        Q_EMIT picked(*outcome.job);
    else if (outcome.kind == Kind::close)
        hide();
}

// Returning true swallows the key, so the line edit doesn't act on it as well. Other keys fall
// through and edit the query.
bool TaskPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        using Key = TaskPickerModel::Key;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            follow(m_model.handle(Key::up));
            return true;
        case Qt::Key_Down:
            follow(m_model.handle(Key::down));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            follow(m_model.handle(Key::pick));
            return true;
        case Qt::Key_Escape:
            follow(m_model.handle(Key::close));
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TaskPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::sheet);
    painter.setPen(Palette::white08);
    // drawRect puts its right and bottom lines one pixel past the rectangle, so it is shrunk by
    // one to keep the border inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    // Must agree with the search row's margins: the 12 px glass is centred in the 32 px row, 10 px
    // below the inset.
    paintSymbol(painter, QRectF(inset + Metrics::gap, inset + (searchHeight - glass) / 2.0, glass, glass),
                QStringLiteral("magnifyingglass"), Palette::textTertiary);
}

// Emitting here covers Escape and a click outside alike, as both end in a hide.
void TaskPicker::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace talvo
