/*
 * Registers one global hot key and passes its presses to the handler given to setOn. The grab
 * waits for start(), which tries once; a failure leaves a sentence in problem(), is logged and is
 * told through problemChanged.
 */
#include "core/composer/stopallkey.h"

#include "core/platform/keywatch.h"
#include "core/platform/logger.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace talvo {

StopAllKey::StopAllKey(QObject *parent)
    : QObject(parent)
    , m_hotKey(new GlobalHotKey(XKB_KEY_period, GlobalHotKey::control | GlobalHotKey::alt | GlobalHotKey::super, this))
{
    connect(m_hotKey, &GlobalHotKey::pressed, this, [this] { press(); });
}

void StopAllKey::start()
{
    if (m_started)
        return;
    // Set before the attempt, so started() is true after a failure too and a second start() does
    // not try again.
    m_started = true;
    const std::optional<KeyFailure> failure = m_hotKey->start();
    if (!failure)
        return;
    switch (*failure) {
    case KeyFailure::wayland:
        m_problem = QStringLiteral(
            "The stop-all key isn't available in a Wayland session: it keeps other windows' keys from Talvo.");
        break;
    case KeyFailure::taken:
        m_problem = QStringLiteral("The stop-all key isn't available: another application uses Ctrl+Alt+Super+period.");
        break;
    case KeyFailure::noDisplay:
        m_problem = QStringLiteral("The stop-all key isn't available on this computer.");
        break;
    }
    Logger::voice().log(u"error", QStringLiteral("grabbing the stop-all key failed: ") + *m_problem);
    Q_EMIT problemChanged();
}

} // namespace talvo
