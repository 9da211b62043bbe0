#include "core/sphere/canonicaljson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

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

void appendQuoted(QByteArray &out, QStringView text)
{
    out += '"';
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = units[i];
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            scalar = QChar::surrogateToUcs4(char16_t(scalar), units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(scalar)) {
            scalar = 0xFFFD; // a lone half has no UTF-8 form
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
        appendQuoted(out, value.toString());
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
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end()); // QString's order is that of its UTF-16 units
        out += '{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                out += ',';
            appendQuoted(out, keys.at(i));
            out += ':';
            append(out, object.value(keys.at(i)));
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
    appendQuoted(out, text);
    return QString::fromUtf8(out);
}

} // namespace talvo
