#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class GlobalHotKey;

// The global stop-all hot key, Ctrl+Alt+Super+period, grabbed on the X desktop whatever
// application is in front. Where it cannot be had (Wayland, no X server, another
// application holds it) start() says why; the menu's item still works. Every change of the
// problem is told.
class StopAllKey : public QObject
{
    Q_OBJECT
public:
    explicit StopAllKey(QObject *parent = nullptr);

    void setOn(std::function<void()> on) { m_on = std::move(on); }
    void start();
    bool started() const { return m_started; }
    const std::optional<QString> &problem() const { return m_problem; }
    // Tells `on` of a press, as the key grab does.
    void press() { m_on(); }

Q_SIGNALS:
    void problemChanged();

private:
    std::function<void()> m_on = [] {};
    GlobalHotKey *m_hotKey;
    bool m_started = false;
    std::optional<QString> m_problem;
};

} // namespace talvo
