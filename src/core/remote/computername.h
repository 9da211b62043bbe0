#pragma once

#include <QCoroTask>
#include <QString>

namespace talvo {

// The name the user gave this computer (hostname1's pretty host name), else its host name,
// else "Computer". Never fails and never blocks the event loop.
QCoro::Task<QString> computerName();

} // namespace talvo
