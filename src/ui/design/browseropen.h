#pragma once

// Opening an address in the user's browser. A desktop without one (no default browser, no
// xdg-open) takes nothing, and silence would read as a dead button: the address goes to the
// clipboard and a message over the window says so, for the user to paste it where they like.

#include <QUrl>

#include <functional>

class QMessageBox;
class QWidget;

namespace talvo {

// Hands an address to the desktop; false when nothing took it. QDesktopServices by default.
using BrowserOpener = std::function<bool(const QUrl &)>;

// Opens `url` with `opener`, else copies it and tells so over `parent`'s window. Returns
// whether a browser took it.
bool openInBrowser(QWidget *parent, const QUrl &url, const BrowserOpener &opener = {});

// The message of an address no browser took, already on the clipboard: non-modal over
// `parent`'s window, deleting itself when closed.
QMessageBox *tellNoBrowser(QWidget *parent, const QUrl &url);

} // namespace talvo
