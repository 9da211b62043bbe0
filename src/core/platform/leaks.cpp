#include "core/platform/leaks.h"

#include "core/platform/utf8text.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace talvo {

namespace {

// The candidate scanners below are hand-written forms of these leftmost, greedy patterns:
//   percent run        (?:%[0-9A-Fa-f]{2})+
//   percent token      [^\s"'<>]*%[0-9A-Fa-f]{2}[^\s"'<>]*
//   base64-looking     [A-Za-z0-9+/_-]{16,}={0,2}
//   hexadecimal run    [0-9A-Fa-f]{16,}
//   byte escapes       (?:\\x[0-9A-Fa-f]{2}){8,}|(?:0x[0-9A-Fa-f]{2}[\s,]*){8,}
// They run on every logged line, so they avoid a regular-expression engine.

constexpr int minimumCandidate = 16;
constexpr int minimumEscapes = 8;
constexpr int minimumDecodedBytes = 8;

QString urlEncoded() { return QStringLiteral("URL-encoded"); }

QString base64How() { return QStringLiteral("base64"); }

QString hexHow() { return QStringLiteral("hex"); }

QString jsonHow() { return QStringLiteral("JSON-escaped"); }

struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString digits; // the byte digits of an escape run
};

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return u - u'a' + 10;
}

bool isBase64Char(QChar c) { return isAsciiAlnum(c) || c == u'+' || c == u'/' || c == u'_' || c == u'-'; }

bool isTokenLineChar(QChar c) { return isBase64Char(c) || c == u'='; }

bool isTokenSeparator(QChar c) { return c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>'; }

enum class JsonEscape { minimal, slashes, ascii, asciiSlashes };

// The value as it stands inside a JSON string, in the ways JSON writers differ: "/" left
// or escaped, characters past ASCII left or written as \u escapes.
QString jsonEscaped(const QString &value, JsonEscape how)
{
    static constexpr char digits[] = "0123456789abcdef";
    const bool slashes = how == JsonEscape::slashes || how == JsonEscape::asciiSlashes;
    const bool ascii = how == JsonEscape::ascii || how == JsonEscape::asciiSlashes;
    QString out;
    out.reserve(value.size() + 8);
    const auto unicodeEscape = [&out](char16_t u) {
        out += QStringLiteral("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(digits[(u >> shift) & 0xf]);
    };
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'/':
            out += slashes ? QStringLiteral("\\/") : QStringLiteral("/");
            break;
        default:
            if (u < 0x20 || (ascii && u > 0x7e))
                unicodeEscape(u);
            else
                out += c;
        }
    }
    return out;
}

// The text with its JSON string escapes read, or nothing when it holds none.
std::optional<QString> jsonUnescaped(const QString &text)
{
    if (!text.contains(u'\\'))
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    bool changed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[i + 1];
        QChar plain;
        switch (next.unicode()) {
        case u'"':
            plain = u'"';
            break;
        case u'\\':
            plain = u'\\';
            break;
        case u'/':
            plain = u'/';
            break;
        case u'n':
            plain = u'\n';
            break;
        case u'r':
            plain = u'\r';
            break;
        case u't':
            plain = u'\t';
            break;
        case u'b':
            plain = u'\b';
            break;
        case u'f':
            plain = u'\f';
            break;
        case u'u': {
            bool ok = i + 5 < text.size();
            char16_t unit = 0;
            for (qsizetype k = i + 2; ok && k < i + 6; ++k) {
                ok = isHexDigit(text[k]);
                if (ok)
                    unit = char16_t(unit * 16 + hexValue(text[k]));
            }
            if (ok) {
                out += QChar(unit);
                i += 5;
                changed = true;
                continue;
            }
            break;
        }
        default:
            break;
        }
        if (plain.isNull()) {
            out += text[i];
            continue;
        }
        out += plain;
        ++i;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return out;
}

bool isPercentEscapeAt(const QString &text, qsizetype i)
{
    return i + 2 < text.size() && text[i] == u'%' && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

bool isByteEscapeAt(const QString &text, qsizetype i, QChar marker)
{
    return i + 3 < text.size() && text[i] == marker.unicode() && text[i + 1] == u'x' && isHexDigit(text[i + 2])
        && isHexDigit(text[i + 3]);
}

// Maximal runs of a character class at least `minimum` long, each followed by up to
// `trailingEquals` "=" signs.
template<typename Pred>
QList<Span> runsOf(const QString &text, Pred inClass, qsizetype minimum, int trailingEquals)
{
    QList<Span> spans;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!inClass(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && inClass(text[end]))
            ++end;
        if (end - i >= minimum) {
            for (int k = 0; k < trailingEquals && end < n && text[end] == u'='; ++k)
                ++end;
            spans.append({i, end - i, {}});
        }
        i = end;
    }
    return spans;
}

QList<Span> base64Runs(const QString &text)
{
    return runsOf(
        text, [](QChar c) { return isBase64Char(c); }, minimumCandidate, 2);
}

QList<Span> hexRuns(const QString &text)
{
    return runsOf(
        text, [](QChar c) { return isHexDigit(c); }, minimumCandidate, 0);
}

QList<Span> percentRuns(const QString &text)
{
    QList<Span> spans;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isPercentEscapeAt(text, i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (isPercentEscapeAt(text, end))
            end += 3;
        spans.append({i, end - i, {}});
        i = end;
    }
    return spans;
}

// Whole tokens (up to white space, quotes or angle brackets) holding a percent escape.
QList<Span> percentTokens(const QString &text)
{
    QList<Span> spans;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (isTokenSeparator(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool escaped = false;
        while (end < n && !isTokenSeparator(text[end])) {
            escaped = escaped || isPercentEscapeAt(text, end);
            ++end;
        }
        if (escaped)
            spans.append({i, end - i, {}});
        i = end;
    }
    return spans;
}

// Eight or more "\xHH" in a row, else eight or more "0xHH" separated by optional white
// space and commas (the trailing separators belong to the run).
std::optional<Span> byteEscapeRunAt(const QString &text, qsizetype start)
{
    Span span{start, 0, {}};
    qsizetype i = start;
    while (isByteEscapeAt(text, i, u'\\')) {
        span.digits += text.mid(i + 2, 2);
        i += 4;
    }
    if (span.digits.size() >= 2 * minimumEscapes) {
        span.length = i - start;
        return span;
    }

    span.digits.clear();
    i = start;
    while (isByteEscapeAt(text, i, u'0')) {
        span.digits += text.mid(i + 2, 2);
        i += 4;
        while (i < text.size() && (text[i].isSpace() || text[i] == u','))
            ++i;
    }
    if (span.digits.size() >= 2 * minimumEscapes) {
        span.length = i - start;
        return span;
    }
    return std::nullopt;
}

QList<Span> byteEscapeRuns(const QString &text)
{
    QList<Span> spans;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'\\' || text[i] == u'0') {
            if (const auto span = byteEscapeRunAt(text, i)) {
                spans.append(*span);
                i += span->length;
                continue;
            }
        }
        ++i;
    }
    return spans;
}

QString replacePercentRuns(const QString &text)
{
    QString result;
    qsizetype from = 0;
    for (const Span &span : percentRuns(text)) {
        result += QStringView(text).mid(from, span.start - from);
        result += Leaks::percentDecoded(text.mid(span.start, span.length));
        from = span.start + span.length;
    }
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

QString joinHow(const QString &inner, const QString &outer)
{
    if (inner.isEmpty())
        return outer;
    if (outer.isEmpty())
        return inner;
    return inner + QStringLiteral(" in ") + outer;
}

// A line of a text split at line feeds, without the CR of a CR LF ending, which joining
// puts back.
struct Line
{
    QString text;
    bool crlf = false;
};

QList<Line> splitAtLineFeeds(const QString &text)
{
    QList<Line> lines;
    for (const QString &piece : text.split(u'\n')) {
        if (piece.endsWith(u'\r'))
            lines.append({piece.chopped(1), true});
        else
            lines.append({piece, false});
    }
    return lines;
}

QString joinedLines(const QList<Line> &lines)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += lines[i].text;
        if (lines[i].crlf)
            text += u'\r';
    }
    return text;
}

QStringList hitNames(const QList<Leaks::Hit> &hits)
{
    QStringList names;
    names.reserve(hits.size());
    for (const Leaks::Hit &hit : hits)
        names.append(hit.name);
    return names;
}

// Percent-encodes bytes ("%" and two upper-case digits), leaving the unreserved
// characters and the `kept` ones as they are unless every byte is to be encoded.
enum class Encode { reservedOnly, everyByte };

QString percentEncoded(const QByteArray &bytes, Encode which, QByteArrayView kept = {})
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const bool unreserved = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-'
            || b == '.' || b == '_' || b == '~' || kept.contains(byte);
        if (unreserved && which == Encode::reservedOnly) {
            out += QLatin1Char(byte);
        } else {
            out += u'%';
            out += QLatin1Char(digits[b >> 4]);
            out += QLatin1Char(digits[b & 0x0f]);
        }
    }
    return out;
}

bool isTrimmedAway(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space || c == u'"' || c == u'\'' || c == u',' || c == u'\\';
}

QString trimmedLine(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isTrimmedAway(line[start]))
        ++start;
    while (end > start && isTrimmedAway(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// A line of a secret that identifies it on its own: not blank, not armour such as
// "-----BEGIN PRIVATE KEY-----", and with at least eight characters that are neither
// space nor punctuation (a line like "PATH" or "} ," tells nothing).
bool isTellingLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QStringLiteral("-----")) || trimmed.endsWith(QStringLiteral("-----")))
        return false;
    const auto telling =
        std::count_if(trimmed.begin(), trimmed.end(), [](QChar c) { return !c.isSpace() && !c.isPunct(); });
    return telling >= 8;
}

bool isTokenLine(const QString &trimmed)
{
    return !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), isTokenLineChar);
}

// The trailing stretch of at least eight base64 characters, or nothing.
QString trailingBase64Stretch(const QString &trimmed)
{
    qsizetype start = trimmed.size();
    while (start > 0 && isBase64Char(trimmed[start - 1]))
        --start;
    return trimmed.size() - start >= 8 ? trimmed.mid(start) : QString();
}

// Needles that ignore case are ASCII (hexadecimal and percent forms), so folding the
// ASCII letters is enough, and it keeps every index of the text where it was.
QString asciiLowered(const QString &text)
{
    const auto upper = [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; };
    if (std::none_of(text.begin(), text.end(), upper))
        return text;
    QString lowered = text;
    for (QChar &c : lowered) {
        if (upper(c))
            c = QChar(char16_t(c.unicode() + (u'a' - u'A')));
    }
    return lowered;
}

// Searches a text, or its lowered copy (made at most once) for the needles that ignore case.
class Haystack
{
public:
    explicit Haystack(const QString &text)
        : m_text(text)
    {
    }

    const QString &forNeedle(bool anyCase)
    {
        if (!anyCase)
            return m_text;
        if (!m_lowered)
            m_lowered = asciiLowered(m_text);
        return *m_lowered;
    }

private:
    const QString &m_text;
    std::optional<QString> m_lowered;
};

// One needle prepared for a Horspool search: each step compares the text's character
// under the needle's end and skips ahead by a table keyed on that character's low byte.
// Characters that share a low byte share the smallest skip, which keeps every skip safe.
class Searcher
{
public:
    explicit Searcher(const QString &pattern)
        : m_pattern(pattern)
    {
        const qsizetype m = pattern.size();
        m_skip.fill(quint16(std::min<qsizetype>(m, 0xffff)));
        for (qsizetype i = 0; i + 1 < m; ++i)
            m_skip[pattern[i].unicode() & 0xff] = quint16(std::min<qsizetype>(m - 1 - i, 0xffff));
    }

    bool isEmpty() const { return m_pattern.isEmpty(); }
    qsizetype size() const { return m_pattern.size(); }

    qsizetype indexIn(QStringView text, qsizetype from = 0) const
    {
        const qsizetype m = m_pattern.size();
        const auto *pattern = reinterpret_cast<const char16_t *>(m_pattern.constData());
        const char16_t *data = text.utf16();
        const char16_t last = pattern[m - 1];
        for (qsizetype i = from; i + m <= text.size();) {
            const char16_t c = data[i + m - 1];
            if (c == last && std::equal(pattern, pattern + m - 1, data + i))
                return i;
            i += m_skip[c & 0xff];
        }
        return -1;
    }

private:
    QString m_pattern;
    std::array<quint16, 256> m_skip;
};

} // namespace

bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedOfLineEnds(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isLineEnd(text[start]))
        ++start;
    while (end > start && isLineEnd(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

struct Leaks::Search
{
    std::vector<Searcher> searchers; // one per needle, in needle order
};

Leaks::Leaks(const QMap<QString, QString> &secrets)
{
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        m_needles += needles(it.key(), it.value());

    QList<qsizetype> lengths;
    lengths.reserve(m_needles.size());
    for (const Needle &needle : std::as_const(m_needles))
        lengths.append(needle.text.toUtf8().size());
    QList<qsizetype> order(m_needles.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return lengths[a] > lengths[b]; });
    QList<Needle> sorted;
    sorted.reserve(m_needles.size());
    for (const qsizetype index : std::as_const(order))
        sorted.append(m_needles[index]);
    m_needles = std::move(sorted);

    auto search = std::make_shared<Search>();
    search->searchers.reserve(m_needles.size());
    for (const Needle &needle : std::as_const(m_needles))
        search->searchers.emplace_back(needle.anyCase ? asciiLowered(needle.text) : needle.text);
    m_search = std::move(search);
}

QString Leaks::label(const QStringList &names)
{
    return QStringLiteral("[vault: ") + names.join(QStringLiteral(", ")) + u']';
}

QList<Leaks::Needle> Leaks::needles(const QString &name, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    QList<Needle> result{{name, QString(), value, false}};

    qsizetype from = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && !isLineEnd(value[i]))
            continue;
        const QString line = value.mid(from, i - from);
        if (line.toUtf8().size() >= 8 && line != value && isTellingLine(line))
            result.append({name, QString(), line, false});
        from = i + 1;
    }

    if (bytes.contains('\n') && !value.contains(QStringLiteral("\r\n"))) {
        QString crlf = value;
        result.append({name, QString(), crlf.replace(u'\n', QStringLiteral("\r\n")), false});
    }

    QStringList escapes;
    for (const JsonEscape how :
         {JsonEscape::minimal, JsonEscape::slashes, JsonEscape::ascii, JsonEscape::asciiSlashes}) {
        const QString escaped = jsonEscaped(value, how);
        if (escaped != value && !escapes.contains(escaped)) {
            escapes.append(escaped);
            // \u escapes are written in either case.
            const bool anyCase = how == JsonEscape::ascii || how == JsonEscape::asciiSlashes;
            result.append({name, jsonHow(), escaped, anyCase});
        }
    }

    for (const QString &core : base64Cores(bytes)) {
        result.append({name, base64How(), core, false});
        QString urlSafe = core;
        urlSafe.replace(u'+', u'-').replace(u'/', u'_');
        if (urlSafe != core)
            result.append({name, base64How(), urlSafe, false});
    }

    result.append({name, hexHow(), QString::fromLatin1(bytes.toHex()), true});

    const QString reservedOnly = percentEncoded(bytes, Encode::reservedOnly);
    if (reservedOnly != value)
        result.append({name, urlEncoded(), reservedOnly, true});

    result.append({name, urlEncoded(), percentEncoded(bytes, Encode::everyByte), true});

    if (value.contains(u' ')) {
        QString formEncoded = percentEncoded(bytes, Encode::reservedOnly, " ");
        result.append({name, urlEncoded(), formEncoded.replace(u' ', u'+'), true});
    }

    return result;
}

QStringList Leaks::base64Cores(const QByteArray &bytes)
{
    QStringList cores;
    const qsizetype n = bytes.size();
    for (qsizetype shift = 0; shift < 3; ++shift) {
        const QByteArray encoded = (QByteArray(shift, '\0') + bytes).toBase64();
        // Only these characters depend on the value's bits alone, whatever stands around it.
        const qsizetype from = (8 * shift + 5) / 6;
        const qsizetype to = 8 * (shift + n) / 6;
        if (to - from >= 4)
            cores.append(QString::fromLatin1(encoded.mid(from, to - from)));
    }
    return cores;
}

QString Leaks::percentDecoded(const QString &run)
{
    QByteArray bytes;
    bytes.reserve(run.size() / 3);
    for (qsizetype i = 0; i + 2 < run.size(); i += 3) {
        if (run[i] != u'%' || !isHexDigit(run[i + 1]) || !isHexDigit(run[i + 2]))
            break;
        bytes.append(char(hexValue(run[i + 1]) * 16 + hexValue(run[i + 2])));
    }
    return textFromUtf8(bytes);
}

std::optional<QString> Leaks::base64Decoded(const QString &candidate)
{
    QString core = candidate.left(candidate.indexOf(u'='));
    core.replace(u'-', u'+').replace(u'_', u'/');
    if (core.size() % 4 == 1)
        return std::nullopt;
    while (core.size() % 4 != 0)
        core += u'=';
    for (const QChar c : std::as_const(core)) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(core.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return textFromUtf8(*decoded);
}

std::optional<QString> Leaks::hexDecoded(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        if (!isHexDigit(text[i]) || !isHexDigit(text[i + 1]))
            return std::nullopt;
        bytes.append(char(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
    }
    return textFromUtf8(bytes);
}

QList<Leaks::Form> Leaks::decodedForms(const QString &text, int depth)
{
    if (depth < 1)
        return {};

    QList<Form> found;
    if (text.contains(u'%')) {
        QString decoded = replacePercentRuns(text);
        if (decoded != text)
            found.append({urlEncoded(), std::move(decoded)});
    }
    for (const Span &span : base64Runs(text)) {
        if (auto decoded = base64Decoded(text.mid(span.start, span.length)))
            found.append({base64How(), std::move(*decoded)});
    }
    for (const Span &span : hexRuns(text)) {
        const QString run = text.mid(span.start, span.length);
        const QStringList tries = run.size() % 2 == 0 ? QStringList{run} : QStringList{run.mid(1), run.chopped(1)};
        for (const QString &attempt : tries) {
            if (auto decoded = hexDecoded(attempt))
                found.append({hexHow(), std::move(*decoded)});
        }
    }
    for (const Span &span : byteEscapeRuns(text)) {
        if (auto decoded = hexDecoded(span.digits))
            found.append({hexHow(), std::move(*decoded)});
    }

    QList<Form> kept;
    for (Form &form : found) {
        if (form.text.toUtf8().size() >= minimumDecodedBytes)
            kept.append(std::move(form));
    }

    QList<Form> result = kept;
    for (const Form &form : std::as_const(kept)) {
        for (const Form &inner : decodedForms(form.text, depth - 1))
            result.append({joinHow(inner.how, form.how), inner.text});
    }
    return result;
}

QList<Leaks::Hit> Leaks::find(const QString &text) const { return findIn(text, false); }

QList<Leaks::Hit> Leaks::findIn(const QString &text, bool rawIsClean) const
{
    if (m_needles.isEmpty())
        return {};

    QList<Form> forms{{QString(), text}};
    if (text.contains(u'%')) {
        QString decoded = replacePercentRuns(text);
        if (decoded != text)
            forms.append({urlEncoded(), std::move(decoded)});
    }
    if (text.contains(u'+')) {
        QString spaced = text;
        forms.append({urlEncoded(), replacePercentRuns(spaced.replace(u'+', u' '))});
    }
    if (auto unescaped = jsonUnescaped(text))
        forms.append({jsonHow(), std::move(*unescaped)});
    forms += decodedForms(text, 2);

    QList<Hit> hits;
    QStringList found;
    for (const Form &form : std::as_const(forms)) {
        if (rawIsClean && &form == &forms.front())
            continue;
        Haystack haystack(form.text);
        for (qsizetype i = 0; i < m_needles.size(); ++i) {
            const Needle &needle = m_needles[i];
            const Searcher &searcher = m_search->searchers[i];
            if (searcher.isEmpty() || found.contains(needle.name))
                continue;
            if (searcher.indexIn(haystack.forNeedle(needle.anyCase)) >= 0) {
                found.append(needle.name);
                hits.append({needle.name, joinHow(needle.how, form.how)});
            }
        }
    }
    return hits;
}

QString Leaks::redact(const QString &text) const
{
    if (m_needles.isEmpty())
        return text;

    QString result = text;
    bool replaced = false;
    std::optional<Haystack> haystack; // its lowered copy is made once per change of the text
    for (qsizetype i = 0; i < m_needles.size(); ++i) {
        const Searcher &searcher = m_search->searchers[i];
        if (searcher.isEmpty())
            continue;
        if (!haystack)
            haystack.emplace(result);
        const QString &searched = haystack->forNeedle(m_needles[i].anyCase);
        qsizetype at = searcher.indexIn(searched);
        if (at < 0)
            continue;
        const QString mask = label({m_needles[i].name});
        QString masked;
        qsizetype from = 0;
        for (; at >= 0; at = searcher.indexIn(searched, from)) {
            masked += QStringView(result).mid(from, at - from);
            masked += mask;
            from = at + searcher.size();
        }
        masked += QStringView(result).mid(from);
        haystack.reset();
        result = std::move(masked);
        replaced = true;
    }
    if (result.contains(u'\n')) {
        QString unwrapped = redactWrapped(result);
        replaced = replaced || unwrapped != result;
        result = std::move(unwrapped);
    }
    // Untouched, the text itself holds no needle: only its decoded forms are left to search.
    if (findIn(result, !replaced).isEmpty())
        return result;

    // Secrets that no needle matched as they stand: mask the encoded token that holds them.
    using Scanner = QList<Span> (*)(const QString &);
    for (const Scanner scan :
         {Scanner(percentTokens), Scanner(base64Runs), Scanner(hexRuns), Scanner(byteEscapeRuns)}) {
        QString masked;
        qsizetype from = 0;
        for (const Span &span : scan(result)) {
            const QList<Hit> hits = find(result.mid(span.start, span.length));
            if (hits.isEmpty())
                continue;
            masked += QStringView(result).mid(from, span.start - from);
            masked += label(hitNames(hits));
            from = span.start + span.length;
        }
        if (from > 0) {
            masked += QStringView(result).mid(from);
            result = std::move(masked);
        }
    }
    if (find(result).isEmpty())
        return result;

    QList<Line> lines = splitAtLineFeeds(result);
    for (Line &line : lines) {
        const QList<Hit> hits = find(line.text);
        if (!hits.isEmpty())
            line.text = label(hitNames(hits));
    }
    result = joinedLines(lines);

    const QList<Hit> left = find(result);
    return left.isEmpty() ? result : label(hitNames(left));
}

QString Leaks::redactWrapped(const QString &text) const
{
    QList<Line> lines = splitAtLineFeeds(text);
    QStringList trimmed;
    trimmed.reserve(lines.size());
    for (const Line &line : std::as_const(lines))
        trimmed.append(trimmedLine(line.text));

    qsizetype i = 0;
    while (i < lines.size()) {
        if (!isTokenLine(trimmed[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j + 1 < lines.size() && isTokenLine(trimmed[j + 1]))
            ++j;
        // A wrapped value often starts on the line that assigns it ("key: MIIB...").
        const QString head = i > 0 ? trailingBase64Stretch(trimmed[i - 1]) : QString();
        QString candidate = head;
        for (qsizetype k = i; k <= j; ++k)
            candidate += trimmed[k];
        const QList<Hit> hits = find(candidate);
        if (!hits.isEmpty()) {
            const QString mask = label(hitNames(hits));
            for (qsizetype k = head.isEmpty() ? i : i - 1; k <= j; ++k)
                lines[k].text = mask;
        }
        i = j + 1;
    }
    return joinedLines(lines);
}

} // namespace talvo
