#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

// The global stop-all hot key (control-alt-super-period). Without a global key grab in
// this build, start() leaves it unregistered and says why; the menu's item still works.
// Every change of the problem is told.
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
    bool m_started = false;
    std::optional<QString> m_problem;
};

} // namespace talvo
