#pragma once

// The bounds every report of a run's steps is held to before it goes to the runner. Cuts
// count user-perceived characters, so an emoji or a combining mark is never split.

#include "core/records/maccheck.h"

namespace talvo::maccheck {

// The first line that is not empty, without spaces and tabs at its ends, cut to `limit`
// characters; empty when there is none.
QString firstLine(const QString &text, qsizetype limit);

// The last `count` characters of text, or all of it when it has no more.
QString trailingCharacters(const QString &text, qsizetype count);

// The step held to the bounds of a report.
MacCheck::Step bounded(const MacCheck::Step &step);

// At most ten steps and fifty failures, one-line names and problem, the log's last 8,000
// characters; passes only with steps that all passed and no problem.
MacCheck::Report boundedReport(bool passed, const QList<MacCheck::Step> &steps, const QList<QString> &failures,
                               const std::optional<QString> &log, const std::optional<QString> &problem);

} // namespace talvo::maccheck
