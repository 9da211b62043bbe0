#pragma once

#include <QCoroTask>
#include <QDBusConnection>

namespace talvo {

// Whether a keyring (the Secret Service) answers on `bus`. Asking starts an activatable one,
// as a read of a secret would.
QCoro::Task<bool> keyringAnswers(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace talvo
