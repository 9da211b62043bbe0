#include "core/remote/macdevice.h"

#include "core/records/inbox/inboxitem.h"
#include "core/runner/runnererror.h"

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

namespace {
[[noreturn]] void cannotSign()
{
    throw RunnerError(QStringLiteral("This computer can't sign approvals yet: approve it on your iPhone."));
}
} // namespace

QCoro::Task<QString> MacDevice::registerApprovalDevice(Runner)
{
    cannotSign();
    co_return QString();
}

QCoro::Task<QString> MacDevice::enrollApproval(Runner)
{
    cannotSign();
    co_return QString();
}

QCoro::Task<QString> MacDevice::approvalDeviceID(Runner)
{
    cannotSign();
    co_return QString();
}

QCoro::Task<QString> MacDevice::sign(QByteArray)
{
    cannotSign();
    co_return QString();
}

QCoro::Task<InboxItem> MacDevice::signConfirm(QString, QString, Runner)
{
    cannotSign();
    co_return InboxItem();
}

const QByteArray &MacDevice::confirmTag()
{
    static const QByteArray tag("talvo-approval/confirm/v1\n");
    return tag;
}

const QByteArray &MacDevice::publishTag()
{
    static const QByteArray tag("talvo-approval/publish/v1\n");
    return tag;
}

} // namespace talvo
