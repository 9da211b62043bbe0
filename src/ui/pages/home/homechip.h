#pragma once

// One chip of the home page's row of work kinds: a blue dot for new work and an orange one
// for work that needs the user, then the kind's label, on a capsule that brightens under the
// pointer. Clicking it runs the host's action.

#include "core/app/sidebarsections.h"
#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

namespace talvo {

class HomeChip : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int chipHeight = 34;
    static constexpr int inset = 16;
    static constexpr int dot = 6;

    HomeChip(const SidebarSections::Group &group, std::function<void()> action, QWidget *parent = nullptr);

    const SidebarSections::Group &group() const { return m_group; }
    // Shows another group's state in place.
    void setGroup(const SidebarSections::Group &group);
    bool isHovering() const { return m_hover.isHovering(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int dotsWidth() const;

    SidebarSections::Group m_group;
    HoverFade m_hover{this};
};

} // namespace talvo
