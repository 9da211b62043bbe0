/*
 * Fills the empty parts of a set of tools with the real timer, browser and clipboard, and words
 * the sentence for a wait without a runner.
 */
#include "core/settings/signintools.h"

#include "core/platform/plaincopy.h"
#include "core/platform/sleep.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace talvo {

SignInTools SignInTools::completed() const
{
    // Works on a copy, so parts already handed in stay and the original is unchanged.
    SignInTools tools = *this;
    if (!tools.sleep)
        tools.sleep = [](std::chrono::milliseconds duration, CancellationToken cancel) {
            return sleepFor(duration, std::move(cancel));
        };
    if (!tools.open)
        tools.open = [](const QUrl &page) { return QDesktopServices::openUrl(page); };
    if (!tools.copy)
        tools.copy = copyPlainText;
    return tools;
}

QString noRunnerToAskSentence()
{
    return QCoreApplication::translate(
        "SignInTools", "Talvo has no runner to ask any more, so it stopped waiting. Cancel closes this.");
}

} // namespace talvo
