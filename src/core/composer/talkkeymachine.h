#pragma once

#include "core/composer/talkkey.h"

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

// The rules of the talk key, apart from any keyboard: what the watcher saw goes in, reports
// and the keys to grab come out. Ctrl+Alt held alone talks (fn never reaches the X server);
// Space while it is held goes hands-free; Escape cancels. The hold timer is the owner's.
class TalkKeyMachine
{
public:
    static constexpr std::chrono::milliseconds hold{200};

    struct Modifiers
    {
        bool control = false;
        bool alt = false;
        bool shift = false;
        bool super = false;
        bool operator==(const Modifiers &) const = default;
    };
    // What a key is to talking; nothing else of a key is kept.
    enum class KeyRole { space, escape, other };
    // The keys taken from every other application while they belong to talking.
    struct Grabs
    {
        bool escape = false;
        bool space = false;
        bool operator==(const Grabs &) const = default;
    };
    struct Outside
    {
        std::function<void(TalkKey::Event)> report = [](TalkKey::Event) {};
        std::function<void(std::chrono::milliseconds)> arm = [](std::chrono::milliseconds) {}; // the hold timer
        std::function<void()> disarm = [] {};
        std::function<void(Grabs)> grab = [](Grabs) {};
    };

    explicit TalkKeyMachine(Outside outside);

    // Each input answers whether the event belongs to talking: those are the grabbed keys.
    bool modifiersChanged(Modifiers modifiers);
    bool keyDown(KeyRole role, bool repeat);
    bool keyUp(KeyRole role);
    // Buttons 4 to 7 are a wheel's turns, not clicks.
    bool buttonDown(int button);
    // The hold timer fired.
    void holdElapsed();
    // Ends the talk from outside or inside and reports `event` (send or cancel).
    void end(TalkKey::Event event);

    const std::optional<TalkKey::Key> &held() const { return m_held; }
    bool talking() const { return m_talking; }
    bool handsFree() const { return m_handsFree; }
    // The controller's own hands-free listening after a reply.
    void setTalking(bool talking);
    void setHandsFree(bool handsFree);
    void setHeld(std::optional<TalkKey::Key> held);

private:
    void press(TalkKey::Key key);
    void release(TalkKey::Key key);
    void goHandsFree();
    void interrupt();
    void stopWaiting();
    void regrab();

    Outside m_outside;
    std::optional<TalkKey::Key> m_held;
    bool m_talking = false;
    bool m_handsFree = false;
    bool m_controlAltDown = false;
    bool m_swallowSpaceUp = false;
    bool m_waiting = false;
    Grabs m_grabs;
};

} // namespace talvo
