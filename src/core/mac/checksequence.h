#pragma once

// One check from start to end: the checkout, the environment, the steps one after
// another, the clean-up and the report. Every failure ends in the report.

#include "core/mac/checkvalues.h"

#include <QCoroTask>

namespace talvo::maccheck {

// Runs `commands` (none: the plan for the check's kind) on the check's commit.
QCoro::Task<MacCheck::Report> run(MacCheck check, std::optional<QList<Command>> commands,
                                  std::optional<QByteArray> bundle);

} // namespace talvo::maccheck
