/*
 * Builds the settings page's message boxes and its deletion dialog, opens them without blocking
 * and hands the answer to a callback. Claiming and comparing share one two-button box, while
 * leaving takes its box from askToConfirm and adds the negative answer. In these three a shared
 * flag links the positive path with the finished signal, so closing without a choice still counts
 * as a no. The deletion dialog needs no flag: it stores the typed text first, and its finished
 * handler is the one place that answers.
 */
#include "ui/pages/workspace/spheredialogs.h"

#include "ui/design/activateonclick.h"
#include "ui/design/alertlook.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setconfirm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

// A question of two answers whose words are plain text; `done(true)` for the first.
QMessageBox *openQuestion(QWidget *parent, const QString &title, const QString &text, const QString &yes,
                          std::function<void(bool)> done)
{
    auto *box = new QMessageBox(parent);
    new ActivateOnClick(box);
    // The box goes away after closing, so a caller may use the returned pointer only while the
    // question is open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(text);
    // The informative text takes the box's format only for its first setting: make sure.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        // The loop has to follow setInformativeText(), which creates the second label; run
        // earlier, it would miss it.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QPushButton *accept = box->addButton(yes, QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    // Shared on the heap because both handlers outlive this function. Pressing the first button
    // emits buttonClicked, which sets the flag and calls done(true); finished follows as the box
    // closes, sees the flag and returns.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [accept, answered, done](QAbstractButton *pressed) {
        if (*answered)
            return;
        *answered = true;
        done(pressed == accept);
    });
    // The flag is still clear here when the box was closed without a button press, for example by
    // close().
    QObject::connect(box, &QMessageBox::finished, box, [answered, done] {
        if (*answered)
            return;
        *answered = true;
        done(false);
    });
    useAlertLook(*box);
    box->open();
    return box;
}

} // namespace

QMessageBox *openClaimAlert(QWidget *parent, const QString &title, const QString &text, std::function<void(bool)> done)
{
    // A free function has no tr() of its own, so the label is looked up in QMessageBox's
    // translation context.
    return openQuestion(parent, title, text, QMessageBox::tr("Claim"), std::move(done));
}

QMessageBox *openCompareDialog(QWidget *parent, const QString &title, const QString &text,
                               std::function<void(bool)> done)
{
    return openQuestion(parent, title, text, QMessageBox::tr("It matches"), std::move(done));
}

QMessageBox *openLeaveDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirm,
                             std::function<void(bool)> done)
{
    auto answered = std::make_shared<bool>(false);
    // The confirm callback does not test the flag, so it has to run before finished; in the other
    // order done(false) would go out first.
    QMessageBox *box = askToConfirm(parent, title, text, confirm, [answered, done] {
        *answered = true;
        done(true);
    });
    QObject::connect(box, &QMessageBox::finished, box, [answered, done] {
        if (!*answered) {
            *answered = true;
            done(false);
        }
    });
    return box;
}

SphereDeleteDialog::SphereDeleteDialog(const QString &title, const QString &text, const QString &placeholder,
                                       std::function<void(std::optional<QString>)> answered, QWidget *parent)
    : QDialog(parent)
    , m_title(new QLabel(title, this))
    , m_field(new QLineEdit(this))
    , m_delete(new QPushButton(tr("Delete Talvosphere"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    new ActivateOnClick(this); // its field takes the click, whatever window was active
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    QFont heading = m_title->font();
    heading.setBold(true);
    m_title->setFont(heading);
    auto *message = new QLabel(text, this);
    for (QLabel *label : {m_title, message}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    column->addWidget(m_field);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_delete, QDialogButtonBox::DestructiveRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    SetButtonStyle::setDestructive(m_delete);
    // Return in the field does not delete: the button has to be chosen.
    m_delete->setAutoDefault(false);
    // As the default button, Cancel takes a Return typed in the field, which closes the dialog
    // with no text.
    m_cancel->setDefault(true);
    column->addWidget(buttons);
    setMinimumWidth(360);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // Stored before done(), because that emits finished and the handler below reads m_typed at
        // once. An empty field still yields a string, not none, and the text is neither trimmed
        // nor compared here: that is left to the callback.
        m_typed = m_field->text();
        done(QDialog::Accepted);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Cancel, Escape and closing the window arrive here with m_typed never set, which is how the
    // callback tells them from a deletion.
    connect(this, &QDialog::finished, this, [this, answered = std::move(answered)] { answered(m_typed); });
}

SphereDeleteDialog *SphereDeleteDialog::openOver(QWidget *parent, const QString &title, const QString &text,
                                                 const QString &placeholder,
                                                 std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new SphereDeleteDialog(title, text, placeholder, std::move(done), parent);
    dialog->open();
    // Typing can start at once, without a click into the field first.
    dialog->m_field->setFocus();
    return dialog;
}

} // namespace talvo
