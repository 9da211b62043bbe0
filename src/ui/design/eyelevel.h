#pragma once

// A layout that sets one block a little above the middle of its space: the free height is
// split 1 : 1.6 above and below. It takes all the space it is offered; only its first item
// is placed, at the full width and its own height for that width.

#include <QLayout>
#include <QList>

namespace talvo {

class EyeLevel : public QLayout
{
    Q_OBJECT
public:
    explicit EyeLevel(QWidget *parent = nullptr);
    ~EyeLevel() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    void setGeometry(const QRect &rect) override;

private:
    // The first item's height at this width.
    int blockHeight(int width) const;

    QList<QLayoutItem *> m_items;
};

} // namespace talvo
