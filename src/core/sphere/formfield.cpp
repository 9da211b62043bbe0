/*
 * Encodes one form field scalar by scalar, leaving the name as given, and compares version lists
 * part by part; the two functions share no state.
 */
#include "core/sphere/formfield.h"

namespace talvo {

namespace {

bool keptRaw(char32_t scalar)
{
    if (scalar == '-' || scalar == '.' || scalar == '_' || scalar == '~')
        return true;
    if (scalar < 0x80)
        return (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z') || (scalar >= '0' && scalar <= '9');
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

} // namespace

QString formField(const QString &name, const QString &value)
{
    QString out = name + QLatin1Char('=');
    const QList<uint> scalars = value.toUcs4(); // a lone surrogate becomes U+FFFD
    // Going by scalar keeps a surrogate pair together: "a €" becomes "a%20%E2%82%AC", three
    // escapes for the one euro sign.
    for (const uint scalar : scalars) {
        const char32_t one[1] = {scalar};
        const QString character = QString::fromUcs4(one, 1);
        if (keptRaw(scalar)) {
            out += character;
            continue;
        }
        for (const char byte : character.toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

bool versionIsGreater(const QList<qint64> &a, const QList<qint64> &b)
{
    // The first differing part decides, as a number: 1.10 beats 1.9. Equal lists fall through to
    // the sizes and give false.
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) > b.at(i);
    }
    return a.size() > b.size();
}

} // namespace talvo
