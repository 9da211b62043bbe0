#pragma once

// Reading what a step's command printed: whether it passed, which tests failed and why,
// whether the build failed, and whether the Mac itself was in trouble. Understands
// XCTest's "Test Case" lines with compiler-style error lines, and the newer test library's
// lines that begin with a symbol and the word Test.

#include "core/mac/checkvalues.h"

#include <QHash>
#include <QRegularExpression>

namespace talvo::maccheck {

// What one attempt at a command came to.
Verdict verdict(const Attempt &attempt, const Command &command);

// The failing tests a result bundle's JSON summary names; none when it isn't that JSON.
QList<MacCheck::FailingTest> failingTests(const QByteArray &summary);

// Each test's distinct issue messages, joined by "; ".
QHash<QString, QString> issueMessages(QStringView output);

// The failing tests the console names, each once, in order.
QStringList failedTestNames(QStringView output);

// Whether the output tells of a failed build: compiler, linker or the build tool itself.
bool buildFailed(QStringView output);

// The first kind of the Mac's own trouble the text tells of, whatever its letter case.
std::optional<Trouble> trouble(const QString &text);

// The patterns that tell of one kind of trouble, matched against lower-cased text.
const QList<QRegularExpression> &troublePatterns(Trouble trouble);

// The last test that started and never ended, else the last that started.
std::optional<QString> lastStartedTest(QStringView output);

// Whether a line is a compiler error line ("file:12:3: error: ...").
bool isCompilerError(QStringView line);

} // namespace talvo::maccheck
