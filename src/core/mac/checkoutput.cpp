/*
 * Decides what an attempt at a command amounts to from its exit status, its printed output and,
 * where there is one, a JSON summary. verdict() is the centre: it takes failing tests from the
 * summary, falls back to console lines, and for Xcode steps separates real failures from trouble
 * of the Mac itself. The readers it calls go through the output line by line and share one set of
 * compiled expressions. Only an exit status of 0 without a timeout passes; otherwise the result is
 * failing, troubled or not run.
 */
#include "core/mac/checkoutput.h"

#include "core/mac/checktexts.h"
#include "core/platform/utf8text.h"
#include "core/records/characters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace talvo::maccheck {

namespace {

QRegularExpression compiled(const char *pattern)
{
    QRegularExpression expression(QString::fromUtf8(pattern));
    expression.optimize();
    return expression;
}

struct Patterns
{
    QRegularExpression issue = compiled(R"(✘ Test (.+?) recorded an issue at (.+)$)");
    // In "/a/B.swift:12: error: -[T.C testX] : boom" the captures are the place "/a/B.swift:12: ",
    // the test "-[T.C testX]" and the message "boom".
    QRegularExpression compilerIssue = compiled(R"(^(.+?: )error: (-\[.+?\]) : (.+)$)");
    QRegularExpression runSummary = compiled(R"(✘ Test run with \d+ tests?\b)");
    QRegularExpression testFailed = compiled(R"(✘ Test (.+?) failed after\s)");
    QRegularExpression caseFailed = compiled(R"(Test [Cc]ase '(.+?)' failed)");
    QRegularExpression compilerError = compiled(R"(:\d+(?::\d+)?: error:)");
    QRegularExpression testStarted = compiled(R"(◇ Test (.+?) started\.)");
    QRegularExpression caseStarted = compiled(R"(Test [Cc]ase '(.+?)' started)");
    QRegularExpression testEnded = compiled(R"([✔✘➜] Test (.+?) (?:passed after|failed after|skip))");
    QRegularExpression caseEnded = compiled(R"(Test [Cc]ase '(.+?)' (?:passed|failed|skip))");
    QRegularExpression assertion =
        compiled(R"(XCTAssert|XCTFail|XCTUnwrap|Expectation failed|Issue recorded|#expect|#require|failed: \()");

    // A capital letter in the lists from here on would never match, since trouble() lowers the
    // text first.
    QList<QRegularExpression> hung{compiled("hung before establishing connection"),
                                   compiled("never began executing tests"), compiled("never finished bootstrapping")};
    QList<QRegularExpression> lostConnection{compiled("lost (?:its |the )?connection to (?:the )?test ?manager"),
                                             compiled("testmanagerd.{0,60}(?:interrupted|invalidated)")};
    QList<QRegularExpression> boot{compiled("(?:failed|unable) to boot"),
                                   compiled("simulator (?:device )?failed to (?:boot|start)")};
    QList<QRegularExpression> install{compiled("(?:failed|unable) to install"), compiled("could not be installed"),
                                      compiled("mach error -308"), compiled(R"(ipc\/mig\)? server died)")};
    QList<QRegularExpression> daemon{
        compiled("(?:testmanagerd|test daemon).{0,80}(?:not ready|never|timed out)"),
        compiled("timed out (?:while )?waiting for (?:the )?(?:testmanagerd|test daemon)")};
    QList<QRegularExpression> none;
};

const Patterns &patterns()
{
    // Compiled on the first call and shared from then on; the language runs this initialisation
    // once even if several threads arrive together.
    static const Patterns compiledOnce;
    return compiledOnce;
}

// Capture 1 of the first match in a line, or nothing. Most lines are ordinary output, so
// a line without the pattern's fixed piece is passed over before the expression runs.
std::optional<QStringView> capture(const QRegularExpression &pattern, QStringView line, QStringView piece,
                                   int number = 1)
{
    // The piece has to occur in every text the expression can match, or real matches are lost:
    // "ase '" serves both "Case '" and "case '".
    if (!piece.isEmpty() && !line.contains(piece))
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedView(number);
}

bool contains(const QRegularExpression &pattern, QStringView line, QStringView piece)
{
    return (piece.isEmpty() || line.contains(piece)) && pattern.match(line).hasMatch();
}

auto lines(QStringView output) { return output.tokenize(u'\n', Qt::SkipEmptyParts); }

// The order decides between kinds: a text that tells of both a failed boot and a failed install
// counts as boot. noResults is left out because it has no patterns; verdict() sets it itself.
constexpr Trouble troubleKinds[] = {Trouble::hung, Trouble::lostConnection, Trouble::boot, Trouble::install,
                                    Trouble::daemon};

} // namespace

const QList<QRegularExpression> &troublePatterns(Trouble trouble)
{
    const Patterns &p = patterns();
    switch (trouble) {
    case Trouble::hung:
        return p.hung;
    case Trouble::lostConnection:
        return p.lostConnection;
    case Trouble::boot:
        return p.boot;
    case Trouble::install:
        return p.install;
    case Trouble::daemon:
        return p.daemon;
    case Trouble::noResults:
        break;
    }
    return p.none;
}

std::optional<Trouble> trouble(const QString &text)
{
    const QString lowered = text.toLower();
    for (const Trouble kind : troubleKinds) {
        for (const QRegularExpression &pattern : troublePatterns(kind)) {
            if (pattern.match(lowered).hasMatch())
                return kind;
        }
    }
    return std::nullopt;
}

QList<MacCheck::FailingTest> failingTests(const QByteArray &summary)
{
    const QJsonDocument document = QJsonDocument::fromJson(escapingByteOrderMarks(summary));
    const QJsonValue failures = document.object().value(u"testFailures");
    QList<MacCheck::FailingTest> tests;
    if (!document.isObject() || !failures.isArray())
        return tests;
    for (const QJsonValue &entry : failures.toArray()) {
        // One entry of the wrong shape discards the tests read so far, so verdict() falls back to
        // the console.
        if (!entry.isObject())
            return {};
        const QJsonObject object = entry.toObject();
        QString name = object.value(u"testIdentifierString").toString();
        // Without an identifier the name is built from the parts present, such as
        // "MacTests/testOpen", or "testOpen" if there is no target.
        if (name.isEmpty()) {
            QStringList parts;
            for (const QStringView key : {u"targetName", u"testName"}) {
                if (const QString part = object.value(key).toString(); !part.isEmpty())
                    parts.append(part);
            }
            name = parts.join(u'/');
        }
        if (name.isEmpty())
            continue;
        const QString message = object.value(u"failureText").toString().trimmed();
        const auto held = std::find_if(tests.begin(), tests.end(),
                                       [&](const MacCheck::FailingTest &test) { return test.test == name; });
        // A test that fails more than once keeps one entry: "A" then "B" gives "A; B", and a
        // further "A" adds nothing as it is already contained.
        if (held == tests.end()) {
            tests.append({name, message});
        } else if (!message.isEmpty() && !held->message.contains(message)) {
            held->message += (held->message.isEmpty() ? QString() : QStringLiteral("; ")) + message;
        }
    }
    return tests;
}

QHash<QString, QString> issueMessages(QStringView output)
{
    const Patterns &p = patterns();
    // Lists keep the messages of a test in printed order and free of repeats. The order of the
    // tests themselves is lost in the hash, so verdict() takes it from failedTestNames().
    QHash<QString, QStringList> messages;
    for (const QStringView line : lines(output)) {
        std::optional<std::pair<QString, QString>> issue; // the test and its message
        if (line.contains(u"✘") && line.contains(u" recorded an issue at ")) {
            if (const QRegularExpressionMatch match = p.issue.match(line); match.hasMatch())
                issue.emplace(trimSpacesAndTabs(match.capturedView(1)), trimSpacesAndTabs(match.capturedView(2)));
        }
        if (!issue && line.contains(u"error: -[")) {
            if (const QRegularExpressionMatch match = p.compilerIssue.match(line); match.hasMatch()) {
                // Capture 1 already ends in a colon and a space, so place and text join to
                // "/a/B.swift:12: boom".
                issue.emplace(trimSpacesAndTabs(match.capturedView(2)),
                              trimSpacesAndTabs(match.capturedView(1).toString() + match.capturedView(3).toString()));
            }
        }
        if (!issue)
            continue;
        const auto &[test, message] = *issue;
        QStringList &held = messages[test];
        if (!held.contains(message))
            held.append(message);
    }
    QHash<QString, QString> joined;
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        joined.insert(it.key(), it.value().join(QStringLiteral("; ")));
    return joined;
}

QStringList failedTestNames(QStringView output)
{
    const Patterns &p = patterns();
    QStringList names;
    QSet<QString> seen;
    for (const QStringView line : lines(output)) {
        // The run's closing line, such as "✘ Test run with 12 tests failed after 3 seconds", would
        // otherwise add a test called "run with 12 tests".
        if (contains(p.runSummary, line, u"✘ Test run with "))
            continue;
        std::optional<QStringView> name = capture(p.testFailed, line, u" failed after");
        if (!name)
            name = capture(p.caseFailed, line, u"ase '");
        if (!name)
            continue;
        const QString trimmed = trimSpacesAndTabs(*name);
        if (!trimmed.isEmpty() && !seen.contains(trimmed)) {
            seen.insert(trimmed);
            names.append(trimmed);
        }
    }
    return names;
}

bool isCompilerError(QStringView line) { return contains(patterns().compilerError, line, u": error:"); }

bool buildFailed(QStringView output)
{
    if (output.contains(u"BUILD FAILED **") || output.contains(u"linker command failed"))
        return true;
    for (const QStringView line : lines(output)) {
        if (isCompilerError(line))
            return true;
    }
    return false;
}

std::optional<QString> lastStartedTest(QStringView output)
{
    const Patterns &p = patterns();
    // The names are held as views into `output` while the lines are read; only the returned name
    // becomes a string of its own.
    QList<QStringView> started;
    QSet<QStringView> ended;
    for (const QStringView line : lines(output)) {
        std::optional<QStringView> name = capture(p.testStarted, line, u" started.");
        if (!name)
            name = capture(p.caseStarted, line, u"' started");
        if (name) {
            started.append(*name);
            continue;
        }
        std::optional<QStringView> done = capture(p.testEnded, line, u" Test ");
        if (!done)
            done = capture(p.caseEnded, line, u"ase '");
        if (done)
            ended.insert(*done);
    }
    // Goes from the latest start backwards: with A, B and C started and A and C ended, B is the
    // answer. If all three ended, the fallback below gives C.
    for (auto it = started.crbegin(); it != started.crend(); ++it) {
        if (!ended.contains(*it))
            return it->toString();
    }
    if (started.isEmpty())
        return std::nullopt;
    return started.last().toString();
}

Verdict verdict(const Attempt &attempt, const Command &command)
{
    // An exit status of 0 isn't enough: an attempt that timed out goes on to be judged below.
    if (attempt.status == 0 && !attempt.timedOut)
        return Verdict::passing();

    QList<MacCheck::FailingTest> tests;
    if (attempt.summary)
        tests = failingTests(*attempt.summary);
    // The console is read if the summary is absent, unreadable or names no test. Both readers take
    // a test's name as the console prints it, so messages can be looked up by name; a test without
    // one gets an empty message.
    if (tests.isEmpty()) {
        const QHash<QString, QString> messages = issueMessages(attempt.output);
        for (const QString &name : failedTestNames(attempt.output))
            tests.append({name, messages.value(name)});
    }

    // Output that buildFailed() recognises isn't searched for trouble, and steps other than
    // xcodebuild are never put down to the Mac.
    if (command.runs(u"xcodebuild") && !buildFailed(attempt.output)) {
        // An assertion's message may well mention an install or a boot; only a failure
        // that is no assertion and names no parameterised case is the Mac's own.
        QList<Trouble> troubles;
        QList<MacCheck::FailingTest> kept;
        for (const MacCheck::FailingTest &test : std::as_const(tests)) {
            std::optional<Trouble> found;
            if (!test.test.endsWith(u')') && !patterns().assertion.match(test.message).hasMatch())
                found = trouble(test.message);
            if (found)
                troubles.append(*found);
            else
                kept.append(test);
        }
        tests = kept;
        // One real failure settles it: the failures put down to the Mac are dropped and only the
        // rest reported. With none left, trouble from the tests' messages counts before trouble
        // found in the output, and that before the summary's.
        if (tests.isEmpty()) {
            std::optional<Trouble> found;
            if (!troubles.isEmpty())
                found = troubles.first();
            if (!found)
                found = trouble(attempt.output);
            if (!found && attempt.summary)
                found = trouble(QString::fromUtf8(*attempt.summary));
            if (found)
                return Verdict::troubled(*found);
            // Reached with no failing test and no known trouble; an attempt that isn't `bundled`
            // then counts as noResults.
            if (!attempt.bundled)
                return Verdict::troubled(Trouble::noResults);
        }
    }

    if (!attempt.timedOut) {
        if (!tests.isEmpty())
            return Verdict::failing(tests, std::nullopt);
        if (std::optional<QString> sentence = couldNotRunSentence(command, attempt.status, attempt.output))
            return Verdict::notRun(*sentence, std::nullopt);
        return Verdict::failing({}, errorExcerpt(attempt.output));
    }
    const QString note = stoppedNote(command, attempt.output);
    // A stopped command that had already shown failing tests still counts as failing; without them
    // there is no failure to report, so the step counts as not run.
    if (tests.isEmpty())
        return Verdict::notRun(stoppedSentence(command, attempt.output), note);
    return Verdict::failing(tests, note);
}

} // namespace talvo::maccheck
