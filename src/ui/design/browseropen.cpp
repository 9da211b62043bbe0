/*
 * Sends an address to a browser and, when nothing takes it, copies it and shows a message. With an
 * opener the outcome is known at once and returned. Without one openOnDesktop reports a failure
 * later through the callback, so true then means only that no failure is known yet.
 */
#include "ui/design/browseropen.h"

#include "core/platform/desktopopen.h"
#include "ui/design/alertlook.h"
#include "ui/design/linkquestion.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

namespace talvo {

namespace {

QString browserOpenTr(const char *text) { return QCoreApplication::translate("BrowserOpen", text); }

} // namespace

bool openInBrowser(QWidget *parent, const QUrl &url, const BrowserOpener &opener)
{
    if (!opener) {
        // A parent that goes meanwhile leaves the message its own window.
        openOnDesktop(url, qApp, [parent = QPointer<QWidget>(parent), url] { tellNoBrowser(parent, url); });
        return true;
    }
    const bool opened = opener(url);
    if (!opened)
        tellNoBrowser(parent, url);
    return opened;
}

QMessageBox *tellNoBrowser(QWidget *parent, const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    // Copied before the box appears, since its text says so.
    QApplication::clipboard()->setText(address);
    auto *box = new QMessageBox(parent);
    // The returned pointer dangles once the user closes the box, so a caller that keeps it needs a
    // QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(browserOpenTr("No Browser"));
    box->setText(browserOpenTr("Talvo couldn't find a browser to open this address. It's copied: paste it into "
                               "a browser."));
    box->setInformativeText(LinkQuestion::shownAddress(url));
    plainInformativeText(box);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    useAlertLook(*box);
    box->show();
    return box;
}

} // namespace talvo
