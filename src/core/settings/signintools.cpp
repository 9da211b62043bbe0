#include "core/settings/signintools.h"

#include "core/platform/sleep.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace talvo {

namespace {

void copyAsPlainText(const QString &text)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // The whole data is replaced, so nothing copied earlier stays beside the text.
    auto *data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

SignInTools SignInTools::completed() const
{
    SignInTools tools = *this;
    if (!tools.sleep)
        tools.sleep = [](std::chrono::milliseconds duration, CancellationToken cancel) {
            return sleepFor(duration, std::move(cancel));
        };
    if (!tools.open)
        tools.open = [](const QUrl &page) { QDesktopServices::openUrl(page); };
    if (!tools.copy)
        tools.copy = copyAsPlainText;
    return tools;
}

QString noRunnerToAskSentence()
{
    return QCoreApplication::translate(
        "SignInTools", "Talvo has no runner to ask any more, so it stopped waiting. Cancel closes this.");
}

} // namespace talvo
