#pragma once

// A turn's tool steps in words: one short line per step ("Reading notes.md"), one past-tense
// summary of them all ("Read 3 files, ran a command · 1 failed"), and when the steps settle
// under that summary.

#include "core/records/api/turnstep.h"

#include <QList>
#include <QString>

#include <optional>

namespace talvo::StepWords {

// A step line: the words, and what they act on, drawn apart.
struct Line
{
    QString words;
    std::optional<QString> object;

    QString text() const { return object ? words + u' ' + *object : words; }
    bool operator==(const Line &) const = default;
};

// Steps shown while a turn still runs.
inline constexpr qsizetype recentCount = 4;

Line wording(const TurnStep &step);
// Empty for no steps.
QString summary(const QList<TurnStep> &steps);
// Whether the steps fold under their summary: the answer's words arrive, or none runs.
bool settled(const QList<TurnStep> &steps, bool words);
// The last four steps.
QList<TurnStep> recent(const QList<TurnStep> &steps);

// "read a file", "read 3 files"; none for no count.
std::optional<QString> phrase(qsizetype count, const QString &verb, const QString &one, const QString &many);
// The steps that are calls of one of `tools`.
qsizetype count(const QList<TurnStep> &steps, const QList<QString> &tools);

} // namespace talvo::StepWords
