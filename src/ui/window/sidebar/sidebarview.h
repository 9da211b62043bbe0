#pragma once

// The sidebar, until its own issue builds it: the window's drag strip along the top and
// the card colour, at the width it is given.

#include <QWidget>

namespace talvo {

class ChatState;

class SidebarView : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarView(ChatState &state, QWidget *parent = nullptr);

    // The width it must take.
    void setSidebarWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatState &m_state;
};

} // namespace talvo
