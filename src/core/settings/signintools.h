#pragma once

// What the connectors page's sign-ins use of time and of the desktop, handed in so that a test
// can stand in for each: the wait between two questions to the runner, the browser and the
// clipboard. A part left empty is the real one.

#include "core/platform/cancellation.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace talvo {

struct SignInTools
{
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;
    // True when the desktop took the address; false when no browser did.
    using Open = std::function<bool(const QUrl &)>;
    using Copy = std::function<void(const QString &)>;

    // A sheet asks the runner this long after it opens, and again this long after each answer.
    static constexpr std::chrono::milliseconds pollInterval{2000};

    Sleep sleep; // none: the event loop's timers
    Open open; // none: the desktop's browser, given the checked address
    Copy copy; // none: the application's clipboard, holding only the text as text/plain

    // The same, with every empty part made the real one.
    SignInTools completed() const;
};

// The sentence a waiting sheet shows once it has no runner left to ask.
QString noRunnerToAskSentence();

} // namespace talvo
