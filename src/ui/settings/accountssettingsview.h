#pragma once

// The accounts page: the runner's agent accounts grouped by tool, each row with its usage
// and, for the runner on this computer, "Sign In" and "Remove"; the form that adds an
// account or takes a tool's own login up again; and the failover switch once the runner has
// told its setting. Nothing shows without a runner.
//
// Rows are kept by account id and change in place. While the page shows, one timer redraws
// them every minute, and again on waking from sleep, since a timer does not count a suspend.

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QMessageBox;
class QPushButton;

namespace talvo {

class AccountSections;
class AccountSignInSheet;
class AccountUsageRow;
class AccountsSettingsModel;
class SetField;
class SetGroup;
class SetSwitch;
class WakeWatch;
struct Account;
struct AccountState;
template<typename T>
class SetSelect;

class AccountsSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int redrawEvery = 60'000; // milliseconds

    explicit AccountsSettingsView(AccountsSettingsModel &model, QWidget *parent = nullptr);
    ~AccountsSettingsView() override;

    AccountSections &sections() const { return *m_sections; }
    AccountUsageRow *row(const QString &id) const;
    QPushButton *signInButton(const QString &id) const;
    QPushButton *removeButton(const QString &id) const;
    SetGroup &addForm() const { return *m_form; }
    SetSelect<QString> &toolSelect() const { return *m_tool; }
    SetField &nameField() const { return *m_name; }
    SetField &payerField() const { return *m_payer; }
    QPushButton &addButton() const { return *m_add; }
    QPushButton &ownLoginButton() const { return *m_ownLogin; }
    SetGroup &failoverGroup() const { return *m_failover; }
    SetSwitch &failoverSwitch() const { return *m_failoverSwitch; }
    AccountSignInSheet *signInSheet() const;
    QMessageBox *removalDialog() const;
    bool isRedrawing() const { return m_tick.isActive(); }
    // How many times a row's words were changed, for the refresh that should change few.
    int rowChanges() const { return m_rowChanges; }
    // Redraws every row at the model's time.
    void redraw();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Buttons
    {
        QPointer<QPushButton> signIn;
        QPointer<QPushButton> remove;
    };

    // The model's accounts, the first of a repeated id kept: one row and one pair of buttons
    // stand for each id.
    QList<AccountState> accounts() const;
    void present();
    void presentButtons();
    void orderTabs();
    QWidget *makeRow(const QString &id);
    void confirmRemoval(const Account &account);
    void followSigningIn();

    AccountsSettingsModel &m_model;
    QWidget *m_body;
    AccountSections *m_sections;
    QHash<QString, QPointer<AccountUsageRow>> m_rows;
    QHash<QString, Buttons> m_buttons;
    SetGroup *m_form;
    SetSelect<QString> *m_tool;
    SetField *m_name;
    SetField *m_payer;
    QPushButton *m_add;
    QPushButton *m_ownLogin;
    SetGroup *m_failover;
    SetSwitch *m_failoverSwitch;
    QTimer m_tick;
    WakeWatch *m_wake;
    QPointer<AccountSignInSheet> m_sheet;
    QPointer<QMessageBox> m_confirm;
    int m_rowChanges = 0;
};

} // namespace talvo
