/*
 * Keeps U+FEFF alive through Qt's text decoding and JSON reading.
 */
#include "core/platform/utf8text.h"

#include <QStringDecoder>

namespace talvo {

QString textFromUtf8(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(utf8);
}

QByteArray escapingByteOrderMarks(QByteArray json)
{
    const QByteArrayView mark = "\xEF\xBB\xBF";
    // Starting at 1 leaves a mark at byte 0 alone; 3 bytes become 6, so the search goes on at + 6.
    for (qsizetype at = json.indexOf(mark, 1); at >= 0; at = json.indexOf(mark, at + 6))
        json.replace(at, mark.size(), "\\ufeff");
    return json;
}

} // namespace talvo
