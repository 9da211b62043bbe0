#pragma once

// The workspace panel's compact rows, painted over the member and invitation list models:
// a member as its avatar with the product's badge, its shown name and, for a key not trusted
// yet, an orange dot; an open invitation as an envelope, its title and "Sent" a moment after
// it went out again. Both are 34 px tall with the same insets, so the two lists line up.

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace talvo {

class MemberRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // "<shown name>’s Talvo", and ", key changed" while a new key waits to be trusted.
    static QString accessibleText(const QModelIndex &index);
    // What the pointer at `at` is told: the dot's sentence over the dot, else the owner.
    static QString toolTip(const QRect &row, const QPoint &at, const QModelIndex &index);
    // Where the dot of a changed key sits in `row`.
    static QRect dotRect(const QRect &row);
};

class InvitedRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    static constexpr int moreSide = 22;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row under the pointer, which leaves room for its "⋯" button.
    void setHovered(const QModelIndex &index) { m_hovered = index; }
    QModelIndex hovered() const { return m_hovered; }
    // Where the "⋯" button of `row` sits.
    static QRect moreRect(const QRect &row);

private:
    QPersistentModelIndex m_hovered;
};

} // namespace talvo
