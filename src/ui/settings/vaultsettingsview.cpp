/*
 * Lists the secret names the model holds and offers a form that adds one. Button presses go to the
 * model, a removal only after a question. The model's changed and added signals, an edit in either
 * field and hiding the page all lead to present(), which sets every row and control again from the
 * model and the two fields. The page asks the model to reload each time it is shown. The model is
 * held by reference and has to outlive the view.
 */
#include "ui/settings/vaultsettingsview.h"

#include "core/settings/vaultsettingsmodel.h"
#include "ui/design/metrics.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

VaultSettingsView::VaultSettingsView(VaultSettingsModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_secrets = new SetGroup(tr("Secrets"), std::nullopt, this);
    m_empty = makeMessageRow(tr("No secrets yet"));
    m_secrets->addRow(m_empty);
    column->addWidget(m_secrets);

    m_add = new SetGroup(tr("Add a secret"),
                         tr("Talvo uses a secret only in its own calls, for a connection you made. No agent sees it, "
                            "and the secret scan stops anything outgoing that holds it, plain or encoded."),
                         this);
    m_name = new SetField(tr("Secret name"), tr("staging-api-key"), false, 220);
    m_value = new SetField(tr("Secret value"), tr("Typed once, never shown again"), true, 220);
    m_addButton = makeSetButton(tr("Add Secret"), QString(), false);
    m_add->addRow(new SetRow(tr("Name"), m_name));
    m_add->addRow(new SetRow(tr("Value"), m_value));
    m_add->addRow(new SetRow(QString(), m_addButton));
    column->addWidget(m_add);
    column->addStretch(1);

    connect(m_name, &SetField::edited, this, &VaultSettingsView::present);
    connect(m_value, &SetField::edited, this, &VaultSettingsView::present);
    // The fields are emptied on the model's added signal and not here, so an add that does not go
    // through leaves what was typed in place.
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_model.add(m_name->text(), m_value->text()); });
    connect(&m_model, &VaultSettingsModel::added, this, [this] {
        m_name->setText(QString());
        m_value->setText(QString());
        present();
    });
    connect(&m_model, &VaultSettingsModel::changed, this, &VaultSettingsView::present);
    present();
}

void VaultSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.reload();
}

void VaultSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A typed value does not wait on a hidden page.
    m_value->setText(QString());
    // Run again after the clearing, so that the add button is judged against the empty value.
    present();
}

void VaultSettingsView::present()
{
    const bool busy = m_model.isBusy();
    m_empty->setVisible(m_model.names().isEmpty());
    m_add->setProblem(m_model.problem());
    m_name->setEnabled(!busy);
    m_value->setEnabled(!busy);
    // The button is off while the model is busy, and also while canAdd turns down the two texts as
    // they stand.
    m_addButton->setEnabled(!busy && VaultSettingsModel::canAdd(m_name->text(), m_value->text()));
    // Brings a row in line with a name: label, accessible name and the "secret" property the click
    // handler reads. The cast holds because each row built below is a SetRow.
    const auto update = [](QWidget *widget, const QString &name) {
        auto *row = static_cast<SetRow *>(widget);
        row->setLabel(name);
        row->control()->setAccessibleName(tr("Remove %1").arg(name));
        row->control()->setProperty("secret", name);
    };
    m_secrets->card().setRows<QString>(
        m_model.names(), [](const QString &name) { return name; },
        [this, update](const QString &name) -> QWidget * {
            QPushButton *remove = makeSetButton(tr("Remove"), QString(), true);
            QPointer<QPushButton> at(remove);
            // The name is read from the button when it is clicked, not captured when the row is
            // made, so a row that was updated to another name removes the one it now shows.
            connect(remove, &QPushButton::clicked, this, [this, at] {
                if (at)
                    confirmRemove(at->property("secret").toString());
            });
            auto *row = new SetRow(name, remove);
            row->labelView().setFont(fontFor(FontRole::code));
            update(row, name);
            return row;
        },
        update);
    // Comes after setRows so that buttons made just now follow the busy state too.
    for (QPushButton *remove : m_secrets->findChildren<QPushButton *>())
        remove->setEnabled(!busy);
}

// The answer can come after the page is gone, so the callback holds a guarded pointer and its own
// copy of the name.
void VaultSettingsView::confirmRemove(const QString &name)
{
    QPointer<VaultSettingsView> self(this);
    askToConfirm(this, VaultSettingsModel::removeTitle(name),
                 tr("Talvo deletes it from the keyring. This can’t be undone."), tr("Remove"), [self, name] {
                     if (self)
                         self->m_model.remove(name);
                 });
}

} // namespace talvo
