#pragma once

// A paired phone's row: its name, "Expires " and the date, and a painted destructive
// "Revoke" that stays dimmed while the phone's revocation is on its way.

#include <QStyledItemDelegate>

namespace talvo {

class PairedDeviceDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 52;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where "Revoke" sits in a row's rectangle.
    static QRect revokeRect(const QRect &item);

    // Whether the keys stand on the current row's Revoke rather than on the row.
    bool revokeFocused() const { return m_revokeFocused; }
    void setRevokeFocused(bool focused) { m_revokeFocused = focused; }

Q_SIGNALS:
    // "Revoke" was clicked on the row.
    void revokeClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool m_revokeFocused = false;
};

} // namespace talvo
