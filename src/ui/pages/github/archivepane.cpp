/*
 * Lays out a searchable list of archived tasks in a centred column and hands the id of a chosen
 * row to the openJob callback. Typing goes to ArchiveList::setQuery(); the rebuilt signal comes
 * back to follow(), which switches between the list and the page for an empty one. A click or
 * Enter leads to open(). The pane keeps a reference to the ArchiveList, which must outlive it. One
 * event filter sits on both the field and the list, to take Down from the one and Enter from the
 * other.
 */
#include "ui/pages/github/archivepane.h"

#include "core/app/archivelist.h"
#include "ui/design/bones.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/symbols.h"
#include "ui/design/widgetrows.h"
#include "ui/pages/github/archivedelegate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int searchHeight = 40;
constexpr int searchPadding = 14;
constexpr int symbolSide = 14;

// The search field's frame: the magnifying glass, the field, and an outline that brightens
// while the field has the focus.
class SearchRow : public QWidget
{
public:
    // The field still gets its own focus events: the filter only watches them to repaint the
    // frame. The bare pointer holds because adding the field to the layout makes it a child of
    // this row.
    SearchRow(QLineEdit *field, QWidget *parent)
        : QWidget(parent)
        , m_field(field)
    {
        setFixedHeight(searchHeight);
        auto *layout = new QHBoxLayout(this);
        // Room for the glass painted in paintEvent(): 14 + 14 + 10 starts the field at 38.
        layout->setContentsMargins(searchPadding + symbolSide + 10, 0, searchPadding, 0);
        layout->addWidget(field);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // Half a pixel in, a one-pixel pen covers whole pixels along the straight sides and stays
        // inside the widget.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setPen(QPen(m_field->hasFocus() ? Palette::white25 : Palette::white10, 1));
        painter.drawPath(outline);
        paintSymbol(painter, QRectF(searchPadding, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                    QStringLiteral("magnifyingglass"), Palette::textTertiary);
    }

private:
    QLineEdit *m_field;
};

QLabel *archiveLabel(const QString &text, FontRole role, const QColor &colour, QWidget *parent)
{
    return makePlainLabel(text, fontFor(role), colour, parent);
}

} // namespace

ArchivePane::ArchivePane(ArchiveList &list, std::function<void(const QString &)> openJob, QWidget *parent)
    : QWidget(parent)
    , m_archive(list)
    , m_openJob(std::move(openJob))
    , m_search(new QLineEdit(this))
    , m_list(new RowsListView(this))
    // Plain layers: a stacked widget is read as an unnamed "layered pane" around the list.
    , m_place(new QStackedLayout(new QWidget(this)))
    , m_empty(archiveLabel({}, FontRole::reading, Palette::textTertiary, this))
    , m_bones(new RowBones(boneRows, this))
{
    auto *column = new QWidget(this);
    column->setMaximumWidth(columnWidth);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    // The column takes 100 of 102 parts of the width until it reaches columnWidth; the stretches
    // then share the rest and keep it centred.
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 16, 20, 32);
    layout->setSpacing(8);
    QLabel *title = archiveLabel(tr("Archived"), FontRole::pageTitle, Palette::text, column);
    title->setAccessibleName(tr("Archived"));
    setAccessibleName(tr("Archived"));
    layout->addWidget(title);
    // Spacers get no layout spacing of their own, so 8 here and the usual 8 make 16 below the
    // title.
    layout->addSpacing(16 - layout->spacing());

    m_search->setFrame(false);
    m_search->setFont(fontFor(FontRole::reading));
    m_search->setPlaceholderText(tr("Search archived tasks"));
    m_search->setAccessibleName(tr("Search archived tasks"));
    QPalette field = m_search->palette();
    field.setColor(QPalette::Base, Qt::transparent); // the row paints the field
    field.setColor(QPalette::Text, Palette::text);
    field.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_search->setPalette(field);
    m_search->installEventFilter(this);
    layout->addWidget(new SearchRow(m_search, column));

    m_list->setModel(&m_archive.model());
    m_list->setItemDelegate(new ArchiveDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(1); // one pixel around each row: two between rows
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Holds because ArchiveDelegate gives each row the same height; the view can then take one
    // row's size for all.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(tr("Archived tasks"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &ArchivePane::open);

    m_empty->setContentsMargins(4, 8, 4, 8);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->setWordWrap(true);
    auto *emptyPage = new QWidget(m_place->parentWidget());
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addWidget(m_bones);
    emptyLayout->addStretch(1);
    m_place->addWidget(m_list);
    m_place->addWidget(emptyPage);
    layout->addWidget(m_place->parentWidget(), 1);

    // Connected before setText(), so restoring a query also runs through setQuery(). follow() is
    // then called directly, as the pane must match the list even if no rebuilt signal comes.
    connect(m_search, &QLineEdit::textChanged, &m_archive, &ArchiveList::setQuery);
    connect(&m_archive, &ArchiveList::rebuilt, this, &ArchivePane::follow);
    m_search->setText(m_archive.query());
    follow();
}

QString ArchivePane::emptyText() const { return m_place->currentWidget() == m_list ? QString() : m_empty->text(); }

// isVisibleTo() looks at the placeholders' state up to this pane, so the answer holds even while
// the pane itself is not on screen.
bool ArchivePane::showsBones() const { return m_place->currentWidget() != m_list && m_bones->isVisibleTo(this); }

void ArchivePane::follow()
{
    const ArchiveList::Empty empty = m_archive.empty();
    // Page 0 is the list and page 1 holds both the message and the placeholders, of which at most
    // one is shown.
    m_place->setCurrentIndex(empty == ArchiveList::Empty::none ? 0 : 1);
    m_empty->setText(m_archive.emptyText());
    m_empty->setVisible(empty == ArchiveList::Empty::nothingYet || empty == ArchiveList::Empty::noMatch);
    m_bones->setVisible(empty == ArchiveList::Empty::bones);
    // A row is made current so that Enter and the arrow keys have a place to start; a current row
    // that is still valid is left alone.
    if (!m_list->currentIndex().isValid() && m_archive.model().rowCount() > 0)
        m_list->setCurrentIndex(m_archive.model().index(0));
}

void ArchivePane::open(const QModelIndex &index)
{
    if (index.isValid() && m_openJob)
        m_openJob(index.data(ArchiveListModel::JobIdRole).toString());
}

bool ArchivePane::eventFilter(QObject *watched, QEvent *event)
{
    // The cast below is valid only for key events, so the others leave here first.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_list && enter) {
        open(m_list->currentIndex());
        // Taken here even without a current row, which open() ignores, so the view does nothing of
        // its own with Enter.
        return true;
    }
    // From the field, Down goes on into the list.
    if (watched == m_search && key->key() == Qt::Key_Down && m_archive.model().rowCount() > 0) {
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talvo
