#pragma once

// Opening an address in the user's browser. A desktop without one (no xdg-open, or one with
// no browser to start) takes nothing, and silence would read as a dead button: the address goes to the
// clipboard and a message over the window says so, for the user to paste it where they like.

#include <QUrl>

#include <functional>

class QMessageBox;
class QWidget;

namespace talvo {

// Hands an address to the desktop; false when nothing took it.
using BrowserOpener = std::function<bool(const QUrl &)>;

// Opens `url` with `opener`, else copies it and tells so over `parent`'s window. Without an
// opener the desktop's browser opens it (desktopopen.h), and the message comes once xdg-open
// has ended with a failure. False when it is plain at once that nothing took the address.
bool openInBrowser(QWidget *parent, const QUrl &url, const BrowserOpener &opener = {});

// The message of an address no browser took, already on the clipboard: non-modal over
// `parent`'s window, deleting itself when closed.
QMessageBox *tellNoBrowser(QWidget *parent, const QUrl &url);

} // namespace talvo
