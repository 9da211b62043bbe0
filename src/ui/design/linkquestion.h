#pragma once

// The question asked before an address that came from an agent or the runner opens in the
// browser: "Open <host> in your browser?", with the whole address shown, cut short in its
// middle, bidirectional controls taken out and the host in its ASCII (ACE) form, so that what
// is read is what opens. Only http and https addresses are asked about; "Cancel" is the
// default, and "Open" hands the address to the desktop; where no browser takes it, it is
// copied and a message says so.

#include "ui/design/browseropen.h"

#include <QString>
#include <QUrl>

class QMessageBox;
class QWidget;

namespace talvo {

class LinkQuestion
{
public:
    using Opener = BrowserOpener;
    static constexpr int shownLength = 80;

    // http or https with a host: the only addresses ever offered.
    static bool opens(const QUrl &url);
    // The host as ASCII: "xn--80ak6aa92e.com".
    static QString hostText(const QUrl &url);
    // The address in encoded form, without bidirectional controls, cut in its middle.
    static QString shownAddress(const QUrl &url);

    // Asks over `parent`'s window and returns the question, which deletes itself once
    // answered; none when the address is not one to open. `opener` stands in for the desktop.
    static QMessageBox *ask(QWidget *parent, const QUrl &url, Opener opener = {});
};

// A message box's informative text as plain text: Qt guesses rich text for it otherwise.
void plainInformativeText(QMessageBox *box);

} // namespace talvo
