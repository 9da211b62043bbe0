#pragma once

#include <QByteArrayView>
#include <QString>

namespace talvo {

// UTF-8 bytes as text, every character kept. Qt's own decoding (QString::fromUtf8, QSettings,
// QJsonDocument, QTextStream) takes a U+FEFF that opens the bytes for a byte-order mark and
// drops it; in a name, a message or a stored value it is a character like any other, and a
// text must read back as it was written.
QString textFromUtf8(QByteArrayView utf8);

// JSON with every U+FEFF in it written as the escape \ufeff, for Qt's JSON reader, which drops
// one that opens a text or a key. Outside its texts JSON is ASCII, so the escape only ever
// lands in one, where it reads as the character itself. A byte-order mark before the whole
// document stays one.
QByteArray escapingByteOrderMarks(QByteArray json);

} // namespace talvo
