#include "core/runner/eventframer.h"

#include "core/platform/utf8text.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerrequest.h"

#include <QChar>
#include <QString>

#include <simdjson.h>

namespace talvo {

namespace {

// Keeps a large buffer from staying allocated after one long line.
constexpr qsizetype keptLineCapacity = 64 * 1024;

[[noreturn]] void throwTooLong()
{
    throw RunnerError(QStringLiteral("The runner sent an event larger than Talvo accepts."));
}

bool isSpaceSeparator(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The ASCII spaces; other separators need decoding first.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t'; }

// Code point at the start or end of valid UTF-8, and its length in bytes.
std::pair<char32_t, qsizetype> firstCodePoint(QByteArrayView text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const qsizetype length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (qsizetype i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return {c, length};
}

std::pair<char32_t, qsizetype> lastCodePoint(QByteArrayView text)
{
    qsizetype start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return {firstCodePoint(text.sliced(start)).first, text.size() - start};
}

// Trims spaces, tabs and the other space separators from both ends of valid UTF-8.
QByteArrayView trimmed(QByteArrayView text)
{
    // Nearly every value starts and ends in ASCII: strip its spaces without decoding.
    while (!text.isEmpty() && isAsciiSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isAsciiSpace(text.back()))
        text.chop(1);
    if (text.isEmpty() || (isAscii(text.front()) && isAscii(text.back())))
        return text;
    while (!text.isEmpty()) {
        const auto [c, length] = firstCodePoint(text);
        if (!isSpaceSeparator(c))
            break;
        text = text.sliced(length);
    }
    while (!text.isEmpty()) {
        const auto [c, length] = lastCodePoint(text);
        if (!isSpaceSeparator(c))
            break;
        text.chop(length);
    }
    return text;
}

// The field's value as trimmed UTF-8; `repaired` holds the bytes when they had to be
// rewritten because they were not valid UTF-8.
QByteArrayView fieldValue(QByteArrayView raw, QByteArray &repaired)
{
    // An empty value may have no bytes behind it at all, and the validator copies from them.
    if (raw.isEmpty())
        return raw;
    if (simdjson::validate_utf8(raw.data(), std::size_t(raw.size())))
        return trimmed(raw);
    repaired = textFromUtf8(raw).toUtf8();
    return trimmed(repaired);
}

} // namespace

void EventFramer::feed(QByteArrayView bytes, QList<Event> &events)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0) {
            if (m_line.size() + bytes.size() > runnerSizeLimit)
                throwTooLong();
            m_line.append(bytes);
            return;
        }
        const QByteArrayView piece = bytes.first(end);
        bytes = bytes.sliced(end + 1);
        if (m_line.isEmpty()) {
            if (piece.size() > runnerSizeLimit)
                throwTooLong();
            takeLine(piece, events);
            continue;
        }
        if (m_line.size() + piece.size() > runnerSizeLimit)
            throwTooLong();
        m_line.append(piece);
        takeLine(m_line, events);
        if (m_line.capacity() > keptLineCapacity)
            m_line = QByteArray();
        else
            m_line.resize(0);
    }
}

void EventFramer::takeLine(QByteArrayView line, QList<Event> &events)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        if (!m_name.isEmpty())
            events.append({std::exchange(m_name, QByteArray()), std::exchange(m_data, QByteArray())});
        else
            m_data.clear();
        return;
    }
    QByteArray repaired;
    if (line.startsWith("event:")) {
        m_name = sharedName(fieldValue(line.sliced(6), repaired));
    } else if (line.startsWith("data:")) {
        const QByteArrayView value = fieldValue(line.sliced(5), repaired);
        if (m_data.size() + value.size() + 1 > runnerSizeLimit)
            throwTooLong();
        if (m_data.isEmpty()) {
            m_data = value.toByteArray(); // most events have one data line: no room to spare
        } else {
            m_data += '\n';
            m_data += value;
        }
    }
}

QByteArray EventFramer::sharedName(QByteArrayView name)
{
    for (const QByteArray &known : std::as_const(m_names)) {
        if (known == name)
            return known;
    }
    QByteArray copy = name.toByteArray();
    if (m_names.size() < keptNames)
        m_names.append(copy);
    return copy;
}

} // namespace talvo
