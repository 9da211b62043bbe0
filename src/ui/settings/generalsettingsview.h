#pragma once

// The general settings page: whether Talvo opens at login, the language voice input writes
// in, and whether its notifications show.

#include <QWidget>

namespace talvo {

class NotificationAccess;
class OpenAtLogin;
class SetGroup;
class SetSwitch;
class Settings;

class GeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    GeneralSettingsView(OpenAtLogin &openAtLogin, Settings &settings, NotificationAccess &notifications,
                        QWidget *parent = nullptr);

    SetGroup &loginGroup() const { return *m_login; }
    SetSwitch &loginSwitch() const { return *m_switch; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void present();

    OpenAtLogin &m_openAtLogin;
    SetGroup *m_login;
    SetSwitch *m_switch;
};

} // namespace talvo
