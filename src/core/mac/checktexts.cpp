/*
 * Turns a command, its exit status and its output into the sentences and excerpts of a report. The
 * functions keep no state and work only on what they are given. The texts for a stopped step and
 * for repeated trouble share the clause on the last test that started, and tellingLine supplies
 * the one line quoted when a command couldn't run.
 */
#include "core/mac/checktexts.h"

#include "core/mac/checkoutput.h"
#include "core/records/characters.h"

namespace talvo::maccheck {

namespace {

// The last `count` pieces between line feeds, empty ones kept, trimmed as a whole.
QString lastLines(QStringView output, qsizetype count)
{
    // Walks back one line feed at a time. For "a\nb\nc" and a count of 2, `feed` goes from 5 to 3
    // to 1, and the text from position 2 is "b\nc".
    qsizetype feed = output.size();
    for (qsizetype kept = 0; kept < count; ++kept) {
        // To lastIndexOf a start of -1 means the last character, so a feed at position 0 must end
        // the search here or it would begin again at the end.
        feed = feed > 0 ? output.lastIndexOf(u'\n', feed - 1) : -1;
        if (feed < 0)
            return output.toString().trimmed();
    }
    return output.sliced(feed + 1).toString().trimmed();
}

// Begins with a semicolon so that it can follow a clause directly, and is empty when no started
// test is found.
QString lastTestPart(QStringView output)
{
    const std::optional<QString> test = lastStartedTest(output);
    return test ? QStringLiteral("; the last test that started was ") + *test : QString();
}

} // namespace

QString stoppedNote(const Command &command, QStringView output)
{
    return QStringLiteral("Talvo stopped it after %1 minutes").arg(command.minutes()) + lastTestPart(output)
        + QStringLiteral(". What it printed last:\n") + lastLines(output, 40);
}

QString stoppedSentence(const Command &command, QStringView output)
{
    return command.name
        + QStringLiteral(" was stopped after %1 minutes without naming a failing test").arg(command.minutes())
        + lastTestPart(output) + u'.';
}

std::optional<QString> couldNotRunSentence(const Command &command, qint32 status, QStringView output)
{
    // 127 is the status a shell gives for a command it can't find, so the sentence names the tool
    // and leaves the output out.
    if (status == 127) {
        const QString tool = command.arguments.isEmpty() ? QStringLiteral("the tool") : command.arguments.first();
        return command.name + QStringLiteral(" couldn't start: ") + tool
            + QStringLiteral(" isn't installed on this computer.");
    }
    bool speaksForItself = false;
    if (command.runs(u"xcodebuild")) {
        // For xcodebuild the status alone decides: 65 gives no sentence, and another status gives
        // one whatever was printed.
        speaksForItself = status == 65;
    } else {
        for (const QStringView line : output.tokenize(u'\n', Qt::SkipEmptyParts)) {
            // Matches "a.swift:3:5: error: x" and "error: x" at the start of a line, but not a
            // summary such as "2 errors".
            if (line.contains(u": error:") || line.startsWith(u"error: ")) {
                speaksForItself = true;
                break;
            }
        }
    }
    if (speaksForItself)
        return std::nullopt;
    return command.name + QStringLiteral(" couldn't run on this computer (exit %1): ").arg(status)
        + tellingLine(output);
}

QString tellingLine(QStringView output)
{
    QStringView chosen, last;
    for (const QStringView line : output.tokenize(u'\n', Qt::SkipEmptyParts)) {
        last = line;
        // Later matches replace earlier ones, so of "error: A", "error: B" and "done" the second
        // is chosen. The match is case-sensitive.
        if (line.contains(u"error") || line.contains(u"Unable to find"))
            chosen = line;
    }
    // Without a match the last non-empty line is used; empty output gives an empty text.
    if (chosen.isNull())
        chosen = last;
    return leadingCharacters(trimSpacesAndTabs(chosen), 200);
}

QString errorExcerpt(QStringView output)
{
    QStringList errors;
    for (const QStringView line : output.tokenize(u'\n')) {
        // Counts distinct lines, since repeats aren't added, and stops reading once 40 are kept.
        if (errors.size() == 40)
            break;
        if (line.contains(u": error:") || line.startsWith(u"error:")) {
            const QString kept = line.toString();
            if (!errors.contains(kept))
                errors.append(kept);
        }
    }
    if (errors.isEmpty())
        return lastLines(output, 40);
    return errors.join(u'\n').trimmed();
}

QString troubleSentence(Trouble trouble, bool onIPhone)
{
    switch (trouble) {
    case Trouble::hung:
        return onIPhone ? QStringLiteral("the iPhone simulator's test runner hung")
                        : QStringLiteral("the test runner hung");
    case Trouble::lostConnection:
        return QStringLiteral("the test runner lost its connection to the test manager");
    case Trouble::boot:
        return QStringLiteral("the iPhone simulator failed to boot");
    case Trouble::install:
        return onIPhone ? QStringLiteral("the app couldn't be installed on the iPhone simulator")
                        : QStringLiteral("the test host couldn't be installed");
    case Trouble::daemon:
        return QStringLiteral("the test daemon never got ready");
    case Trouble::noResults:
        return onIPhone ? QStringLiteral("the iPhone app's tests ended without a result bundle or a failing test")
                        : QStringLiteral("the Mac app's tests ended without a result bundle or a failing test");
    }
    // The switch has no default, so a compiler can warn when a new trouble lacks its sentence;
    // this return only covers values outside the enum.
    return {};
}

QString repeatedTroubleSentence(const Command &command, const Command &secondCommand, Trouble trouble,
                                const Attempt &second)
{
    QString sentence = QStringLiteral("Mac check couldn't run: ") + troubleSentence(trouble, command.usesSimulator())
        + QStringLiteral(", and again after Talvo restarted the simulators and ran ") + command.name
        + QStringLiteral(" once more");
    // The runtime is named only when the second run moved to a different one; a rerun on the same
    // runtime adds nothing here.
    if (secondCommand.runtime && secondCommand.runtime != command.runtime)
        sentence += QStringLiteral(" on ") + secondCommand.runtime->label();
    sentence += u'.';
    // Being stopped comes first: a second run that timed out gets this sentence even when its
    // trouble is noResults, and its exit status isn't quoted.
    if (second.timedOut) {
        sentence += QStringLiteral(" It was stopped after %1 minutes").arg(command.minutes())
            + lastTestPart(second.output) + u'.';
    } else if (trouble == Trouble::noResults) {
        sentence += QStringLiteral(" xcodebuild exited %1: ").arg(second.status) + tellingLine(second.output);
    }
    return sentence;
}

QString relativePaths(QString text, const QString &folder)
{
    // With an empty folder the text to remove would be a bare "/", and every slash would be lost.
    if (folder.isEmpty())
        return text;
    // With the folder "/w", "/w/a.swift:3" becomes "a.swift:3".
    return text.remove(folder + u'/');
}

} // namespace talvo::maccheck
