#pragma once

// Children in rows like words in a paragraph, wrapping when the next one would not fit;
// each row starts at the leading edge or is centred, inside the layout's contents margins.
// The layout keeps no cache: every question measures the children again, each at most twice.

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace talvo {

struct FlowEntry
{
    qsizetype index = 0; // the child's place among the children
    QSizeF size;

    bool operator==(const FlowEntry &) const = default;
};
using FlowRow = QList<FlowEntry>;

// A child's size: its ideal size without a width, else its size at that width.
using FlowMeasure = std::function<QSizeF(qsizetype index, std::optional<qreal> width)>;

// The rows for a maximum width (infinite when none is proposed); never empty.
QList<FlowRow> breakRows(qsizetype count, const FlowMeasure &measure, qreal maxWidth, qreal spacing);
// The size the rows need, never wider than maxWidth.
QSizeF flowSize(const QList<FlowRow> &rows, qreal maxWidth, qreal spacing);
// Each child's frame inside bounds, in the children's order.
QList<QRectF> placeRows(const QList<FlowRow> &rows, const QRectF &bounds, qreal spacing, bool centred);

class CenteredFlow : public QLayout
{
    Q_OBJECT
public:
    explicit CenteredFlow(qreal spacing, bool centred, QWidget *parent = nullptr);
    ~CenteredFlow() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QSizeF measure(qsizetype index, std::optional<qreal> width) const;

    qreal m_spacing;
    bool m_centred;
    QList<QLayoutItem *> m_items;
};

} // namespace talvo
