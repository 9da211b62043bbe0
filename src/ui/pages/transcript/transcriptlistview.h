#pragma once

// The rows of a transcript as a list that costs the same at 2,000 rows as at 100,000: row
// heights sit in a Fenwick tree (the row at a y and the y of a row in O(log n)); rows near
// the viewport (a screen either side) are measured by the delegate, the others estimated.
// When a measure corrects a row above the text being read, the scroll position moves with it,
// anchored on the first visible row, so the text read stays put. A width change estimates
// every row again and measures the visible ones only.
//
// Open rows that want a widget (a tool's detail) get it as a persistent editor while they are
// within a screen of the viewport, and lose it beyond.

#include "ui/design/widgetrows.h"

#include <QAbstractItemView>
#include <QPersistentModelIndex>

#include <functional>
#include <vector>

namespace talvo {

// Prefix sums of row heights with point updates.
class HeightIndex
{
public:
    void assign(std::vector<int> heights);
    void set(int row, int height);
    int height(int row) const { return m_heights[std::size_t(row)]; }
    int size() const { return int(m_heights.size()); }
    // The y at which `row` starts: the heights of the rows before it.
    qint64 top(int row) const;
    qint64 total() const { return top(size()); }
    // The row whose span holds `y` (clamped to the rows there are); -1 when there are none.
    int rowAt(qint64 y) const;

private:
    std::vector<int> m_heights;
    std::vector<qint64> m_tree; // 1-based Fenwick tree
};

class TranscriptListView
    : public QAbstractItemView
    , public ReadRows
{
    Q_OBJECT
public:
    // A row's height at a width, cheaply guessed; exact for rows of one line.
    using Estimate = std::function<int(int row, int width)>;
    // Whether a row wants its persistent editor now.
    using WantsEditor = std::function<bool(int row)>;
    // What assistive technology reads for a row.
    using RowName = std::function<QString(int row)>;

    static constexpr int rowGap = 6;

    explicit TranscriptListView(QWidget *parent = nullptr);

    void setEstimate(Estimate estimate);
    void setWantsEditor(WantsEditor wants);
    void setRowName(RowName name) { m_rowName = std::move(name); }
    QString rowText(int row) const override { return m_rowName ? m_rowName(row) : QString(); }
    // Each row is a stop: the current row has the keys.
    bool rowsTakeFocus() const override { return true; }
    void setModel(QAbstractItemModel *model) override;

    // The row may have changed its height or its editor (opened, folded, detail loaded):
    // measures it again now.
    void remeasure(const QModelIndex &index);
    // Measures the rows near the viewport now rather than on the next change.
    void relayout();

    // The rows on screen, first to last; an empty range when there are none.
    std::pair<int, int> visibleRows() const;
    int measuredRows() const { return m_measuredCount; }
    qint64 contentHeight() const { return std::max<qint64>(0, m_index.total() - rowGap); }

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

Q_SIGNALS:
    // Return or Space on the current row.
    void toggled(const QModelIndex &index);
    void copyAsked(const QModelIndex &index);
    // The rows' height, measured and guessed, changed.
    void contentHeightChanged(qint64 height);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void reset() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void rowsRemoved(const QModelIndex &parent, int start, int end);
    // Guesses every row at the width there is; keepPlace holds the first visible row still.
    void estimateAll(bool keepPlace = false);
    int estimate(int row) const;
    int measure(int row) const;
    // Measures the rows within a screen of the viewport, keeps the first visible row where
    // it was, and sets the scroll range.
    void measureAround();
    // One round: true when it moved the scroll position.
    bool measureOnce(bool atBottom);
    void placeEditors(int from, int to);
    void setRange();
    int rowWidth() const;

    Estimate m_estimate;
    WantsEditor m_wantsEditor;
    RowName m_rowName;
    HeightIndex m_index;
    std::vector<char> m_measured;
    int m_measuredCount = 0;
    std::vector<QPersistentModelIndex> m_editors;
    int m_width = -1;
    bool m_adjusting = false;
    qint64 m_toldHeight = -1;
    QMetaObject::Connection m_removed;
};

} // namespace talvo
