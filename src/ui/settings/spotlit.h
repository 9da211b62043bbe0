#pragma once

// A control that a settings page was opened for: a blue ring over it, inset 2 px, that pulses
// between 35 % and 100 % every 0.9 s on the shared clock while on and on screen, and holds
// still under reduce motion. The ring takes no clicks; they reach the control beneath. It
// carries its spotlight, by which the settings pane finds it to scroll it into view.

#include "core/app/chatstate.h"

#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace talvo {

class ClockSubscription;
class OnScreenWatch;

class Spotlit : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pulseMs = 900; // each way
    static constexpr qreal dimOpacity = 0.35;
    static constexpr qreal ringInset = 2;
    static constexpr qreal ringRadius = 14;
    static constexpr qreal ringWidth = 2;

    Spotlit(SettingsSpotlight spotlight, QWidget *content, QWidget *parent = nullptr);
    ~Spotlit() override;

    SettingsSpotlight spotlight() const { return m_spotlight; }
    QWidget *content() const { return m_content; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // Whether the ring follows the clock now: on, on screen and free to move.
    bool isPulsing() const;
    QWidget &ring() const;

    // The ring's opacity `elapsed` ms after it came on screen: dim first, eased in and out.
    static qreal pulseOpacity(qint64 elapsed, bool reduceMotion);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Ring;

    void follow();
    qreal opacityNow() const;

    SettingsSpotlight m_spotlight;
    QWidget *m_content;
    Ring *m_ring;
    bool m_on = false;
    qint64 m_since = 0; // clock time the ring came on screen
    qreal m_shown = 0; // 0 … 1: how far the ring has come in
    QVariantAnimation m_fade;
    std::unique_ptr<ClockSubscription> m_clock;
    std::unique_ptr<OnScreenWatch> m_onScreen;
};

} // namespace talvo
