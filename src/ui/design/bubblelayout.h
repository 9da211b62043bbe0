#pragma once

// One child, such as a message bubble, against the trailing edge and at most 80 % of the
// width it is given; 540 px wide when no width is proposed. Only the first child counts.

#include <QLayout>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace talvo {

// The child's size when it is offered at most `width`.
using BubbleMeasure = std::function<QSizeF(qreal width)>;

inline constexpr qreal bubbleDefaultWidth = 540;
inline constexpr qreal bubbleShare = 0.8;

QSizeF bubbleSize(std::optional<qreal> proposedWidth, const BubbleMeasure &measure);
QRectF bubblePlace(const QRectF &bounds, const BubbleMeasure &measure);

class BubbleLayout : public QLayout
{
    Q_OBJECT
public:
    explicit BubbleLayout(QWidget *parent = nullptr);
    ~BubbleLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QSizeF measureFirst(qreal width) const;

    QList<QLayoutItem *> m_items;
};

} // namespace talvo
