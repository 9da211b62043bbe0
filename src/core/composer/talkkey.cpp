/*
 * Joins the talk key's rules to the desktop: modifier, key and button events from the watcher go
 * into the machine, and its answers come back as reports, starts and stops of the hold timer, and
 * key grabs. The machine holds the state of the talk; the accessors and setters here pass straight
 * through to it. Watching begins with start(), but end() and the setters work without it.
 */
#include "core/composer/talkkey.h"

#include "core/composer/talkkeymachine.h"
#include "core/platform/keywatch.h"
#include "core/platform/logger.h"

namespace talvo {

TalkKey::TalkKey(QObject *parent)
    : QObject(parent)
    , m_watch(new KeyWatch(this))
{
    // Each arm answers one press, so the timer must not repeat.
    m_hold.setSingleShot(true);
    m_machine = std::make_unique<TalkKeyMachine>(TalkKeyMachine::Outside{
        [this](Event event) { report(event); },
        [this](std::chrono::milliseconds delay) { m_hold.start(delay); },
        [this] { m_hold.stop(); },
        [this](TalkKeyMachine::Grabs grabs) { m_watch->setGrabs(grabs.escape, grabs.space); },
    });
    connect(&m_hold, &QTimer::timeout, this, [this] { m_machine->holdElapsed(); });
    connect(m_watch, &KeyWatch::modifiersChanged, this, [this](bool control, bool alt, bool shift, bool super) {
        m_machine->modifiersChanged({control, alt, shift, super});
    });
    auto role = [](KeyWatch::Role role) {
        switch (role) {
        case KeyWatch::Role::space:
            return TalkKeyMachine::KeyRole::space;
        case KeyWatch::Role::escape:
            return TalkKeyMachine::KeyRole::escape;
        default:
            return TalkKeyMachine::KeyRole::other;
        }
    };
    // The machine's answer whether the event belongs to talking is dropped here; what other
    // applications miss is settled by the grabs set through m_watch.
    connect(m_watch, &KeyWatch::keyDown, this,
            [this, role](KeyWatch::Role key, bool repeat) { m_machine->keyDown(role(key), repeat); });
    connect(m_watch, &KeyWatch::keyUp, this, [this, role](KeyWatch::Role key) { m_machine->keyUp(role(key)); });
    connect(m_watch, &KeyWatch::buttonDown, this, [this](int button) { m_machine->buttonDown(button); });
}

TalkKey::~TalkKey()
{
    // The grabs go with the watcher; nobody is told of the talk it ends.
    m_on = [](Event) {};
}

const std::optional<TalkKey::Key> &TalkKey::held() const { return m_machine->held(); }
bool TalkKey::talking() const { return m_machine->talking(); }
bool TalkKey::handsFree() const { return m_machine->handsFree(); }
void TalkKey::setTalking(bool talking) { m_machine->setTalking(talking); }
void TalkKey::setHandsFree(bool handsFree) { m_machine->setHandsFree(handsFree); }
void TalkKey::setHeld(std::optional<Key> held) { m_machine->setHeld(held); }

void TalkKey::start()
{
    if (m_started)
        return;
    // Set before the attempt, so a failed start is not tried again by a later call.
    m_started = true;
    const std::optional<KeyFailure> failure = m_watch->start();
    if (!failure)
        return;
    m_problem = *failure == KeyFailure::wayland
        ? QStringLiteral("The talk key isn't available in a Wayland session: it keeps other windows' keys from Talvo.")
        : QStringLiteral("The talk key isn't available on this computer.");
    Logger::voice().log(u"error", QStringLiteral("watching the talk key failed: ") + *m_problem);
    Q_EMIT problemChanged();
}

void TalkKey::end(Event event) { m_machine->end(event); }

// Leaves the talk's state alone; end() is the call that clears it before reporting.
void TalkKey::report(Event event) { m_on(event); }

} // namespace talvo
