#pragma once

// Which iOS simulator runtime a check's iPhone step runs on: the runtimes installed here,
// newest first, and a memory of those that hung the test runner and the one that last
// worked, so that a runtime that hung is avoided afterwards.

#include "core/mac/checkvalues.h"

#include <QCoroTask>

namespace talvo::maccheck {

// The device every iPhone step runs its tests on.
inline constexpr QStringView iPhoneDevice = u"iPhone 17";

// The installed iOS runtimes that can run the iPhone device, newest first; empty when
// simctl can't tell.
QCoro::Task<QList<Runtime>> installedRuntimes();

// The runtimes of simctl's runtime and device lists that can run `device`, newest first.
QList<Runtime> runtimes(const QByteArray &runtimesJson, const QByteArray &devicesJson, QStringView device);

// Whether dotted version `version` is newer than `than`; pieces that aren't numbers count 0.
bool isNewer(QStringView version, QStringView than);

// The memory kept in the check folder, shared by every check on this computer.
QString runtimeMemoryFile();
// The memory in the file, or the empty memory when it is missing or damaged.
RuntimeMemory loadRuntimeMemory(const QString &file);
// Writes the memory atomically; a failure only loses what was learned.
void saveRuntimeMemory(const RuntimeMemory &memory, const QString &file);

// The runtime to run on: the one that last worked, else the newest that never hung, else
// the newest.
std::optional<Runtime> preferred(const RuntimeMemory &memory, const QList<Runtime> &installed);
// The runtime for a rerun: the newest older than `preferred` that never hung.
std::optional<Runtime> fallback(const RuntimeMemory &memory, const std::optional<Runtime> &preferred,
                                const QList<Runtime> &installed);
// Learns that `runtime` hung the test runner, or ran without trouble.
void record(RuntimeMemory &memory, const std::optional<Runtime> &runtime, bool hung);
// What a simulator step's outcome teaches: the preferred runtime, and the rerun's.
void learn(RuntimeMemory &memory, const StepOutcome &outcome, const std::optional<Runtime> &preferred,
           const std::optional<Runtime> &fallback);

// The command with its simulator destination naming `runtime`; unchanged when it has none.
Command onRuntime(const Command &command, const Runtime &runtime);

} // namespace talvo::maccheck
