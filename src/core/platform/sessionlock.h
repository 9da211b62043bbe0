#pragma once

// Whether the user's login session is locked, as logind says on the system bus.

#include <QCoroTask>

namespace talvo {

// False when logind cannot tell (no system bus, no logind, no session): then nothing
// shows that the screen is locked.
QCoro::Task<bool> isSessionLocked();

} // namespace talvo
