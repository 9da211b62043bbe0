/*
 * Sizes every row of the pane's list and draws those that are words only. Sizing asks the pane for
 * a height by row and width; paintedHeight gives the height a text takes at a width, and paint
 * lays out such a text again when drawing. Font, padding and word wrap must stay the same in both,
 * or long texts would be cut off or leave a hole below.
 */
#include "ui/pages/github/grouppanedelegate.h"

#include "core/models/grouppanemodel.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/pages/github/grouppane.h"

#include <QFontMetrics>
#include <QListView>
#include <QPainter>

namespace talvo {

namespace {

using Kind = GroupPaneRow::Kind;

QFont fontOf(Kind kind)
{
    switch (kind) {
    case Kind::heading:
        return fontFor(FontRole::label);
    case Kind::boardEmpty:
    case Kind::empty:
        return fontFor(FontRole::reading);
    default:
        return fontFor(FontRole::caption);
    }
}

// Padding around the words: 4 at the sides; 8 above a heading; 8 above and below an empty text.
QMargins paddingOf(Kind kind)
{
    switch (kind) {
    case Kind::heading:
        return {4, 8, 4, 0};
    case Kind::boardEmpty:
    case Kind::empty:
        return {4, 8, 4, 8};
    default:
        return {4, 0, 4, 0};
    }
}

} // namespace

GroupPaneDelegate::GroupPaneDelegate(GroupPane *pane)
    : QStyledItemDelegate(pane)
    , m_pane(pane)
{
}

// The gap counts as part of the row's own height: paintedHeight adds it after the bottom padding.
int GroupPaneDelegate::gapBelow(int kind)
{
    switch (Kind(kind)) {
    case Kind::title:
        return 16 + Metrics::gap;
    case Kind::tabs:
    case Kind::filters:
        return 2 * Metrics::gap;
    default:
        return Metrics::gap;
    }
}

int GroupPaneDelegate::paintedHeight(int kind, const QString &text, int width)
{
    const QMargins padding = paddingOf(Kind(kind));
    const QFontMetrics metrics(fontOf(Kind(kind)));
    // Words wrap to what the side padding leaves: at width 540 that is 540 - 4 - 4 = 532. The
    // floor of 1 keeps the rectangle valid at a width of 8 or less.
    const QRect room(0, 0, std::max(1, width - padding.left() - padding.right()), 100000);
    const int words = metrics.boundingRect(room, Qt::TextWordWrap, text).height();
    return padding.top() + words + padding.bottom() + gapBelow(kind);
}

QSize GroupPaneDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Wrapped text needs a real width to get its height, so the viewport's stands in while the
    // option's rectangle has none.
    const int width = option.rect.width() > 0 ? option.rect.width() : m_pane->list()->viewport()->width();
    return {width, m_pane->rowHeight(index.row(), width)};
}

void GroupPaneDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Kind kind = Kind(index.data(GroupPaneModel::KindRole).toInt());
    if (!m_pane->model().rows().value(index.row()).isPainted())
        return;
    const QMargins padding = paddingOf(kind);
    const QRect words = option.rect.adjusted(padding.left(), padding.top(), -padding.right(), 0);
    painter->save();
    painter->setFont(fontOf(kind));
    painter->setPen(Palette::textTertiary);
    // GitHub's and the runner's words are plain text: drawText reads no markup.
    painter->drawText(words, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data().toString());
    painter->restore();
}

} // namespace talvo
