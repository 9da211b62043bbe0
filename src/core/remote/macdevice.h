#pragma once

#include "core/runner/runner.h"

#include <QCoroTask>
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

    // Tells the runner this computer's name and the public half of its approval key;
    // returns the device id the runner gives.
    QCoro::Task<QString> registerApprovalDevice(Runner runner);
    // Registers with the runner and keeps the id it gives for the runner's host.
    QCoro::Task<QString> enrollApproval(Runner runner);
    // The id kept for the runner's host, enrolling first when there is none.
    QCoro::Task<QString> approvalDeviceID(Runner runner);
    // Signs `text` with this computer's approval key (ECDSA P-256 over SHA-256, DER) and
    // returns the signature in standard base64.
    QCoro::Task<QString> sign(QByteArray text);
    // Answers the confirmation item with "Confirm", signed by this computer.
    QCoro::Task<InboxItem> signConfirm(QString id, QString title, Runner runner);

    // The first line of each kind of signed text; the runner checks signatures against them.
    static const QByteArray &confirmTag();
    static const QByteArray &publishTag();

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
