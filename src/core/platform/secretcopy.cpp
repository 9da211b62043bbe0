#include "core/platform/secretcopy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace talvo {

// Offers the text as plain text with a hint format beside it, which clipboard managers that know
// the hint can read.
void copySecretText(const QString &text, QClipboard *clipboard)
{
    if (!clipboard)
        clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of data.
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

} // namespace talvo
