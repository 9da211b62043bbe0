/*
 * Stacks the page's sections in a column and keeps the login switch in step with an OpenAtLogin it
 * refers to but doesn't own. A turn of the switch goes out as a request and nothing more. The
 * switch, its enabled state and the group's problem are written in present(), which runs at
 * construction and on each changed signal.
 */
#include "ui/settings/generalsettingsview.h"

#include "core/settings/openatlogin.h"
#include "ui/settings/notificationssection.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/voicesection.h"

#include <QVBoxLayout>

namespace talvo {

GeneralSettingsView::GeneralSettingsView(OpenAtLogin &openAtLogin, Settings &settings,
                                         NotificationAccess &notifications, QWidget *parent)
    : QWidget(parent)
    , m_openAtLogin(openAtLogin)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_login = new SetGroup(std::nullopt, std::nullopt, this);
    m_switch = new SetSwitch(tr("Open at login"));
    m_switch->setAccessibleName(tr("Open at login"));
    m_login->addRow(new SetRow(tr("Open at login"), m_switch));
    // Only the user's turn acts: the switch shows the entry as it is, set silently.
    connect(m_switch, &SetSwitch::requested, this, [this](bool on) { m_openAtLogin.request(on); });
    column->addWidget(m_login);
    column->addWidget(new VoiceSection(
        tr("When you talk to Talvo with the talk key, your words show as you speak and Talvo answers in writing. "
           "Hands-free, it listens again for your answer once its reply shows, until you press the key or say "
           "\u201cstop\u201d."),
        settings, this));
    column->addWidget(new NotificationsSection(notifications, this));
    column->addStretch(1);
    connect(&m_openAtLogin, &OpenAtLogin::changed, this, &GeneralSettingsView::present);
    // The signal covers later changes only, so the first state is read here.
    present();
}

void GeneralSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // present() isn't called here: the widgets alter only if the refresh leads to a changed
    // signal.
    m_openAtLogin.refresh();
}

void GeneralSettingsView::present()
{
    m_switch->setOn(m_openAtLogin.isOn());
    m_switch->setEnabled(!m_openAtLogin.isBusy());
    m_login->setProblem(m_openAtLogin.problem());
}

} // namespace talvo
