#pragma once

// An archived task's row: the agent's mark, the title faded at its end over the group and
// agent, and the age; a rounded fill while hovered or current.

#include <QStyledItemDelegate>

namespace talvo {

class ArchiveDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace talvo
