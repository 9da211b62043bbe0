/*
 * A chip that opens a popup with a search field over a list of check rows, for picking
 * repositories. The selection is not kept here: m_read and m_write reach it as one encoded string,
 * and a pick goes through chooseRow and toggle, which writes it and then reads it back to redraw
 * the chip and the rows. The search field holds the keyboard focus all along, and an event filter
 * on it steers the list. However the popup gets hidden, close() runs and empties the search.
 */
#include "ui/pages/github/repomenu.h"

#include "core/records/github/githubfilter.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/pages/github/filterchip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int popupWidth = 280;
// Shared by the list rows and the search field: the popup paints the field's frame at this height
// and the line edit is fixed to it.
constexpr int rowHeight = 28;
constexpr int listHeight = 240;
constexpr int checkSide = 14;

// The popup's face: the panel, and the search box's rounded field.
class Popup : public QWidget
{
public:
    Popup(RepoMenu *menu)
        : QWidget(menu, Qt::Popup)
        , m_menu(menu)
    {
        setFixedWidth(popupWidth);
        setAttribute(Qt::WA_TranslucentBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Palette::sheet);
        painter.setPen(QPen(Palette::white10, 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The frame has to match where the layout puts the line edit: 8 from the top and sides,
        // one rowHeight tall. The half-pixel inset puts the 1-wide outline on whole pixels.
        const QRectF box = QRectF(8, 8, width() - 16, rowHeight).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath field;
        field.addRoundedRect(box, Metrics::smallRadius, Metrics::smallRadius);
        painter.fillPath(field, Palette::white02);
        painter.drawPath(field);
        paintSymbol(painter, QRectF(box.left() + 8, box.center().y() - 6, 12, 12), QStringLiteral("magnifyingglass"),
                    Palette::textTertiary);
    }
    // A popup also hides by itself on a press outside it, so the menu's clean-up hangs on the hide
    // and not on the key or click that caused it.
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_menu->close();
    }

private:
    RepoMenu *m_menu;
};

// A check row: the box, checked or not, then the name. Choosing is the menu's: the delegate
// never flips a box itself.
class CheckDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {popupWidth, rowHeight}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        // The current row looks the same as a hovered one, since the arrow keys move it without
        // the list having focus.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
            painter->fillRect(row, Palette::white06);
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QColor box = checked ? Palette::text : Palette::textTertiary;
        paintSymbol(*painter, QRectF(row.left() + 8, row.center().y() - checkSide / 2.0 + 0.5, checkSide, checkSide),
                    checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), box);
        painter->setFont(fontFor(FontRole::caption));
        painter->setPen(Palette::text);
        const QRect text = row.adjusted(8 + checkSide + 8, 0, -8, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
    // The rows are user-checkable, so the base class would flip the box on a click. Ignoring the
    // event leaves the click to the list's clicked signal, which leads to chooseRow.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }
};

} // namespace

RepoMenu::RepoMenu(std::function<QString()> read, std::function<void(const QString &)> write, QWidget *parent)
    : QWidget(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_chip(new FilterChip(tr("Repositories"), this))
    , m_popup(new Popup(this))
    , m_search(new QLineEdit(m_popup))
    , m_rows(new QListWidget(m_popup))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_chip, &FilterChip::clicked, this, [this] { m_popup->isVisible() ? close() : open(); });

    auto *column = new QVBoxLayout(m_popup);
    column->setContentsMargins(0, 8, 0, 6);
    column->setSpacing(8);
    m_search->setFrame(false);
    m_search->setFont(fontFor(FontRole::caption));
    m_search->setPlaceholderText(tr("Filter repositories"));
    m_search->setAccessibleName(tr("Filter repositories"));
    m_search->setFixedHeight(rowHeight);
    // The text starts 8 + 12 + 6 - 2 = 24 into the field, clear of the magnifying glass the popup
    // paints 8 in and 12 wide.
    m_search->setTextMargins(8 + 12 + 6 - 2, 0, 8, 0);
    QPalette field = m_search->palette();
    // A clear base lets the field painted by the popup show through the line edit.
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, Palette::text);
    field.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_search->setPalette(field);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 0, 8, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_rows->setItemDelegate(new CheckDelegate(m_rows));
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setMouseTracking(true);
    m_rows->setUniformItemSizes(true);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setAccessibleName(tr("Repositories"));
    m_rows->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    m_rows->setFocusPolicy(Qt::NoFocus); // the search field keeps the keys
    // The list is as tall as its rows. A list that says it wants to grow would make the popup
    // keep a window's least height, spread over gaps above and between the box and the rows.
    m_rows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_rows);
    connect(m_rows, &QListWidget::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    connect(m_search, &QLineEdit::textChanged, this, &RepoMenu::showRows);
    m_search->installEventFilter(this);
    // Calls the read function at once, so it must work before the constructor returns; the names
    // are still empty here.
    refresh();
}

// The same names again do nothing, not even a new read of the selection; a selection changed
// elsewhere needs refresh().
void RepoMenu::setNames(const QStringList &names)
{
    if (names == m_names)
        return;
    m_names = names;
    refresh();
}

void RepoMenu::refresh()
{
    const QString stored = m_read();
    const QString title = GitHubFilter::selectionLabel(tr("Repositories"), stored, m_names);
    m_chip->setShown(title, title == tr("Repositories"));
    showRows();
}

// Starts from the selection as stored now, not from the boxes on screen. An empty name is the one
// the "All repositories" row carries, and it replaces the whole selection instead of toggling an
// entry. The popup stays open, so several names can be picked in a row.
void RepoMenu::toggle(const QString &name)
{
    if (name.isEmpty()) {
        m_write(QString());
    } else {
        QSet<QString> selection = GitHubFilter::decodeSelection(m_read());
        GitHubFilter::toggleSelection(name, selection, m_names);
        m_write(GitHubFilter::encodeSelection(selection));
    }
    refresh();
}

// Rebuilds the list from the stored selection and the search text; it runs on each edit of the
// search, too. Every item is deleted and made again, so no item pointer may be held across a call.
void RepoMenu::showRows()
{
    const QSet<QString> chosen = GitHubFilter::decodeSelection(m_read());
    QSet<QString> effective;
    for (const QString &name : m_names) {
        if (chosen.contains(name))
            effective.insert(name);
    }
    // Stored names that are no longer offered don't count. With a, b, c on offer, a stored b and x
    // checks b alone, while a stored a, b and c, or just x, checks "All repositories" and leaves
    // the single rows unchecked. Sets are compared so that a name listed twice counts once.
    const bool all = effective.isEmpty() || effective.size() == QSet<QString>(m_names.begin(), m_names.end()).size();
    // clear() drops the current row, so its number is kept to put the highlight back near the same
    // place.
    const int current = m_rows->currentRow();
    m_rows->clear();
    const auto add = [this](const QString &text, const QString &name, bool checked) {
        auto *item = new QListWidgetItem(text, m_rows);
        item->setData(Qt::UserRole, name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    if (m_search->text().trimmed().isEmpty())
        add(tr("All repositories"), QString(), all);
    const QStringList shown = GitHubFilter::searchOptions(m_names, m_search->text());
    for (const QString &name : shown)
        add(name, name, !all && effective.contains(name));
    if (shown.isEmpty()) {
        auto *none = new QListWidgetItem(tr("No repositories"), m_rows);
        none->setFlags(Qt::NoItemFlags);
    }
    // The list has at least one row here: an empty search adds "All repositories", and a search
    // without a match adds "No repositories". So the upper bound is never below 0, and a current
    // row of -1 becomes 0.
    m_rows->setCurrentRow(std::clamp(current, 0, m_rows->count() - 1));
    // Three rows take 3 * 28 = 84; nine would take 252, so the list stops at 240 and scrolls.
    m_rows->setFixedHeight(std::min(listHeight, rowHeight * std::max(1, m_rows->count())));
    m_popup->adjustSize();
}

// A row out of range gives no item, and the "No repositories" row has no flags, so both are passed
// over. The row is made current before the toggle because showRows reads it back, and the name is
// taken out as a string because the toggle deletes the item.
void RepoMenu::chooseRow(int row)
{
    QListWidgetItem *item = m_rows->item(row);
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    m_rows->setCurrentRow(row);
    toggle(item->data(Qt::UserRole).toString());
}

void RepoMenu::open()
{
    // The selection may have changed elsewhere since the rows were last built.
    showRows();
    m_popup->move(m_chip->mapToGlobal(QPoint(0, m_chip->height() + 4)));
    m_popup->show();
    m_search->setFocus(Qt::PopupFocusReason);
}

// Stands in for QWidget::close, which is not virtual: called through a QWidget pointer, that one
// would close the chip's widget instead.
void RepoMenu::close()
{
    if (m_popup->isVisible())
        m_popup->hide(); // comes back here through the popup's hide
    // The nested call from the hide has mostly done this already. Clearing fires textChanged, so
    // showRows brings the full list back for the next opening.
    if (!m_search->text().isEmpty())
        m_search->clear();
}

// Keys handled here return true and never reach the search field; the others go on to it as
// typing.
bool RepoMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_search || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key->key() == Qt::Key_Up ? -1 : 1;
        // Stops at either end instead of wrapping round.
        m_rows->setCurrentRow(std::clamp(m_rows->currentRow() + step, 0, m_rows->count() - 1));
        return true;
    }
    case Qt::Key_Space:
        // Space types into a search; with none it toggles the row picked.
        if (!m_search->text().isEmpty())
            break;
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseRow(m_rows->currentRow());
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talvo
