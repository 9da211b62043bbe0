#pragma once

// A slim vertical scroll bar laid over the right edge of a scroll area whose own bars are off:
// it shows only while the content overflows and takes no width from the layout, so the page
// keeps its measure whether or not it scrolls. It follows the area's hidden bar both ways.

#include <QScrollBar>

class QAbstractScrollArea;

namespace talvo {

class OverlayScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit OverlayScrollBar(QAbstractScrollArea &area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QAbstractScrollArea &m_area;
};

} // namespace talvo
