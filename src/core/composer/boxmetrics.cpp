/*
 * Sizes a text box and places its parts in two stages. measure() chooses between one row and two
 * and sets the editor's height; arrange() turns that into rectangles and the total height. Both
 * need the same width, usage and attachments, because the choice of rows rests on the one-row text
 * width these give.
 */
#include "core/composer/boxmetrics.h"

#include <algorithm>

namespace talvo {

namespace {

// The editor's padding: 4 across and 5 down in one row, 12 across and 10 down in two rows.
constexpr int oneRowInsetX = 4;
constexpr int oneRowInsetY = 5;
constexpr int twoRowsInsetX = 12;
constexpr int twoRowsInsetY = 10;

// The menu (or its spacer), the slot and the spacing after each; the gauge and its spacing
// when shown.
constexpr int sides(bool usage, bool attachments)
{
    using M = BoxMetrics;
    // arrange() lays out the same parts, so a change here has to be matched there or the text runs
    // under the buttons.
    return (attachments ? M::button : M::spacer) + M::spacing + M::button + M::spacing
        + (usage ? M::button + M::spacing : 0);
}

} // namespace

qreal BoxMetrics::oneRowTextWidth(qreal width, bool usage, bool attachments)
{
    // At least 1, so a very narrow box never yields a zero or negative width to wrap at.
    return std::max<qreal>(width - 2 * padding - sides(usage, attachments) - 2 * oneRowInsetX, 1);
}

qreal BoxMetrics::fullTextWidth(qreal width) { return std::max<qreal>(width - 2 * padding - 2 * twoRowsInsetX, 1); }

int BoxMetrics::maximumEditorHeight(qreal maximumHeight)
{
    // Whole lines only: a part of one would show cut through its letters.
    const int room = int(maximumHeight) - 2 * padding - 2 * twoRowsInsetY - button;
    // The integer division has to come first, as it drops the part line: if lineHeight were 20, a
    // room of 110 would give 100. One line is kept even when the room is smaller or negative.
    return std::max(room / lineHeight * lineHeight, lineHeight);
}

// The inverse of maximumEditorHeight(): passing this height back there gives exactly `lines`
// lines, for one line or more.
int BoxMetrics::heightForEditorLines(int lines)
{
    return lines * lineHeight + 2 * padding + 2 * twoRowsInsetY + button;
}

BoxMetrics BoxMetrics::measure(const QString &text, qreal width, bool usage, bool attachments, qreal maximumHeight,
                               const LineCount &count)
{
    BoxMetrics metrics;
    metrics.isBlank = text.trimmed().isEmpty();
    // Judged at the narrower one-row width. Text that wraps there may fit one line at full width,
    // and still gets the two-row layout.
    metrics.isMultiline = count(text, oneRowTextWidth(width, usage, attachments), 2) > 1;
    if (metrics.isMultiline) {
        const int most = maximumEditorHeight(maximumHeight);
        const int lines = count(text, fullTextWidth(width), (most + lineHeight - 1) / lineHeight);
        metrics.editorHeight = std::min(lines * lineHeight, most);
    }
    return metrics;
}

BoxGeometry BoxGeometry::arrange(const BoxMetrics &metrics, int width, int chipsHeight, bool usage, bool attachments)
{
    using M = BoxMetrics;
    BoxGeometry geometry;
    const int left = M::padding;
    const int right = width - M::padding;
    const int top = M::padding;
    geometry.chips = chipsHeight > 0 ? QRect(left, top, right - left, chipsHeight) : QRect();
    const int rowsTop = top + chipsHeight;
    const int eh = metrics.editorHeight;

    int buttonsTop = 0;
    if (metrics.isMultiline) {
        geometry.editor = QRect(left + twoRowsInsetX, rowsTop + twoRowsInsetY, int(M::fullTextWidth(width)), eh);
        buttonsTop = rowsTop + eh + 2 * twoRowsInsetY;
        geometry.height = buttonsTop + M::button + M::padding;
    } else {
        // Bottom-aligned: the editor's box and the buttons share their lower edge.
        const int rowHeight = std::max(M::button, eh + 2 * oneRowInsetY);
        // The taller of button and padded editor sets the row. If that were 50 with a button of
        // 32, the buttons would start 18 below rowsTop.
        buttonsTop = rowsTop + rowHeight - M::button;
        const int lead = attachments ? M::button : M::spacer;
        geometry.editor = QRect(left + lead + M::spacing + oneRowInsetX, rowsTop + rowHeight - eh - oneRowInsetY,
                                int(M::oneRowTextWidth(width, usage, attachments)), eh);
        geometry.height = rowsTop + rowHeight + M::padding;
    }
    geometry.menu = QRect(left, buttonsTop, attachments ? M::button : M::spacer, M::button);
    geometry.slot = QRect(right - M::button, buttonsTop, M::button, M::button);
    // Measured from the slot's left(), since QRect::right() is one less than left plus width.
    if (usage)
        geometry.gauge = QRect(geometry.slot.left() - M::spacing - M::button, buttonsTop, M::button, M::button);
    return geometry;
}

} // namespace talvo
