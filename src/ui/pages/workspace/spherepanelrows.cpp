/*
 * Paints the workspace panel's compact member and invitation rows and supplies the member row's
 * tooltip and spoken text. Both paint methods work inwards from the two edges: the circle fixes
 * where the text starts, then whatever stands at the right moves the right limit in, and the name
 * or title is elided into what remains. The dot's rectangle serves both the painting and the
 * tooltip's hit test, so the two stay in step. Each paint saves and restores the painter, because
 * the view hands the same one to row after row.
 */
#include "ui/pages/workspace/spherepanelrows.h"

#include "core/models/spherememberlistmodel.h"
#include "ui/design/palette.h"
#include "ui/design/panelrows.h"
#include "ui/design/personpicture.h"
#include "ui/design/symbols.h"
#include "ui/design/talvomark.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace talvo {

namespace {

constexpr int inset = 10;
constexpr int gap = 10;
constexpr int avatarSide = 22;
constexpr int badgeSide = 11;
constexpr int badgeShift = 3;
constexpr int dotSide = 6;

// Made once: a thousand rows ask for them at every paint.
const QFont &rowNameFont()
{
    static const QFont font = sidebarFont(14);
    return font;
}
const QFont &initialsFont()
{
    static const QFont font = sidebarFont(9, QFont::DemiBold);
    return font;
}
const QFont &sentFont()
{
    static const QFont font = sidebarFont(12);
    return font;
}

// In a 34 px row at 0,0 the circle lands at x 10 and y (34 - 22) / 2 = 6.
QRect avatarRect(const QRect &row)
{
    return {row.left() + inset, row.top() + (row.height() - avatarSide) / 2, avatarSide, avatarSide};
}

QString capitalisedOwner(const QString &owner)
{
    return owner.isEmpty() ? owner : owner.left(1).toUpper() + owner.mid(1);
}

} // namespace

// ---- MemberRowDelegate ----

QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

// QRect::right() is the last pixel inside the row, hence the + 1 to reach its edge. In a row 240
// wide and 34 high at 0,0 the dot starts at x 239 + 1 - 10 - 6 = 224 and y 14.
QRect MemberRowDelegate::dotRect(const QRect &row)
{
    return {row.right() + 1 - inset - dotSide, row.top() + (row.height() - dotSide) / 2, dotSide, dotSide};
}

void MemberRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QString shown = index.data(SphereMemberListModel::ShownNameRole).toString();
    const bool changed = index.data(SphereMemberListModel::ChangedKeyRole).isValid();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect avatar = avatarRect(row);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colorForName(shown));
    painter->drawEllipse(avatar);
    painter->setFont(initialsFont());
    painter->setPen(Palette::detail::white(92));
    painter->drawText(avatar, Qt::AlignCenter, initials(shown));
    // The badge overhangs the avatar's bottom trailing corner.
    const QRectF badge(avatar.right() + 1 - badgeSide + badgeShift, avatar.bottom() + 1 - badgeSide + badgeShift,
                       badgeSide, badgeSide);
    // A disc in the window's colour sets the mark off from the avatar. With the avatar spanning x
    // 10 to 32, the badge runs from 32 - 11 + 3 = 24 to 35, so 3 px hang over.
    painter->setPen(Qt::NoPen);
    painter->setBrush(Palette::window);
    painter->drawEllipse(badge);
    QRectF mark(0, 0, 8, 8);
    mark.moveCenter(badge.center());
    paintTalvoMark(*painter, mark);

    const int left = avatar.right() + 1 + gap;
    // The exclusive right limit of the name, 230 in a 240 px row. A dot moves it to 224 - 10 =
    // 214.
    int right = row.right() + 1 - inset;
    if (changed) {
        const QRect dot = dotRect(row);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::orange);
        painter->drawEllipse(dot);
        right = dot.left() - gap;
    }
    painter->setFont(rowNameFont());
    painter->setPen(Palette::white80);
    const QFontMetrics metrics(rowNameFont());
    // In a very narrow row the limits can cross, so the width is held at 0.
    const QRect text(left, row.top(), std::max(0, right - left), row.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(shown, Qt::ElideRight, text.width()));
    painter->restore();
}

QString MemberRowDelegate::accessibleText(const QModelIndex &index)
{
    QString text = index.data(SphereMemberListModel::ShownNameRole).toString() + tr("\u2019s Talvo");
    if (index.data(SphereMemberListModel::ChangedKeyRole).isValid())
        text += tr(", key changed");
    return text;
}

QString MemberRowDelegate::toolTip(const QRect &row, const QPoint &at, const QModelIndex &index)
{
    const QString owner = index.data(SphereMemberListModel::OwnerRole).toString();
    // The 6 px dot is a small target, so 4 px on each side count too, which makes it 14 by 14.
    if (index.data(SphereMemberListModel::ChangedKeyRole).isValid() && dotRect(row).adjusted(-4, -4, 4, 4).contains(at))
        return tr("%1\u2019s key changed: compare it with them, on Home").arg(capitalisedOwner(owner));
    return owner;
}

bool MemberRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Tooltips are rich text: a name is shown as written.
    QToolTip::showText(event->globalPos(), toolTip(option.rect, event->pos(), index).toHtmlEscaped(), view,
                       option.rect);
    // Reported as handled, so the base class adds no tip of its own. An empty text makes QToolTip
    // hide the tip on show.
    return true;
}

// ---- InvitedRowDelegate ----

QSize InvitedRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

QRect InvitedRowDelegate::moreRect(const QRect &row)
{
    return {row.right() + 1 - inset - moreSide, row.top() + (row.height() - moreSide) / 2, moreSide, moreSide};
}

void InvitedRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect circle = avatarRect(row);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Palette::card);
    painter->drawEllipse(circle);
    QRectF envelope(0, 0, 11, 11);
    envelope.moveCenter(QRectF(circle).center());
    paintSymbol(*painter, envelope, QStringLiteral("envelope"), Palette::textTertiary);

    const int left = circle.right() + 1 + gap;
    int right = row.right() + 1 - inset;
    // The persistent index follows its row when others are inserted or removed above it. In a 240
    // px row the button starts at 208, so everything else ends at 198.
    if (m_hovered.isValid() && m_hovered == index)
        right = moreRect(row).left() - gap;
    // Placed after the hover step, so the word moves left of the button instead of under it, and
    // the title then ends a gap before the word.
    if (index.data(SphereInvitationListModel::SentRole).toBool()) {
        const QString sent = tr("Sent");
        const QFontMetrics metrics(sentFont());
        const int width = metrics.horizontalAdvance(sent);
        painter->setFont(sentFont());
        painter->setPen(Palette::textTertiary);
        painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                          sent);
        right -= width + gap;
    }
    const QString title = index.data(SphereInvitationListModel::TitleRole).toString();
    const QFontMetrics metrics(rowNameFont());
    const QRect text(left, row.top(), std::max(0, right - left), row.height());
    painter->setFont(rowNameFont());
    painter->setPen(Palette::textTertiary);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(title, Qt::ElideMiddle, text.width()));
    painter->restore();
}

} // namespace talvo
