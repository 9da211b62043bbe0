#pragma once

// The message box's measures: how many lines its text needs, whether the editor sits in the
// button row or above it, how tall it is, and where each part goes. The box applies them on
// resize and on each change of its text; nothing here touches a widget.

#include <QRect>
#include <QString>

#include <functional>

namespace talvo {

struct BoxMetrics
{
    static constexpr int padding = 7; // round the whole box
    static constexpr int lineHeight = 22;
    static constexpr int button = 32; // every button of the box is this square
    static constexpr int spacing = 4; // between the parts of the button row
    static constexpr int spacer = 4; // in the menu's place in a box without attachments
    static constexpr int radius = 23;
    static constexpr int fallbackWidth = 480; // until the box is laid out

    enum class Arrangement {
        oneRow, // the editor between the menu and the slot
        twoRows, // the editor across the box, the buttons below
    };

    // The lines `text` takes at `width`, counting no further than `limit`.
    using LineCount = std::function<int(const QString &text, qreal width, int limit)>;

    bool isBlank = true;
    bool isMultiline = false;
    int editorHeight = lineHeight;

    Arrangement arrangement() const { return isMultiline ? Arrangement::twoRows : Arrangement::oneRow; }

    // The editor's text width in one row (beside the menu when `attachments`, else its
    // spacer, the gauge when `usage`, the slot) and across the box.
    static qreal oneRowTextWidth(qreal width, bool usage, bool attachments);
    static qreal fullTextWidth(qreal width);
    // The editor's tallest height in a box that may be `maximumHeight` tall, in whole lines:
    // never under one.
    static int maximumEditorHeight(qreal maximumHeight);
    // The height of a box, without chips, whose editor shows `lines` lines.
    static int heightForEditorLines(int lines);

    // Lines beyond what the editor can show are never counted, so a long draft costs no more
    // than a short one.
    static BoxMetrics measure(const QString &text, qreal width, bool usage, bool attachments, qreal maximumHeight,
                              const LineCount &count);

    bool operator==(const BoxMetrics &) const = default;
};

// Where the parts of a box `width` wide go, its chips row `chipsHeight` tall (0 without).
struct BoxGeometry
{
    QRect chips;
    QRect editor; // the text area itself, inside its padding
    QRect menu; // the attachment menu, or the spacer in its place
    QRect gauge; // empty without usage
    QRect slot;
    int height = 0; // of the whole box

    static BoxGeometry arrange(const BoxMetrics &metrics, int width, int chipsHeight, bool usage, bool attachments);

    bool operator==(const BoxGeometry &) const = default;
};

} // namespace talvo
