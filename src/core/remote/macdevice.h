#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace talvo {

// This computer as an approving device of the runner: whether the runner knows it, and
// where the local runner's pairing entry is.
class MacDevice : public QObject
{
    Q_OBJECT
public:
    enum class State { unregistered, registered };

    using QObject::QObject;

    State state() const { return m_state; }
    const std::optional<QUrl> &pairing() const { return m_pairing; }
    void setPairing(std::optional<QUrl> pairing);

    // A new runner knows nothing of this computer yet.
    void markUnregistered();

Q_SIGNALS:
    void stateChanged();
    void pairingChanged();

protected:
    void setState(State state);

private:
    State m_state = State::unregistered;
    std::optional<QUrl> m_pairing;
};

} // namespace talvo
