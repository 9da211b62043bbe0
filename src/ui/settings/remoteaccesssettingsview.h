#pragma once

// The remote access page: signs this computer in with Google or Apple, turns remote access on
// and off, shows the hostname and the tunnel's state, and forgets this computer after asking.
// Remote access does the work; the page shows its state as it changes and starts its
// operations, which go on when the page goes.
//
// Opened for the spotlight on remote access, it rings the sign-in buttons (not set up) or the
// switch (set up and off); once remote access comes on it sends the user on to pair a phone
// on the runner page. Leaving it ends that spotlight.

#include "core/remote/controlplane.h"
#include "ui/design/animationclock.h"
#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

#include <QCoroTask>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;

namespace talvo {

class ChatState;
class RemoteAccess;
class SetGroup;
class SetRow;
class SetSwitch;
class SetValue;
class Spotlit;

// A provider's own sign-in button, 40 px high across its column: white for Google, black for
// Apple, the mark before the words, a spinner in the mark's place while it works.
class SignInButton : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int buttonHeight = 40;
    static constexpr qreal radius = 8;
    static constexpr int markSide = 18;
    static constexpr int markGap = 10;

    explicit SignInButton(ControlPlane::Provider provider, QWidget *parent = nullptr);

    ControlPlane::Provider provider() const { return m_provider; }
    bool isWorking() const { return m_working; }
    void setWorking(bool working);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ControlPlane::Provider m_provider;
    bool m_working = false;
    HoverFade m_hover;
    ClockSubscription m_clock;
};

class RemoteAccessSettingsView : public QWidget
{
    Q_OBJECT
public:
    // `remote` outlives the page; `window` holds the spotlight and opens the runner page.
    RemoteAccessSettingsView(RemoteAccess &remote, ChatState *window, QWidget *parent = nullptr);

    SetGroup &accountGroup() const { return *m_account; }
    SetGroup &remoteGroup() const { return *m_remoteGroup; }
    // The sign-in buttons shown, in the providers' order.
    QList<SignInButton *> signInButtons() const;
    Spotlit &signInRing() const { return *m_signInRing; }
    Spotlit &switchRing() const { return *m_switchRing; }
    SetSwitch &remoteSwitch() const { return *m_switch; }
    SetValue &accountValue() const { return *m_accountValue; }
    SetValue &hostnameValue() const { return *m_hostnameValue; }
    SetValue &statusValue() const { return *m_statusValue; }
    SetRow &hostnameRow() const { return *m_hostnameRow; }
    SetRow &forgetRow() const { return *m_forgetRow; }
    QPushButton &forgetButton() const { return *m_forget; }
    QMessageBox *forgetBox() const { return m_forgetBox; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present();
    void showButtons();
    void onChanged();
    void signIn(ControlPlane::Provider provider);
    void confirmForget();
    static QCoro::Task<> signInWith(QPointer<RemoteAccessSettingsView> self, QPointer<RemoteAccess> remote,
                                    ControlPlane::Provider provider);

    RemoteAccess &m_remote;
    QPointer<ChatState> m_window;
    bool m_wasOn;
    std::optional<ControlPlane::Provider> m_signingIn;

    SetGroup *m_account;
    QWidget *m_buttons;
    Spotlit *m_signInRing;
    QList<SignInButton *> m_signInButtons;
    SetRow *m_accountRow;
    SetValue *m_accountValue;
    SetGroup *m_remoteGroup;
    SetSwitch *m_switch;
    Spotlit *m_switchRing;
    SetRow *m_switchRow;
    SetRow *m_hostnameRow;
    SetValue *m_hostnameValue;
    SetValue *m_statusValue;
    SetRow *m_forgetRow;
    QPushButton *m_forget;
    QPointer<QMessageBox> m_forgetBox;
};

} // namespace talvo
