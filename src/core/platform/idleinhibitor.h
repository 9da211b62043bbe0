#pragma once

#include <QDBusConnection>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace talvo {

// Asks logind on `bus` for an inhibitor that keeps the computer from idling into sleep
// ("idle", "block"), on behalf of "Talvo" for the reason `why`. The inhibitor lasts while
// the returned descriptor is open. Nothing when logind is absent or refuses.
QCoro::Task<std::optional<int>> takeIdleInhibitor(QDBusConnection bus, QString why);

// Ends an inhibitor taken above by closing its descriptor.
void releaseIdleInhibitor(int descriptor);

} // namespace talvo
