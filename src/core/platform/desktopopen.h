#pragma once

// Handing an address to the desktop's browser through xdg-open, and learning whether a
// browser took it. xdg-open starting is no answer: on a desktop with no browser for the
// address it ends at once with a failure (3: nothing opens such addresses; 4: opening
// failed). It runs in a session of its own with its output on the null device, so that
// neither its end nor Talvo's ends or disturbs the browser it starts; one still running after
// a while has handed the page to a browser that runs in its place.

#include <QCoroTask>
#include <QUrl>

#include <functional>

class QObject;

namespace talvo {

// Opens `url` and answers whether a browser took it: false for no xdg-open, or one that ended
// with a failure.
QCoro::Task<bool> openOnDesktop(QUrl url);

// Opens `url`; `nothingTook` runs, while `context` lives, when no browser took it.
void openOnDesktop(const QUrl &url, const QObject *context, std::function<void()> nothingTook);

} // namespace talvo
