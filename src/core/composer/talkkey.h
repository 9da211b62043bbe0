#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

// The push-to-talk key. Watching a key anywhere on the desktop needs a global key grab,
// which this build does not have: start() leaves the key unavailable and says why. The
// controller drives it through `on` and end() all the same.
class TalkKey : public QObject
{
    Q_OBJECT
public:
    enum class Key { fn, controlOption };

    // What the key reports, in the order a talk goes through.
    struct Event
    {
        enum class Kind { press, start, handsFree, send, cancel };
        Kind kind = Kind::press;
        Key key = Key::fn; // for press and start

        static Event press(Key key) { return {Kind::press, key}; }
        static Event start(Key key) { return {Kind::start, key}; }
        static Event handsFree() { return {Kind::handsFree}; }
        static Event send() { return {Kind::send}; }
        static Event cancel() { return {Kind::cancel}; }
        bool operator==(const Event &) const = default;
    };

    explicit TalkKey(QObject *parent = nullptr);

    void setOn(std::function<void(Event)> on) { m_on = std::move(on); }
    const std::optional<Key> &held() const { return m_held; }
    bool talking() const { return m_talking; }
    bool handsFree() const { return m_handsFree; }
    void setTalking(bool talking) { m_talking = talking; }
    void setHandsFree(bool handsFree) { m_handsFree = handsFree; }
    void setHeld(std::optional<Key> held) { m_held = held; }

    // Starts watching the key; a second call does nothing.
    void start();
    bool started() const { return m_started; }
    // Why the key cannot be watched; none while it is.
    const std::optional<QString> &problem() const { return m_problem; }

    // Ends the current talk and reports `event` (send or cancel).
    void end(Event event);
    // Tells `on` of an event, as the key watcher does.
    void report(Event event);

    // No key here has another use to explain.
    void showGuide() { }

Q_SIGNALS:
    void problemChanged();

private:
    std::function<void(Event)> m_on = [](Event) {};
    std::optional<Key> m_held;
    bool m_talking = false;
    bool m_handsFree = false;
    bool m_started = false;
    std::optional<QString> m_problem;
};

} // namespace talvo
