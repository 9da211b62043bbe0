#pragma once

// Paints the rows of a work group's page that are words only (a board column's heading, a
// note, the runner's GitHub error, the empty texts) and sizes every row, asking the page for
// the rows that carry a widget.

#include <QStyledItemDelegate>

namespace talvo {

class GroupPane;

class GroupPaneDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GroupPaneDelegate(GroupPane *pane);

    // The room below a row of this kind, before the next.
    static int gapBelow(int kind);
    // The height of a painted row at `width`.
    static int paintedHeight(int kind, const QString &text, int width);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Asks the list to measure a row again.
    void remeasure(const QModelIndex &index) { Q_EMIT sizeHintChanged(index); }

private:
    GroupPane *m_pane;
};

} // namespace talvo
