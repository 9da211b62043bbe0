#include "core/runner/runnerpath.h"

#include "core/runner/runnererror.h"

#include <QStringTokenizer>

namespace talvo {

namespace {

void appendEscaped(QString &out, char32_t codePoint)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        out += QLatin1Char('%');
        out += QLatin1Char(hex[value >> 4]);
        out += QLatin1Char(hex[value & 0xF]);
    }
}

template<class Keep>
QString percentEncode(QStringView text, Keep keep)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        if (keep(codePoint))
            out += QString::fromUcs4(&codePoint, 1);
        else
            appendEscaped(out, codePoint);
    }
    return out;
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
    if (acceptsId(id))
        append(percentEncodeSegment(id));
    return *this;
}

RunnerPath &RunnerPath::alphanumericId(const QString &id)
{
    if (acceptsId(id))
        append(percentEncodeAlphanumeric(id));
    return *this;
}

RunnerPath &RunnerPath::number(qint64 value)
{
    append(QString::number(value));
    return *this;
}

RunnerPath &RunnerPath::filePath(const QString &path)
{
    for (const QStringView piece : QStringTokenizer(path, QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1StringView("."))
            continue;
        if (piece == QLatin1StringView("..")) {
            if (!m_refusal)
                m_refusal = QStringLiteral("Talvo doesn't send file paths that lead out of their folder to the runner.");
            continue;
        }
        append(percentEncodeSegment(piece));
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
    throwIfRefused();
    return m_query;
}

void RunnerPath::append(const QString &segment)
{
    if (!m_path.isEmpty() && !m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
    m_path += segment;
}

bool RunnerPath::acceptsId(const QString &id)
{
    if (id.isEmpty() || id == QLatin1StringView(".") || id == QLatin1StringView("..")) {
        if (!m_refusal) {
            m_refusal = id.isEmpty() ? QStringLiteral("Talvo can't send an empty id to the runner.")
                                     : QStringLiteral("Talvo can't send the id \u201c%1\u201d to the runner.").arg(id);
        }
        return false;
    }
    return true;
}

void RunnerPath::addQuery(const char *name, const QString &encodedValue)
{
    if (!m_query.isEmpty())
        m_query += QLatin1Char('&');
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
