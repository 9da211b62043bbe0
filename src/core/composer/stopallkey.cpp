#include "core/composer/stopallkey.h"

namespace talvo {

StopAllKey::StopAllKey(QObject *parent)
    : QObject(parent)
{
}

void StopAllKey::start()
{
    if (m_started)
        return;
    m_started = true;
    m_problem = QStringLiteral("The stop-all key isn't available on this computer.");
    Q_EMIT problemChanged();
}

} // namespace talvo
