/*
 * Builds the path and query of a runner request from pieces, each encoded for the place it goes
 * to. Adding a piece never throws: the first one that cannot be sent leaves its message in
 * `m_refusal`, and encodedPath() and encodedQuery() both throw it, so a chain of calls needs only
 * one place to handle errors.
 */
#include "core/runner/runnerpath.h"

#include "core/runner/runnererror.h"

#include <QStringTokenizer>

namespace talvo {

namespace {

void appendEscaped(QString &out, QStringView character)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char byte : character.toUtf8()) {
        // Where char is signed, a byte such as 0xC3 is negative and would index outside `hex`. As
        // unsigned it gives C and 3, so "é" (C3 A9) becomes "%C3%A9".
        const auto value = static_cast<unsigned char>(byte);
        out += QLatin1Char('%');
        out += QLatin1Char(hex[value >> 4]);
        out += QLatin1Char(hex[value & 0xF]);
    }
}

// Walks the UTF-16 text itself: Qt's UCS-4 conversions drop U+FEFF as a byte order mark,
// and a character that vanished on the way could turn "..\u{FEFF}" into "..".
template<class Keep>
QString percentEncode(QStringView text, Keep keep)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character, so that its UTF-8 bytes come out whole: D83D
        // DE00 is U+1F600 and gives "%F0%9F%98%80". A high surrogate at the end of the text has a
        // width of 1.
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                                                 : 1;
        const QStringView character = text.sliced(i, width);
        const char32_t codePoint = width == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        // An unpaired surrogate is not a character, so it is escaped whatever `keep` says.
        if (keep(codePoint) && !QChar::isSurrogate(codePoint))
            out += character;
        else
            appendEscaped(out, character);
        i += width;
    }
    return out;
}

// Whether a segment as sent names this folder or the one above: "%2E" is a full stop too.
bool isDotSegment(const QString &segment)
{
    // The alphanumeric set turns ".." into "%2E%2E", which is caught here. An id that is literally
    // "%2E" was encoded to "%252E", holds no "%2E" and passes as an ordinary name.
    QString dots = segment;
    dots.replace(QLatin1StringView("%2E"), QLatin1StringView("."), Qt::CaseInsensitive);
    return dots == QLatin1StringView(".") || dots == QLatin1StringView("..");
}

bool isAsciiAlphanumeric(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

} // namespace

QString percentEncodeAlphanumeric(QStringView text)
{
    return percentEncode(text, [](char32_t c) {
        if (c < 0x80)
            return isAsciiAlphanumeric(c);
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return true;
        default:
            return false;
        }
    });
}

QString percentEncodeSegment(QStringView text)
{
    return percentEncode(text, [](char32_t c) {
        // The range test comes first, so QChar is only built from codes that fit it. "%" is not in
        // the list, so text that is already encoded gets encoded again and arrives as it was
        // given.
        return isAsciiAlphanumeric(c) || (c < 0x80 && QLatin1StringView("!$&'()*+,-.:=@_~").contains(QChar(c)));
    });
}

RunnerPath::RunnerPath(const char *words)
    : m_path(QLatin1StringView(words))
{
}

RunnerPath &RunnerPath::words(const char *words)
{
    append(QLatin1StringView(words));
    return *this;
}

RunnerPath &RunnerPath::id(const QString &id)
{
    appendId(id, percentEncodeSegment(id));
    return *this;
}

RunnerPath &RunnerPath::alphanumericId(const QString &id)
{
    appendId(id, percentEncodeAlphanumeric(id));
    return *this;
}

RunnerPath &RunnerPath::number(qint64 value)
{
    append(QString::number(value));
    return *this;
}

RunnerPath &RunnerPath::filePath(const QString &path)
{
    // "/a//./b/" adds "a" and "b", while "a/../b" is refused.
    for (const QStringView piece : QStringTokenizer(path, QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Judged as sent, so that nothing the encoding does can make a piece climb.
        const QString segment = percentEncodeSegment(piece);
        if (segment.isEmpty() || segment == QLatin1StringView("."))
            continue;
        if (isDotSegment(segment)) {
            // Later pieces are still added after a refusal, but that path can no longer be read
            // out.
            if (!m_refusal)
                m_refusal =
                    QStringLiteral("Talvo doesn't send file paths that lead out of their folder to the runner.");
            continue;
        }
        append(segment);
    }
    return *this;
}

RunnerPath &RunnerPath::query(const char *name, qint64 value)
{
    addQuery(name, QString::number(value));
    return *this;
}

RunnerPath &RunnerPath::wordsQuery(const char *name, const char *words)
{
    addQuery(name, QLatin1StringView(words));
    return *this;
}

RunnerPath &RunnerPath::textQuery(const char *name, const QString &text)
{
    // "a&b=c" becomes "a%26b%3Dc", so it stays one value.
    addQuery(name, percentEncodeAlphanumeric(text));
    return *this;
}

QString RunnerPath::encodedPath() const
{
    throwIfRefused();
    return m_path;
}

QString RunnerPath::encodedQuery() const
{
    // Checks the path's refusal as well: a bad id also stops the query from being read.
    throwIfRefused();
    return m_query;
}

void RunnerPath::append(const QString &segment)
{
    // Adds a slash only where one is missing, so a path that starts empty stays relative.
    if (!m_path.isEmpty() && !m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
    m_path += segment;
}

void RunnerPath::appendId(const QString &id, const QString &segment)
{
    // Judged as sent: the segment, not the id, is what the runner reads as a folder.
    if (segment.isEmpty() || isDotSegment(segment)) {
        // Only the first refusal is kept, so the message names the piece that went wrong first.
        if (!m_refusal) {
            m_refusal = id.isEmpty() ? QStringLiteral("Talvo can't send an empty id to the runner.")
                                     : QStringLiteral("Talvo can't send the id \u201c%1\u201d to the runner.").arg(id);
        }
        return;
    }
    append(segment);
}

void RunnerPath::addQuery(const char *name, const QString &encodedValue)
{
    if (!m_query.isEmpty())
        m_query += QLatin1Char('&');
    // The name goes in unencoded, so it must already be fit for a query.
    m_query += QLatin1StringView(name);
    m_query += QLatin1Char('=');
    m_query += encodedValue;
}

void RunnerPath::throwIfRefused() const
{
    if (m_refusal)
        throw RunnerError(*m_refusal);
}

} // namespace talvo
