#pragma once

// The sentences and excerpts a check's report gives for a step that did not pass: why it
// didn't start, didn't run or was stopped, the Mac's own trouble, and what it printed.

#include "core/mac/checkvalues.h"

namespace talvo::maccheck {

// The note of a step stopped at its deadline: for how long, the last test that started,
// and the last 40 lines it printed.
QString stoppedNote(const Command &command, QStringView output);

// The problem of a step stopped at its deadline before it named a failing test.
QString stoppedSentence(const Command &command, QStringView output);

// Why a command that failed in time, naming no failing test, couldn't run; nothing when
// its output speaks for itself.
std::optional<QString> couldNotRunSentence(const Command &command, qint32 status, QStringView output);

// The line of an output most likely to say what went wrong, at most 200 characters.
QString tellingLine(QStringView output);

// The error lines of an output, each once, else its last 40 lines.
QString errorExcerpt(QStringView output);

// What the Mac's own trouble was, in the words for where the step ran.
QString troubleSentence(Trouble trouble, bool onIPhone);

// The problem of a step whose Mac trouble came back on its second run, as `second` on
// `secondCommand` after the step's own `command`.
QString repeatedTroubleSentence(const Command &command, const Command &secondCommand, Trouble trouble,
                                const Attempt &second);

// The text with every "<folder>/" removed, so paths read relative to the folder.
QString relativePaths(QString text, const QString &folder);

} // namespace talvo::maccheck
