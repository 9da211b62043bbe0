/*
 * Puts a text on the system clipboard through a fresh QMimeData, which the clipboard then owns, so
 * nothing here deletes it.
 */
#include "core/platform/plaincopy.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace talvo {

void copyPlainText(const QString &text)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace talvo
