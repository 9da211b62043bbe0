#include "core/remote/macdevice.h"

namespace talvo {

void MacDevice::setPairing(std::optional<QUrl> pairing)
{
    if (m_pairing == pairing)
        return;
    m_pairing = std::move(pairing);
    Q_EMIT pairingChanged();
}

void MacDevice::markUnregistered()
{
    setState(State::unregistered);
}

void MacDevice::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace talvo
