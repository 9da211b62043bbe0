/*
 * Paints a paired device's row, with its name, expiry text and a Revoke button, and turns clicks
 * on that button into a signal. The button is no widget: painting and hit testing both take its
 * place from revokeRect, so the clickable area is the drawn one. While a row's RevokingRole is
 * true the button looks disabled and clicks on it emit nothing. The delegate leaves the model
 * alone; whoever receives revokeClicked has to act on it.
 */
#include "ui/remote/paireddevicedelegate.h"

#include "core/models/paireddevicelistmodel.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setbuttonstyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace talvo {

namespace {

// One source for the words, as the button's width is measured from the same text that is painted.
QString revokeTitle() { return PairedDeviceDelegate::tr("Revoke"); }

// A row's content box: inset at the sides as the card's other rows are.
QRect contentOf(const QRect &item)
{
    return item.marginsRemoved(QMargins(Metrics::setRowInsets.left(), Metrics::settingsRowInset,
                                        Metrics::setRowInsets.right(), Metrics::settingsRowInset));
}

} // namespace

QRect PairedDeviceDelegate::revokeRect(const QRect &item)
{
    const QRect row = contentOf(item);
    const QSize size = SetButtonStyle::sizeFor(revokeTitle(), SetButtonStyle::font());
    // QRect::right() is left + width - 1, so the + 1 puts the button flush with the content's
    // edge: content from 0, 400 wide, has right() 399, and a 70 px button starts at 330 and ends
    // on pixel 399.
    return {row.right() + 1 - size.width(), row.top() + (row.height() - size.height()) / 2, size.width(),
            size.height()};
}

void PairedDeviceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect row = contentOf(option.rect);
    const QRect button = revokeRect(option.rect);
    // The texts end one row gap before the button, and longer ones are elided to this width, so
    // they never run under it.
    const QRect texts(row.left(), row.top(), button.left() - Metrics::rowGap - row.left(), row.height());

    // Device names are the runner's text: drawn as they are, never read as markup.
    const QFont nameFont = fontFor(FontRole::body);
    const QFont expiryFont = fontFor(FontRole::caption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics expiryMetrics(expiryFont);
    const int block = nameMetrics.height() + Metrics::hairGap + expiryMetrics.height();
    // Centres the two lines and their gap as one block: 34 px of text in a 48 px box starts 7 px
    // down.
    const int top = texts.top() + (texts.height() - block) / 2;
    painter->setPen(Palette::text);
    painter->setFont(nameFont);
    painter->drawText(
        QRect(texts.left(), top, texts.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(PairedDeviceListModel::NameRole).toString(), Qt::ElideRight, texts.width()));
    painter->setPen(Palette::textTertiary);
    painter->setFont(expiryFont);
    painter->drawText(
        QRect(texts.left(), top + nameMetrics.height() + Metrics::hairGap, texts.width(), expiryMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        expiryMetrics.elidedText(index.data(PairedDeviceListModel::ExpiryTextRole).toString(), Qt::ElideRight,
                                 texts.width()));

    SetButtonStyle::Look look;
    look.enabled = !index.data(PairedDeviceListModel::RevokingRole).toBool();
    look.destructive = true;
    // Hovering anywhere on the row lights the button, not just the pointer being over it.
    look.hot = (option.state & QStyle::State_MouseOver) ? 1 : 0;
    // The keyboard's place: the current row, or its Revoke.
    const bool current = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    look.focused = current && m_revokeFocused;
    SetButtonStyle::paint(painter, button, revokeTitle(), SetButtonStyle::font(), look);
    if (current && !m_revokeFocused) {
        painter->setPen(QPen(Palette::focusRing, Metrics::focusRingWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(3, 3, -3, -3), Metrics::focusRadius,
                                 Metrics::focusRadius);
    }
    // The view goes on using this painter for other rows, so pen, brush and font are put back.
    painter->restore();
}

QSize PairedDeviceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width is whatever the view offers; the height is fixed, whatever the texts are.
    return {option.rect.width(), rowHeight};
}

bool PairedDeviceDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Other events, and releases off the button or of another mouse button, return false and are
    // left to the view's usual handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !revokeRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    if (!index.data(PairedDeviceListModel::RevokingRole).toBool())
        Q_EMIT revokeClicked(index);
    // A click on a row already being revoked is consumed as well, just without a signal.
    return true;
}

} // namespace talvo
