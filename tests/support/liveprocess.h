#pragma once

#include <QtGlobal>

namespace talvo::test {

// Whether `pid` is a live process (neither gone nor a zombie).
bool isRunning(qint64 pid);

} // namespace talvo::test
