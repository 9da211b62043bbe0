/*
 * Builds the question put before a link is opened. ask turns away an address that opens refuses,
 * then fills a message box from hostText and shownAddress, which shape only what is read: the Open
 * button passes on the url as it was given. The answer arrives later, through that button's
 * signal, since the box is shown without waiting.
 */
#include "ui/design/linkquestion.h"

#include "ui/design/activateonclick.h"
#include "ui/design/alertlook.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace talvo {

namespace {

QString linkQuestionTr(const char *text) { return QCoreApplication::translate("LinkQuestion", text); }

bool isBidiControl(QChar c)
{
    // The Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
    // overrides, and the isolates: invisible characters that can reorder the text around them.
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString withoutBidiControls(QString text)
{
    text.removeIf(isBidiControl);
    return text;
}

} // namespace

// Looks the label up by its object name. Qt creates it when informative text is set, so the call
// must follow setInformativeText; without the label nothing happens.
void plainInformativeText(QMessageBox *box)
{
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

bool LinkQuestion::opens(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https"))
        && !url.host().isEmpty();
}

QString LinkQuestion::hostText(const QUrl &url)
{
    return withoutBidiControls(QString::fromLatin1(QUrl::toAce(url.host())));
}

QString LinkQuestion::shownAddress(const QUrl &url)
{
    // Encoded: no character that is not ASCII reaches the screen, so none can pass for another.
    const QString text = withoutBidiControls(QString::fromLatin1(url.toEncoded(QUrl::RemoveUserInfo)));
    if (text.size() <= shownLength)
        return text;
    // Of the 80 characters allowed, 40 come from the front, one is the ellipsis and 39 come from
    // the end.
    const qsizetype head = shownLength / 2;
    const qsizetype tail = shownLength - head - 1;
    return text.left(head) + u'\u2026' + text.right(tail);
}

QMessageBox *LinkQuestion::ask(QWidget *parent, const QUrl &url, Opener opener)
{
    if (!opens(url))
        return nullptr;
    auto *box = new QMessageBox(parent);
    new ActivateOnClick(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(linkQuestionTr("Open Link"));
    box->setText(linkQuestionTr("Open %1 in your browser?").arg(hostText(url)));
    box->setInformativeText(shownAddress(url));
    plainInformativeText(box);
    QPushButton *open = box->addButton(linkQuestionTr("Open"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    useAlertLook(*box);
    // The guarded pointer turns null once the parent is destroyed, where a plain one would dangle.
    QObject::connect(
        open, &QPushButton::clicked, box,
        [parent = QPointer<QWidget>(parent), url, opener = std::move(opener)] { openInBrowser(parent, url, opener); });
    box->open();
    return box;
}

} // namespace talvo
