#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace talvo {

// The one JSON text that tokens and cards are signed over: no white space, object keys in
// ascending order of their UTF-16 units, numbers as exact 64-bit integers (a fraction is
// dropped toward zero and values beyond the range are clamped to it), and strings escaped
// only where JSON requires. Undefined values are written as null. Every text, keys included,
// is written with its lone surrogates as U+FFFD, keys are ordered as written, and of keys that
// are written alike the one that sorts first as given stands for all: parseJson() of the output
// writes it again byte for byte. (Qt's own reader drops a U+FEFF that opens a text, so a value
// to be signed is read from text with parseJson().)
QString canonicalJSON(const QJsonValue &value);
QByteArray canonicalJSONData(const QJsonValue &value);

// One JSON string literal with its quotes: the short escapes for \b \t \n \f \r, the quote
// and the backslash; "\u00XX" for the other controls; everything else as itself, U+FEFF,
// U+2028 and "/" included. A lone surrogate is written as U+FFFD.
QString jsonQuoted(const QString &text);

} // namespace talvo
