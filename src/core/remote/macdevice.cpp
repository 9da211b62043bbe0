/*
 * Enrols this computer with a runner as an approving device and signs approvals with its key. An
 * approval runs through approvalDeviceID, which uses the kept id or enrols, then approve, which
 * builds and signs the text, and last a runner call that carries the result. Enrolment loads the
 * key, registers it, keeps the id in the settings and then revokes older registrations. The tasks
 * may outlive the device, so they hold a QPointer and check it after a wait before they touch
 * members again.
 */
#include "core/remote/macdevice.h"

#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/records/api/approval.h"
#include "core/records/inbox/inboxitem.h"
#include "core/remote/approvalkey.h"
#include "core/remote/computername.h"
#include "core/remote/wireconstants.h"
#include "core/runner/runnererror.h"

#include <QCoroSignal>
#include <QFile>
#include <QPointer>

namespace talvo {

namespace {

// The keyring that keeps the approval key cannot be reached: nothing can be signed here.
class KeyringUnavailable : public RunnerError
{
public:
    // Since this is a RunnerError, enrollApproval has to catch it ahead of its RunnerError
    // handler, which would set the failed state.
    KeyringUnavailable()
        : RunnerError(QStringLiteral("This computer can't reach the keyring to sign with: approve it on your iPhone."))
    {
    }
};

bool isRefusal(const RunnerError &error) { return error.status() == 403; }

// The device went while a task waited: the task ends quietly.
void throwIfGone(const QPointer<MacDevice> &self)
{
    if (!self)
        throw Cancelled();
}

void removeFile(const QUrl &file)
{
    QFile::remove(file.toLocalFile()); // a failure leaves nothing worse than before
}

} // namespace

MacDevice::MacDevice(QObject *parent)
    : MacDevice(Settings::shared(), systemSecretStore(), std::nullopt, parent)
{
}

MacDevice::MacDevice(Settings &defaults, SecretStore &store, std::optional<QString> given, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_store(store)
    , m_given(std::move(given))
{
}

MacDevice::~MacDevice() = default;

void MacDevice::setPairing(std::optional<QUrl> pairing)
{
    if (m_pairing == pairing)
        return;
    m_pairing = std::move(pairing);
    Q_EMIT pairingChanged();
}

// Resets only the state. The id kept in the settings stays, and approvalDeviceID goes on using it.
void MacDevice::markUnregistered() { setState(State::unregistered()); }

void MacDevice::setState(State state)
{
    // An equal state ends here, so stateChanged is emitted for real changes only.
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QString MacDevice::approvalSettingKey(const Runner &runner)
{
    QString host = runner.base.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        host = runner.base.toString(QUrl::FullyEncoded);
    return QStringLiteral("device.approval.") + host;
}

QString MacDevice::signingMoment(const QDateTime &at)
{
    // Converting to UTC first is what makes the literal Z true: 10:30 at +01:00 is written as
    // 09:30:00Z.
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray MacDevice::signedText(const QByteArray &tag, const QStringList &fields)
{
    // Fields are joined by line feeds, so a field holding one would let two different
    // statements sign the same bytes.
    for (const QString &field : fields)
        if (field.contains(u'\n'))
            throw RunnerError(QStringLiteral("This can't be approved: what it names holds a line break."));
    // The tag brings its own line feed, so fields "a" and "b" give the tag line, then "a", a line
    // feed and "b".
    return tag + fields.join(u'\n').toUtf8();
}

namespace {

// Passes the length along because a string_view need not end in a null character.
QByteArray tagLine(std::string_view tag) { return QByteArray(tag.data(), qsizetype(tag.size())); }

} // namespace

const QByteArray &MacDevice::confirmTag()
{
    static const QByteArray tag = tagLine(wire::confirmTag);
    return tag;
}

const QByteArray &MacDevice::publishTag()
{
    static const QByteArray tag = tagLine(wire::publishTag);
    return tag;
}

const QByteArray &MacDevice::revokeTag()
{
    static const QByteArray tag = tagLine(wire::revokeDeviceTag);
    return tag;
}

const QByteArray &MacDevice::connectionTag()
{
    static const QByteArray tag = tagLine(wire::connectionTag);
    return tag;
}

const QByteArray &MacDevice::pairInviteTag()
{
    static const QByteArray tag = tagLine(wire::pairInviteTag);
    return tag;
}

QCoro::Task<ApprovalKey> MacDevice::approvalKey()
{
    QPointer<MacDevice> self(this);
    // Loading may wait for the keyring; a second load meanwhile must not make a second key.
    while (m_loadingKey) {
        // The condition is tested again after each wake-up, because another waiter may have
        // started a load of its own by then. That happens after a failed load, which leaves m_key
        // empty.
        co_await qCoro(this, &MacDevice::keyLoadEnded);
        if (!self)
            throw Cancelled();
    }
    if (m_key) {
        const ApprovalKey kept = *m_key; // a copy: the task would move out of the member
        co_return kept;
    }
    // There is no suspension between the test of the flag and this line, so two tasks can't both
    // start loading.
    m_loadingKey = true;
    try {
        auto loading = loadApprovalKey(m_store);
        const ApprovalKey key = co_await loading;
        if (!self)
            throw Cancelled();
        m_key = std::make_unique<ApprovalKey>(key);
    } catch (const SecretStoreError &error) {
        if (self) {
            // The flag is cleared before the signal, or a waiter woken by it would find a load
            // still running and wait again.
            m_loadingKey = false;
            Q_EMIT keyLoadEnded();
        }
        Logger::remote().log(u"error", QStringLiteral("reading the approval key failed: ") + error.sentence());
        throw KeyringUnavailable();
    } catch (...) {
        if (self) {
            m_loadingKey = false;
            Q_EMIT keyLoadEnded();
        }
        throw;
    }
    // Copied before the signal goes out, so that nothing after it touches the members, whatever
    // its receivers do.
    const ApprovalKey loaded = *m_key;
    m_loadingKey = false;
    Q_EMIT keyLoadEnded();
    co_return loaded;
}

QCoro::Task<QString> MacDevice::name()
{
    if (m_given) {
        const QString given = *m_given; // a copy: the task would move out of the member
        co_return given;
    }
    co_return co_await computerName();
}

QCoro::Task<QString> MacDevice::registerApprovalDevice(Runner runner)
{
    QPointer<MacDevice> self(this);
    auto naming = name();
    const QString device = co_await naming;
    throwIfGone(self);
    auto loading = approvalKey();
    const ApprovalKey key = co_await loading;
    // From here on only locals and the runner copy are used, so the registration can finish
    // without the device.
    auto registering = runner.registerDevice(device, QString::fromLatin1(key.publicKey().toBase64()));
    co_return co_await registering;
}

QCoro::Task<QString> MacDevice::registerThroughPairing(Runner runner)
{
    QPointer<MacDevice> self(this);
    auto loading = approvalKey();
    const ApprovalKey key = co_await loading;
    const QString publicKey = QString::fromLatin1(key.publicKey().toBase64());
    throwIfGone(self);
    auto naming = name();
    const QString device = co_await naming;
    try {
        auto registering = runner.registerDevice(device, publicKey);
        co_return co_await registering;
    } catch (const RunnerError &error) {
        // Only a 403 leads to the pairing file. The second attempt stands after the handler
        // because C++ forbids co_await inside a catch block.
        if (!isRefusal(error))
            throw;
        if (!self || !m_pairing)
            throw RunnerError(error.message(), 403);
    }

    // The runner on this computer reads the pairing file: writing it proves local access.
    const QUrl pairing = *m_pairing;
    try {
        // The file holds the public key in base64, the same text that is sent to the runner.
        writePrivateFileAtomically(publicKey.toLatin1(), pairing.toLocalFile());
    } catch (...) {
        removeFile(pairing);
        throw;
    }
    try {
        throwIfGone(self);
        auto naming2 = name();
        const QString again = co_await naming2;
        auto registering = runner.registerDevice(again, publicKey);
        const QString id = co_await registering;
        // The file stays until the runner has answered, since it must be there while the runner
        // handles the request. The handler below removes it on failure too.
        removeFile(pairing);
        co_return id;
    } catch (...) {
        removeFile(pairing);
        throw;
    }
}

QCoro::Task<QString> MacDevice::enrollApproval(Runner runner)
{
    QPointer<MacDevice> self(this);
    // A plain function that passes the inner task on, not a coroutine, so its capture is needed
    // only during the call.
    return enrollApproval(std::move(runner), [self](Runner runner) -> QCoro::Task<QString> {
        if (!self)
            throw Cancelled();
        return self->registerApprovalDevice(std::move(runner));
    });
}

QCoro::Task<QString> MacDevice::enrollApproval(Runner runner, Register registration)
{
    QPointer<MacDevice> self(this);
    const QString key = approvalSettingKey(runner);
    QString id;
    try {
        // Without the keyring nothing can be signed here, and the state stays as it was.
        auto loading = approvalKey();
        co_await loading;
        throwIfGone(self);
        // The runner is passed as a copy, since revokeOldKeys needs it after registration.
        auto registering = registration(runner);
        id = co_await registering;
    } catch (const KeyringUnavailable &) {
        throw;
    } catch (const Cancelled &) {
        // A cancelled enrolment says nothing about the runner, so the state and the kept id stay
        // untouched.
        throw;
    } catch (const RunnerError &error) {
        if (!self)
            throw;
        if (isRefusal(error)) {
            // Dropping the id makes the next approvalDeviceID enrol again instead of signing as a
            // device that was refused. With a pairing file that enrolment can still succeed, hence
            // unregistered and not needsPairing.
            m_defaults.remove(key);
            setState(m_pairing ? State::unregistered() : State::needsPairing(error.message()));
            throw RunnerError(error.message(), 403);
        }
        setState(State::failed(error.sentence()));
        throw;
    } catch (const Error &error) {
        if (self)
            setState(State::failed(error.sentence()));
        throw;
    }
    // The runner has accepted the device, so the id is still returned, but without the object it
    // can't be kept in the settings.
    if (!self)
        co_return id;
    // The id and the state are set before the old keys go, so trouble with revoking doesn't undo
    // the enrolment.
    m_defaults.setValue(key, id);
    setState(State::registered());
    auto revoking = revokeOldKeys(runner, id);
    co_await revoking;
    co_return id;
}

QCoro::Task<QString> MacDevice::approvalDeviceID(Runner runner)
{
    // A kept id is returned without asking the runner, so an id the runner no longer knows shows
    // only when it is used.
    const QString kept = m_defaults.stringValue(approvalSettingKey(runner));
    if (!kept.isEmpty())
        co_return kept;
    QPointer<MacDevice> self(this);
    auto enrolling = enrollApproval(runner, [self](Runner runner) -> QCoro::Task<QString> {
        if (!self)
            throw Cancelled();
        return self->registerThroughPairing(std::move(runner));
    });
    co_return co_await enrolling;
}

QCoro::Task<> MacDevice::revokeOldKeys(Runner runner, QString approvingDevice)
{
    QPointer<MacDevice> self(this);
    // Cutting off the prefix leaves the host, so for "runner.local" the loop looks at
    // "device.runner.local" and "device.presence.runner.local".
    const QString host = approvalSettingKey(runner).mid(QStringLiteral("device.approval.").size());
    static const QStringList prefixes{QStringLiteral("device."), QStringLiteral("device.presence.")};
    for (const QString &prefix : prefixes) {
        if (!self)
            co_return;
        const QString key = prefix + host;
        const QString old = m_defaults.stringValue(key);
        if (old.isEmpty())
            continue;
        // The old setting names the device that was just enrolled. Revoking it would undo the
        // enrolment, so only the setting goes.
        if (old == approvingDevice) {
            m_defaults.remove(key);
            continue;
        }
        try {
            // The newly enrolled device approves the removal, with the old id as both the action
            // and the signed field.
            auto approving = approve(approvingDevice, old, revokeTag(), {old});
            const Approval approval = co_await approving;
            auto removing = runner.removeDevice(old, approval);
            co_await removing;
        } catch (const RunnerError &error) {
            // A 404 means the runner has no such device any more, which is as good as revoked.
            // Other errors keep the setting, so the next enrolment tries again.
            if (error.status() != 404) {
                Logger::runner().log(u"error",
                                     QStringLiteral("revoking this computer's old publishing key failed: ")
                                         + error.sentence());
                continue;
            }
        } catch (const Cancelled &) {
            co_return;
        } catch (const Error &error) {
            Logger::runner().log(
                u"error", QStringLiteral("revoking this computer's old publishing key failed: ") + error.sentence());
            continue;
        }
        if (self)
            m_defaults.remove(key);
    }
}

QCoro::Task<> MacDevice::disconnect(QString connection, Runner runner)
{
    QPointer<MacDevice> self(this);
    auto identifying = approvalDeviceID(runner);
    const QString device = co_await identifying;
    auto asking = runner.askToRemoveConnection(connection);
    const QString action = co_await asking;
    // Only the removal of exactly this connection is ever signed.
    if (action != QStringLiteral("Disconnect ") + connection + u'.')
        throw RunnerError(QStringLiteral("The runner asked this computer to approve something other than "
                                         "disconnecting %1, so nothing was signed.")
                              .arg(connection));
    throwIfGone(self);
    // The sentence checked above is itself the signed field, so the signature covers that very
    // text.
    auto approving = approve(device, action, connectionTag(), {action});
    const Approval approval = co_await approving;
    auto removing = runner.removeConnection(connection, approval);
    co_await removing;
}

QCoro::Task<QString> MacDevice::sign(QByteArray text)
{
    auto loading = approvalKey();
    const ApprovalKey key = co_await loading;
    // Works on a copy of the key and needs no member after the wait.
    co_return QString::fromLatin1(key.sign(text).toBase64());
}

QCoro::Task<Approval> MacDevice::approve(QString device, QString action, QByteArray tag, QStringList fields)
{
    const QString signedAt = signingMoment(QDateTime::currentDateTimeUtc());
    // The moment is signed as the last field and returned as the same string, so the signed text
    // can be rebuilt from the approval. Confirming "i1" titled "Send" signs the tag line, then
    // "i1", "Send" and "2025-03-02T09:30:00Z" on separate lines.
    fields.append(signedAt);
    auto signing = sign(signedText(tag, fields));
    const QString signature = co_await signing;
    co_return Approval{device, action, signedAt, signature};
}

QCoro::Task<InboxItem> MacDevice::signConfirm(QString id, QString title, Runner runner)
{
    QPointer<MacDevice> self(this);
    auto loading = approvalKey(); // without the keyring, the runner is not asked at all
    co_await loading;
    throwIfGone(self);
    // May enrol this computer first if no id is kept for the host.
    auto identifying = approvalDeviceID(runner);
    const QString device = co_await identifying;
    throwIfGone(self);
    // The id is signed beside the title, so the approval of one item doesn't fit another with the
    // same title.
    auto approving = approve(device, title, confirmTag(), {id, title});
    const Approval approval = co_await approving;
    auto answering = runner.answerInbox(id, QStringLiteral("Confirm"), approval);
    co_return co_await answering;
}

} // namespace talvo
