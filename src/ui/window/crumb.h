#pragma once

// One step of the title bar's trail: its title on one line, a quiet hover fill, a click that
// goes back to the step. The crumb of the page on show is a heading that does nothing, and
// the one that gives way when the bar is short of room; the others keep their width up to
// 200 px and are cut there.

#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

#include <functional>

namespace talvo {

class Crumb : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int crumbHeight = 26;
    static constexpr int padding = 6;
    static constexpr int widest = 200;

    Crumb(const QString &title, bool here, std::function<void()> action, QWidget *parent = nullptr);

    bool isHere() const { return m_here; }
    bool isHovering() const { return m_hover.isHovering(); }
    QColor textColour() const;
    void setTitle(const QString &title);

    QAccessible::Role accessibleRole() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_here;
    HoverFade m_hover{this};
};

} // namespace talvo
