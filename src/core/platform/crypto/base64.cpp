#include "core/platform/crypto/base64.h"

#include <array>

namespace talvo::crypto {

namespace {

enum class Alphabet { standard, url };

constexpr char standardDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<signed char, 256> valuesOf(const char (&digits)[65])
{
    std::array<signed char, 256> values {};
    for (auto &value : values)
        value = -1;
    for (int index = 0; index < 64; ++index)
        values[static_cast<unsigned char>(digits[index])] = static_cast<signed char>(index);
    return values;
}

constexpr auto standardValues = valuesOf(standardDigits);
constexpr auto urlValues = valuesOf(urlDigits);

QByteArray encode(QByteArrayView bytes, const char (&digits)[65], bool pad)
{
    QByteArray text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const unsigned group = unsigned(in[index]) << 16 | unsigned(in[index + 1]) << 8 | in[index + 2];
        text.append(digits[group >> 18 & 63]).append(digits[group >> 12 & 63]);
        text.append(digits[group >> 6 & 63]).append(digits[group & 63]);
    }
    const qsizetype left = bytes.size() - index;
    if (left == 1) {
        const unsigned group = unsigned(in[index]) << 16;
        text.append(digits[group >> 18 & 63]).append(digits[group >> 12 & 63]);
        if (pad)
            text.append("==");
    } else if (left == 2) {
        const unsigned group = unsigned(in[index]) << 16 | unsigned(in[index + 1]) << 8;
        text.append(digits[group >> 18 & 63]).append(digits[group >> 12 & 63]).append(digits[group >> 6 & 63]);
        if (pad)
            text.append('=');
    }
    return text;
}

std::optional<QByteArray> decode(QByteArrayView text, Alphabet alphabet)
{
    const auto &values = alphabet == Alphabet::standard ? standardValues : urlValues;
    qsizetype length = text.size();
    if (alphabet == Alphabet::standard) {
        if (length % 4 != 0)
            return std::nullopt;
        for (int pad = 0; pad < 2 && length > 0 && text[length - 1] == '='; ++pad)
            --length;
    }
    if (length % 4 == 1)
        return std::nullopt;

    QByteArray bytes;
    bytes.reserve(length * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (qsizetype index = 0; index < length; ++index) {
        const int value = values[static_cast<unsigned char>(text[index])];
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6 | unsigned(value)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char(buffer >> bits & 0xff));
        }
    }
    // The bits left over must be zero: otherwise two texts would give the same bytes.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> decodeText(QStringView text, Alphabet alphabet)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar character : text) {
        if (character.unicode() >= 128)
            return std::nullopt;
        ascii.append(char(character.unicode()));
    }
    return decode(ascii, alphabet);
}

} // namespace

QByteArray encodeBase64(QByteArrayView bytes)
{
    return encode(bytes, standardDigits, true);
}

QByteArray encodeBase64Url(QByteArrayView bytes)
{
    return encode(bytes, urlDigits, false);
}

std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    return decode(text, Alphabet::standard);
}

std::optional<QByteArray> decodeBase64(QStringView text)
{
    return decodeText(text, Alphabet::standard);
}

std::optional<QByteArray> decodeBase64Url(QByteArrayView text)
{
    return decode(text, Alphabet::url);
}

std::optional<QByteArray> decodeBase64Url(QStringView text)
{
    return decodeText(text, Alphabet::url);
}

} // namespace talvo::crypto
