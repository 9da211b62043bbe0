/*
 * Turns bytes into base64 text and back, in the standard and the URL alphabet. Both encoders share
 * one routine, told which digits to use and whether to pad. The decoders share another, which
 * looks each character up in a reverse table built at compile time; the UTF-16 overloads first
 * narrow their text to ASCII. A refused text gives an empty optional, not an exception.
 */
#include "core/platform/crypto/base64.h"

#include <array>

namespace talvo::crypto {

namespace {

enum class Alphabet { standard, url };

constexpr char standardDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverts a digit string: a character's entry is its 6-bit value, or -1 outside the alphabet. In
// the standard table 'A' gives 0, '/' gives 63 and '=' gives -1.
constexpr std::array<signed char, 256> valuesOf(const char (&digits)[65])
{
    std::array<signed char, 256> values{};
    for (auto &value : values)
        value = -1;
    // Stops at 64 so that the literal's terminating zero stays -1.
    for (int index = 0; index < 64; ++index)
        values[static_cast<unsigned char>(digits[index])] = static_cast<signed char>(index);
    return values;
}

constexpr auto standardValues = valuesOf(standardDigits);
constexpr auto urlValues = valuesOf(urlDigits);

// Written through a pointer into a buffer sized once: kept answers run to megabytes.
QByteArray encode(QByteArrayView bytes, const char (&digits)[65], bool pad)
{
    const qsizetype whole = bytes.size() / 3;
    const qsizetype left = bytes.size() - whole * 3;
    // The writes below fill exactly this size, so change both together: 4 bytes give 8 characters
    // padded, 6 unpadded.
    QByteArray text(whole * 4 + (left == 0 ? 0 : pad ? 4 : left + 1), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    char *out = text.data();
    for (qsizetype group = 0; group < whole; ++group, in += 3) {
        // The first byte goes on top: "Man" (77, 97, 110) splits into 19, 22, 5, 46, which is
        // "TWFu".
        const unsigned bits = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
        *out++ = digits[bits >> 18 & 63];
        *out++ = digits[bits >> 12 & 63];
        *out++ = digits[bits >> 6 & 63];
        *out++ = digits[bits & 63];
    }
    if (left > 0) {
        // A missing byte counts as zero, which leaves the last digit's unused bits zero as
        // decode() demands: "M" gives "TQ==", or "TQ" unpadded.
        const unsigned bits = unsigned(in[0]) << 16 | (left == 2 ? unsigned(in[1]) << 8 : 0U);
        *out++ = digits[bits >> 18 & 63];
        *out++ = digits[bits >> 12 & 63];
        if (left == 2)
            *out++ = digits[bits >> 6 & 63];
        else if (pad)
            *out++ = '=';
        if (pad)
            *out++ = '=';
    }
    return text;
}

// Decodes whole groups of four, then a tail of two or three characters. Empty text gives an empty
// array.
std::optional<QByteArray> decode(QByteArrayView text, Alphabet alphabet)
{
    const auto &values = alphabet == Alphabet::standard ? standardValues : urlValues;
    qsizetype length = text.size();
    if (alphabet == Alphabet::standard) {
        if (length % 4 != 0)
            return std::nullopt;
        // A third '=' stays in the text and is refused by its -1 entry.
        for (int pad = 0; pad < 2 && length > 0 && text[length - 1] == '='; ++pad)
            --length;
    }
    // One character left over carries 6 bits, too few for a byte.
    if (length % 4 == 1)
        return std::nullopt;

    QByteArray bytes(length * 6 / 8, Qt::Uninitialized);
    char *out = bytes.data();
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype whole = length / 4;
    for (qsizetype group = 0; group < whole; ++group, in += 4) {
        const int a = values[in[0]], b = values[in[1]], c = values[in[2]], d = values[in[3]];
        // A -1 keeps the sign bit set through the ORs, so one test covers four look-ups.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const unsigned bits = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        *out++ = char(bits >> 16);
        *out++ = char(bits >> 8 & 0xff);
        *out++ = char(bits & 0xff);
    }
    unsigned buffer = 0;
    int bits = 0;
    // For the tail "TWE", bits runs 6, 12 (byte out, 4 left), 10 (byte out, 2 left).
    for (qsizetype index = whole * 4; index < length; ++index, ++in) {
        const int value = values[*in];
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6 | unsigned(value)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *out++ = char(buffer >> bits & 0xff);
        }
    }
    // The bits left over must be zero: otherwise two texts would give the same bytes.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> decodeText(QStringView text, Alphabet alphabet)
{
    QByteArray ascii(text.size(), Qt::Uninitialized);
    char *out = ascii.data();
    for (const QChar character : text) {
        // Narrowing alone would let U+0141 pass as 'A' (0x41).
        if (character.unicode() >= 128)
            return std::nullopt;
        *out++ = char(character.unicode());
    }
    return decode(ascii, alphabet);
}

} // namespace

QByteArray encodeBase64(QByteArrayView bytes) { return encode(bytes, standardDigits, true); }

QByteArray encodeBase64Url(QByteArrayView bytes) { return encode(bytes, urlDigits, false); }

std::optional<QByteArray> decodeBase64(QByteArrayView text) { return decode(text, Alphabet::standard); }

std::optional<QByteArray> decodeBase64(QStringView text) { return decodeText(text, Alphabet::standard); }

std::optional<QByteArray> decodeBase64Url(QByteArrayView text) { return decode(text, Alphabet::url); }

std::optional<QByteArray> decodeBase64Url(QStringView text) { return decodeText(text, Alphabet::url); }

} // namespace talvo::crypto
