/*
 * Paints an archive row from the index's roles without a widget per row: a mark at the left, a
 * title over a subtitle in the middle, and the age at the right. The age is measured first,
 * because its width decides where the two text lines end; both lines are then centred as one
 * block. The row height is fixed, whatever the texts hold.
 */
#include "ui/pages/github/archivedelegate.h"

#include "core/models/archivelistmodel.h"
#include "ui/design/agentmark.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/figures.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace talvo {

namespace {

constexpr int sidePadding = 12;
constexpr int gap = 12;
constexpr int markWidth = 16;
constexpr int lineGap = 2;
constexpr qreal radius = 12;

} // namespace

void ArchiveDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter is shared between rows, so the hint, fonts and pens set here are undone at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (lit) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(row), radius, radius);
        painter->fillPath(fill, Palette::white06);
    }

    const QFont titleFont = fontFor(FontRole::reading);
    const QFont smallFont = fontFor(FontRole::caption);
    const QString age = index.data(ArchiveListModel::AgeRole).toString();
    const int ageWidth = int(std::ceil(figuresWidth(smallFont, age)));

    const int markSide = int(agentMarkSide(fontFor(FontRole::heading)));
    const QRectF mark(row.left() + sidePadding, row.center().y() - markSide / 2.0, markWidth, markSide);
    paintAgentMark(*painter, mark, index.data(ArchiveListModel::AgentRole).toString(), Palette::textTertiary);

    // In a row that starts at 0, the mark spans 12 to 28 and the text starts at 40.
    const int left = int(mark.right()) + gap;
    const int right = row.right() - sidePadding - ageWidth - gap;
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(smallFont).height();
    // With lines of 20 and 16 pixels in a row of 56, 56 - 20 - 2 - 16 leaves 18, so the block
    // starts 9 pixels down.
    const int top = row.top() + (row.height() - titleHeight - lineGap - subtitleHeight) / 2;
    const QRect title(left, top, right - left, titleHeight);
    const QString titleText = index.data(Qt::DisplayRole).toString();
    paintEdgeFaded(*painter, title, [&](QPainter &p) {
        p.setFont(titleFont);
        p.setPen(Palette::white80);
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titleText);
    });
    // QRect::bottom() is the last row of pixels inside the title, hence the + 1 before the gap.
    const QRect subtitle(left, title.bottom() + 1 + lineGap, right - left, subtitleHeight);
    painter->setFont(smallFont);
    painter->setPen(Palette::textTertiary);
    painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(smallFont).elidedText(index.data(ArchiveListModel::SubtitleRole).toString(),
                                                         Qt::ElideRight, subtitle.width()));

    // Ages line up down the list: every digit takes one width.
    const qreal baseline =
        row.top() + (row.height() + QFontMetricsF(smallFont).ascent() - QFontMetricsF(smallFont).descent()) / 2;
    // With an ascent of 12 and a descent of 4, the baseline lies (56 + 8) / 2 = 32 pixels down,
    // which centres the line in the row.
    drawFigures(*painter, QPointF(row.right() - sidePadding - ageWidth, baseline), smallFont, age);
    painter->restore();
}

QSize ArchiveDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

} // namespace talvo
