#pragma once

// The vault page: the names of the secrets kept, each with Remove (after asking), and a form
// that adds one. A value is typed once into a hidden field, emptied once saved and whenever
// the page hides, and never shown again.

#include "ui/settings/setcard.h"

#include <QWidget>

class QPushButton;

namespace talvo {

class SetField;
class SetGroup;
class VaultSettingsModel;

class VaultSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit VaultSettingsView(VaultSettingsModel &model, QWidget *parent = nullptr);

    SetGroup &secretsGroup() const { return *m_secrets; }
    SetGroup &addGroup() const { return *m_add; }
    SetField &nameField() const { return *m_name; }
    SetField &valueField() const { return *m_value; }
    QPushButton &addButton() const { return *m_addButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present();
    void confirmRemove(const QString &name);

    VaultSettingsModel &m_model;
    SetGroup *m_secrets;
    QWidget *m_empty;
    SetGroup *m_add;
    SetField *m_name;
    SetField *m_value;
    QPushButton *m_addButton;
};

} // namespace talvo
