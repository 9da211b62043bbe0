/*
 * Decides from modifier, key and button events when a talk starts, goes hands-free, is sent or is
 * cancelled. Ctrl+Alt must be held for 200 ms to start talking; letting go then sends, while
 * another key or a click cancels. Space trades the hold for hands-free, which the next press ends
 * by sending. Changes of state finish with regrab, so the grabbed keys follow them.
 */
#include "core/composer/talkkeymachine.h"

namespace talvo {

TalkKeyMachine::TalkKeyMachine(Outside outside)
    : m_outside(std::move(outside))
{
}

bool TalkKeyMachine::modifiersChanged(Modifiers modifiers)
{
    const bool controlAlt = modifiers.control && modifiers.alt && !modifiers.shift && !modifiers.super;
    if (controlAlt == m_controlAltDown)
        return false;
    m_controlAltDown = controlAlt;
    // Just changes of the exact chord get here. Letting Shift go after it interrupted makes the
    // chord exact again, which counts as a new press.
    if (controlAlt)
        press(TalkKey::Key::controlOption);
    else if (!modifiers.control || !modifiers.alt)
        release(TalkKey::Key::controlOption);
    else if (m_held == TalkKey::Key::controlOption)
        interrupt(); // Shift or Super joined: another chord, not talking
    regrab();
    return false;
}

bool TalkKeyMachine::keyDown(KeyRole role, bool repeat)
{
    bool swallowed = false;
    if (role == KeyRole::escape && m_talking) {
        end(TalkKey::Event::cancel());
        swallowed = true;
    } else if (role == KeyRole::space && m_held) {
        if (!repeat)
            goHandsFree();
        // goHandsFree has cleared m_held, so this flag alone keeps Space grabbed until its release
        // has been swallowed too.
        m_swallowSpaceUp = true;
        swallowed = true;
    } else if (role == KeyRole::space && m_swallowSpaceUp) {
        swallowed = true; // the repeats of the Space that went hands-free
    } else if (m_held) {
        interrupt();
    }
    regrab();
    return swallowed;
}

bool TalkKeyMachine::keyUp(KeyRole role)
{
    if (role == KeyRole::space && m_swallowSpaceUp) {
        m_swallowSpaceUp = false;
        regrab();
        return true;
    }
    return false;
}

bool TalkKeyMachine::buttonDown(int button)
{
    if (button >= 4 && button <= 7)
        return false;
    if (m_held)
        interrupt();
    regrab();
    return false;
}

void TalkKeyMachine::holdElapsed()
{
    // Ignores a timeout that arrives after the wait was called off.
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_held && !m_talking) {
        m_talking = true;
        m_outside.report(TalkKey::Event::start(*m_held));
    }
    regrab();
}

void TalkKeyMachine::end(TalkKey::Event event)
{
    // The state is cleared before the report, so the handler sees a finished talk and whatever it
    // sets stays set.
    m_handsFree = false;
    m_held.reset();
    m_talking = false;
    stopWaiting();
    regrab();
    m_outside.report(event);
}

void TalkKeyMachine::setTalking(bool talking)
{
    m_talking = talking;
    regrab();
}

void TalkKeyMachine::setHandsFree(bool handsFree)
{
    m_handsFree = handsFree;
    regrab();
}

void TalkKeyMachine::setHeld(std::optional<TalkKey::Key> held)
{
    m_held = held;
    regrab();
}

void TalkKeyMachine::press(TalkKey::Key key)
{
    m_outside.report(TalkKey::Event::press(key));
    if (m_handsFree) {
        end(TalkKey::Event::send());
        return;
    }
    if (m_held || m_talking)
        return;
    m_held = key;
    stopWaiting();
    m_waiting = true;
    m_outside.arm(hold);
}

void TalkKeyMachine::release(TalkKey::Key key)
{
    // Going hands-free clears m_held, so letting go of Ctrl+Alt afterwards does not send.
    if (m_held != key)
        return;
    m_held.reset();
    stopWaiting();
    if (m_talking && !m_handsFree)
        end(TalkKey::Event::send());
}

void TalkKeyMachine::goHandsFree()
{
    if (!m_held)
        return;
    stopWaiting();
    // Space may come before the 200 ms are over; start is then reported first, so handsFree always
    // follows a start.
    if (!m_talking) {
        m_talking = true;
        m_outside.report(TalkKey::Event::start(*m_held));
    }
    m_held.reset();
    m_handsFree = true;
    m_outside.report(TalkKey::Event::handsFree());
}

void TalkKeyMachine::interrupt()
{
    if (m_talking && !m_handsFree)
        end(TalkKey::Event::cancel());
    m_held.reset();
    stopWaiting();
}

void TalkKeyMachine::stopWaiting()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_outside.disarm();
}

void TalkKeyMachine::regrab()
{
    const Grabs wanted{m_talking, m_held.has_value() || m_swallowSpaceUp};
    if (wanted == m_grabs)
        return;
    m_grabs = wanted;
    m_outside.grab(wanted);
}

} // namespace talvo
