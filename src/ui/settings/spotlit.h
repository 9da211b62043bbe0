#pragma once

// A settings row that a page opened for it points at: an accent ring around it while on.
// It carries its spotlight, by which the settings page scrolls it into view.

#include "core/app/chatstate.h"

#include <QWidget>

class QScrollArea;

namespace talvo {

class Spotlit : public QWidget
{
    Q_OBJECT
public:
    Spotlit(SettingsSpotlight spotlight, QWidget *content, QWidget *parent = nullptr);

    SettingsSpotlight spotlight() const { return m_spotlight; }
    bool isOn() const { return m_on; }
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSpotlight m_spotlight;
    bool m_on = false;
};

// Scrolls `area` so that the row of `spotlight` in it stands in the middle, animated.
// Nothing happens when no such row is shown there.
void scrollToSpotlight(QScrollArea &area, SettingsSpotlight spotlight);

} // namespace talvo
