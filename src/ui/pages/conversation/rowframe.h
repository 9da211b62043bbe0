#pragma once

// A row's widget in the thread's column: at most the column's width, centred, with room
// above and below it. The list sizes the row by `rowHeight`; the frame tells its owner
// whenever the content may want another height (a child shown, text or font changed), so
// that the row never keeps a height its content has outgrown.

#include "ui/design/widgetrows.h"

#include <functional>

namespace talvo {

class RowFrame : public WidgetRow
{
    Q_OBJECT
public:
    using Resized = std::function<void()>;

    RowFrame(QWidget *content, int above, int below, QWidget *parent);

    QWidget *content() const override { return m_content; }
    // The content's width in a row `width` wide.
    static int contentWidth(int width);
    // The row's height at `width`, by the content's rules.
    int rowHeight(int width) const;
    void setRoom(int above, int below);
    // Called after the content's layout asked to be done again.
    void onResized(Resized resized) { m_resized = std::move(resized); }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_content;
    int m_above;
    int m_below;
    Resized m_resized;
};

} // namespace talvo
