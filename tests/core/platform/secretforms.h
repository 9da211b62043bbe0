#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace talvo::test {

// Encoded forms of a secret as other programs print them, built independently of the
// leak finder so that tests compare against the outside world's encodings.
inline QString base64Of(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

inline QString hexOf(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

inline QString percentEveryByte(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(
        "", QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")));
}

// "\x54\x72..." when separator is empty and prefix "\x"; "0x54, 0x72, ..." with ", ".
inline QString byteEscapes(const QByteArray &bytes, const QString &prefix, const QString &separator)
{
    QStringList parts;
    for (const char byte : bytes)
        parts.append(prefix + QString::fromLatin1(QByteArray(1, byte).toHex()));
    return parts.join(separator);
}

} // namespace talvo::test
