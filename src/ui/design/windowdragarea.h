#pragma once

// A clear strip whose drag moves the window, through the window system's own move. The move
// starts once the pressed pointer has travelled the drag distance, so that the button is
// still down when the window system takes over and its release ends the move: a quick
// click starts nothing.

#include <QPoint>
#include <QWidget>

#include <optional>

namespace talvo {

class WindowDragArea : public QWidget
{
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Hands the move to the window system; false when it can't take it.
    virtual bool startMove();

private:
    std::optional<QPoint> m_pressedAt; // global, while the left button is down
};

} // namespace talvo
