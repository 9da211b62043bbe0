#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class KeyWatch;
class TalkKeyMachine;

// The push-to-talk key: Ctrl+Alt held alone, anywhere on the X desktop, talks; Space while
// it is held goes hands-free; Escape cancels. A watcher of raw key events feeds the key's
// rules, which report to `on`. Where no key can be watched (Wayland, no X server) start()
// leaves the key unavailable and says why; the controller drives it through end() all the same.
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
    ~TalkKey() override;

    // The key as the user presses it, for texts that teach it.
    static QString keyName() { return QStringLiteral("Ctrl+Alt"); }

    void setOn(std::function<void(Event)> on) { m_on = std::move(on); }
    const std::optional<Key> &held() const;
    bool talking() const;
    bool handsFree() const;
    void setTalking(bool talking);
    void setHandsFree(bool handsFree);
    void setHeld(std::optional<Key> held);

    // Starts watching the key; a second call does nothing.
    void start();
    bool started() const { return m_started; }
    // Why the key cannot be watched; none while it is.
    const std::optional<QString> &problem() const { return m_problem; }
    KeyWatch *watch() const { return m_watch; }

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
    std::unique_ptr<TalkKeyMachine> m_machine;
    KeyWatch *m_watch;
    QTimer m_hold;
    bool m_started = false;
    std::optional<QString> m_problem;
};

} // namespace talvo
