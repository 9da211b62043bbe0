#pragma once

#include "core/runner/runner.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class ApprovalKey;
class SecretStore;
class Settings;
struct Approval;

// This computer as an approving device of the runner. It registers its approval key with the
// runner and keeps the device id the runner gives, one per runner host; when the runner on
// this computer refuses a key it does not know, it proves local access through the pairing
// file the runner reads; and it signs what needs this computer's approval.
class MacDevice : public QObject
{
    Q_OBJECT
public:
    // What the last enrolment gave.
    struct State
    {
        enum class Kind {
            needsPairing, // the runner elsewhere refused the key; `text` is its message
            failed, // enrolment failed otherwise; `text` is the error's sentence
            unregistered, // not enrolled with the current runner
            registered, // enrolled; the device id is kept
        };
        Kind kind = Kind::unregistered;
        QString text;

        static State unregistered() { return {}; }
        static State registered() { return {Kind::registered, {}}; }
        static State needsPairing(QString message) { return {Kind::needsPairing, std::move(message)}; }
        static State failed(QString sentence) { return {Kind::failed, std::move(sentence)}; }
        bool operator==(const State &) const = default;
    };

    // One way of obtaining a device id from the runner: registerApprovalDevice or
    // registerThroughPairing.
    using Register = std::function<QCoro::Task<QString>(Runner runner)>;

    // The shared settings and the user's keyring.
    explicit MacDevice(QObject *parent = nullptr);
    // `given` names this computer to the runner instead of its own name.
    MacDevice(Settings &defaults, SecretStore &store, std::optional<QString> given = std::nullopt,
              QObject *parent = nullptr);
    ~MacDevice() override;

    const State &state() const { return m_state; }
    // The pairing file of the runner on this computer; none for a runner elsewhere.
    const std::optional<QUrl> &pairing() const { return m_pairing; }
    void setPairing(std::optional<QUrl> pairing);

    // A new runner knows nothing of this computer yet.
    void markUnregistered();

    // Tells the runner this computer's name and the public half of its approval key;
    // returns the device id the runner gives.
    QCoro::Task<QString> registerApprovalDevice(Runner runner);
    // The same, but when the runner refuses with 403 and it runs on this computer, proves
    // local access by writing the public key into the pairing file for a second attempt.
    QCoro::Task<QString> registerThroughPairing(Runner runner);
    // Registers with the runner through registerApprovalDevice and keeps the id it gives for
    // the runner's host; updates `state`. A 403 forgets the id kept for that host.
    QCoro::Task<QString> enrollApproval(Runner runner);
    QCoro::Task<QString> enrollApproval(Runner runner, Register registration);
    // The id kept for the runner's host, enrolling through the pairing file when there is none.
    QCoro::Task<QString> approvalDeviceID(Runner runner);
    // Revokes the registrations of the older key design kept for the runner's host. Never fails.
    QCoro::Task<> revokeOldKeys(Runner runner, QString approvingDevice);
    // Removes an app connection with this computer's approval of exactly that removal.
    QCoro::Task<> disconnect(QString connection, Runner runner);

    // Signs `text` with this computer's approval key (ECDSA P-256 over SHA-256, DER) and
    // returns the signature in standard base64.
    QCoro::Task<QString> sign(QByteArray text);
    // The approval of one statement: the signed text is `tag`, then `fields` and the moment
    // of signing, one per line. `device` is the approving device's id.
    QCoro::Task<Approval> approve(QString device, QString action, QByteArray tag, QStringList fields);
    // Answers the confirmation item with "Confirm", signed by this computer.
    QCoro::Task<InboxItem> signConfirm(QString id, QString title, Runner runner);

    // The first line of each kind of signed text (line feed included); the runner checks
    // signatures against the same lines.
    static const QByteArray &confirmTag();
    static const QByteArray &publishTag();
    static const QByteArray &revokeTag();
    static const QByteArray &connectionTag();
    static const QByteArray &pairInviteTag();
    // The signed text: the tag line, then the fields joined by line feeds, no line feed at
    // the end; UTF-8. Throws RunnerError for a field holding a line feed.
    static QByteArray signedText(const QByteArray &tag, const QStringList &fields);
    // The moment of signing as the runner reads it: "2025-03-02T09:30:00Z".
    static QString signingMoment(const QDateTime &at);
    // The setting under which the device id for `runner` is kept: "device.approval." and the
    // host of its address (every port of one host shares it).
    static QString approvalSettingKey(const Runner &runner);

Q_SIGNALS:
    void stateChanged();
    void pairingChanged();
    void keyLoadEnded(); // lets a second load wait for the first instead of making a key

protected:
    void setState(State state);

private:
    QCoro::Task<ApprovalKey> approvalKey();
    QCoro::Task<QString> name();

    Settings &m_defaults;
    SecretStore &m_store;
    std::optional<QString> m_given;
    State m_state;
    std::optional<QUrl> m_pairing;
    std::unique_ptr<ApprovalKey> m_key; // once loaded, for the life of the device
    bool m_loadingKey = false;
};

} // namespace talvo
