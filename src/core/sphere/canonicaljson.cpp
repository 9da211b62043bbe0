#include "core/sphere/canonicaljson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace talvo {

namespace {

void appendUtf8(QByteArray &out, char32_t scalar)
{
    if (scalar < 0x80) {
        out += char(scalar);
    } else if (scalar < 0x800) {
        out += char(0xC0 | (scalar >> 6));
        out += char(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += char(0xE0 | (scalar >> 12));
        out += char(0x80 | ((scalar >> 6) & 0x3F));
        out += char(0x80 | (scalar & 0x3F));
    } else {
        out += char(0xF0 | (scalar >> 18));
        out += char(0x80 | ((scalar >> 12) & 0x3F));
        out += char(0x80 | ((scalar >> 6) & 0x3F));
        out += char(0x80 | (scalar & 0x3F));
    }
}

// Text as it is written: a lone surrogate has no UTF-8 form and becomes U+FFFD, the form in
// which a reader of the output sees it.
QString written(const QString &text)
{
    QString out = text;
    const qsizetype size = out.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = out.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(out.at(i + 1).unicode()))
            ++i;
        else if (QChar::isSurrogate(unit))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// `text` holds no lone surrogate.
void appendQuoted(QByteArray &out, QStringView text)
{
    out += '"';
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = units[i];
        if (QChar::isHighSurrogate(scalar)) {
            scalar = QChar::surrogateToUcs4(char16_t(scalar), units[i + 1]);
            ++i;
        }
        switch (scalar) {
        case 0x08:
            out += "\\b";
            continue;
        case 0x09:
            out += "\\t";
            continue;
        case 0x0A:
            out += "\\n";
            continue;
        case 0x0C:
            out += "\\f";
            continue;
        case 0x0D:
            out += "\\r";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        default:
            break;
        }
        if (scalar < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[scalar >> 4];
            out += "0123456789abcdef"[scalar & 0xF];
            continue;
        }
        // U+FEFF too stands as itself: the server computes these bytes, and escaping it would
        // sign a text it never writes. Read such text with parseJson(), which keeps it.
        appendUtf8(out, scalar);
    }
    out += '"';
}

qint64 clampedInteger(double number)
{
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(number))
        return 0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(number));
}

void append(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double:
        // Integers from JSON text or from qint64 are kept exactly; only true doubles convert.
        out += QByteArray::number(value.toVariant().typeId() == QMetaType::LongLong ? value.toInteger()
                                                                                    : clampedInteger(value.toDouble()));
        return;
    case QJsonValue::String:
        appendQuoted(out, written(value.toString()));
        return;
    case QJsonValue::Array: {
        out += '[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            append(out, array.at(i));
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        // Keys are ordered as a verifier reading the output orders them: by the UTF-16 units of
        // the keys as written. Two keys that are written alike (lone surrogates that both
        // became U+FFFD) would make a text no reader takes back as it is: the member whose
        // key comes first as given stands for both.
        const QJsonObject object = value.toObject();
        std::vector<std::pair<QString, QString>> keys; // as written, as given
        keys.reserve(std::size_t(object.size()));
        for (auto member = object.begin(); member != object.end(); ++member)
            keys.emplace_back(written(member.key()), member.key());
        std::sort(keys.begin(), keys.end()); // QString's order is that of its UTF-16 units
        out += '{';
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0 && keys[i].first == keys[i - 1].first)
                continue;
            if (i > 0)
                out += ',';
            appendQuoted(out, keys[i].first);
            out += ':';
            append(out, object.value(keys[i].second));
        }
        out += '}';
        return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    out += "null";
}

} // namespace

QByteArray canonicalJSONData(const QJsonValue &value)
{
    QByteArray out;
    append(out, value);
    return out;
}

QString canonicalJSON(const QJsonValue &value) { return QString::fromUtf8(canonicalJSONData(value)); }

QString jsonQuoted(const QString &text)
{
    QByteArray out;
    appendQuoted(out, written(text));
    return QString::fromUtf8(out);
}

} // namespace talvo
