#pragma once

// A clear strip whose drag moves the window, through the window system's own move.

#include <QWidget>

namespace talvo {

class WindowDragArea : public QWidget
{
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace talvo
