#pragma once

// The setup of a login item that touches nothing of the computer's: its units, token and
// configuration in a folder of the test's, a runner address that nothing listens on, sleeps
// that end at once, an empty keyring and no runner process. It asks systemctl what the PATH
// gives (the fake one, in the tests that use it).

#include "core/app/runnerloginitem.h"

namespace talvo {
class Settings;
}

namespace talvo::test {

// Under `folder`: units/, Runner/ and config.json.
RunnerLoginItem::Setup inertLoginItemSetup(const QString &folder, Settings &settings);

// A loopback port that nothing listens on.
quint16 closedLoopbackPort();

} // namespace talvo::test
