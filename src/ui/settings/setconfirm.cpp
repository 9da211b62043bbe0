/*
 * Builds a confirmation box, opens it without blocking and returns it at once, so the answer comes
 * later through `confirmed`. The box deletes itself when closed, so a caller must not count on the
 * returned pointer after that.
 */
#include "ui/settings/setconfirm.h"

#include "ui/design/activateonclick.h"
#include "ui/design/alertlook.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace talvo {

QMessageBox *askToConfirm(QWidget *parent, const QString &title, const QString &text, const QString &action,
                          std::function<void()> confirmed)
{
    auto *box = new QMessageBox(parent);
    new ActivateOnClick(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(text);
    // The informative text takes the box's format only for its first setting: make sure.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QPushButton *destroy = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // An auto-default button becomes the default while it has the focus. With that off, Return
    // still goes to Cancel.
    destroy->setAutoDefault(false);
    useAlertLook(*box);
    // With the box as context, the connection and the captured callable end with it. An empty
    // `confirmed` is skipped.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [destroy, confirmed = std::move(confirmed)](QAbstractButton *pressed) {
                         if (pressed == destroy && confirmed)
                             confirmed();
                     });
    box->open();
    return box;
}

} // namespace talvo
