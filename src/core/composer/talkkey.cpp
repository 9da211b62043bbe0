#include "core/composer/talkkey.h"

namespace talvo {

TalkKey::TalkKey(QObject *parent)
    : QObject(parent)
{
}

void TalkKey::start()
{
    if (m_started)
        return;
    m_started = true;
    m_problem = QStringLiteral("The talk key isn't available on this computer.");
    Q_EMIT problemChanged();
}

void TalkKey::end(Event event)
{
    m_held.reset();
    m_talking = false;
    m_handsFree = false;
    report(event);
}

void TalkKey::report(Event event) { m_on(event); }

} // namespace talvo
