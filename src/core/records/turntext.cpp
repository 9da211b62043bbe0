/*
 * Cuts an utterance down to lower-case words with single spaces and compares the whole result with
 * a fixed list of cancel phrases. It also builds the message that carries a question and its
 * answer.
 */
#include "core/records/turntext.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace talvo {

namespace {

// One character that a cancel phrase may hold: an ASCII lower-case letter, the ASCII
// apostrophe or the space. Anything else, a letter with a combining mark included,
// separates words.
bool isPhraseCharacter(QStringView character)
{
    // A grapheme of several UTF-16 units, such as a letter with a combining mark, can't be one of
    // the single-unit characters below.
    if (character.size() != 1)
        return false;
    const char16_t c = character.front().unicode();
    return (c >= u'a' && c <= u'z') || c == u'\'' || c == u' ';
}

QString normalised(const QString &text)
{
    const QString lower = text.toLower();
    QString kept;
    kept.reserve(lower.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    bool inSeparator = false;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(lower).sliced(start, end - start);
        start = end;
        if (isPhraseCharacter(character)) {
            kept.append(character);
            inSeparator = false;
        } else if (!inSeparator) {
            kept.append(u' ');
            inSeparator = true;
        }
    }
    // Typed spaces are kept as they come, so runs and ends are tidied here: "  Never   mind!"
    // becomes "never mind".
    return kept.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

} // namespace

bool isCancelPhrase(const QString &text)
{
    static const QStringList phrases{
        QStringLiteral("never mind"),  QStringLiteral("nevermind"), QStringLiteral("stop"),    QStringLiteral("cancel"),
        QStringLiteral("cancel that"), QStringLiteral("forget it"), QStringLiteral("no wait"), QStringLiteral("wait"),
        QStringLiteral("nothing"),     QStringLiteral("leave it"),
    };
    // The whole text must match, so "stop" is a cancel phrase but "stop the build" and an empty
    // text are not.
    return phrases.contains(normalised(text));
}

QString answeredQuestionText(const QString &text, const QString &asked, const QString &answered)
{
    return text + QStringLiteral("\n\n(Talvo asked: ") + asked + QStringLiteral(" The user answered: ") + answered
        + u')';
}

} // namespace talvo
