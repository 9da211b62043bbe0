#pragma once

// The sharing page: this computer lent to the members of the user's workspace (when, to
// whom, how many jobs, what machine, what work, and the state of the virtual machine's
// image), the guest jobs running here now with Stop and Stop All, and the usage of the user's
// pay-by-use accounts shared with one member or everyone. Every group's rows are kept by key,
// so a poll that changes nothing changes no widget: an open menu and the focus survive it.
// The whole page waits while the sharing switch or an account's share is saved.

#include "ui/settings/setcard.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

namespace talvo {

class SetGroup;
class SharingModel;

class SharingSettingsView : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `now` dates the guest jobs; the system's clock when empty.
    explicit SharingSettingsView(SharingModel &model, Clock now = {}, QWidget *parent = nullptr);

    // The group shown while the runner tells nothing of this computer's sharing.
    SetGroup &messageGroup() const { return *m_message; }
    SetGroup &computerGroup() const { return *m_computer; }
    SetGroup &guestsGroup() const { return *m_guests; }
    SetGroup &usageGroup() const { return *m_usage; }
    SetGroup &keptGroup() const { return *m_kept; }

    // What the last refresh did to the rows of every group, for the benchmark and the tests.
    SetCard::Changes lastChanges() const { return m_changes; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present();
    void presentComputer();
    void presentGuests();
    void presentUsage();
    void confirmStopAll();

    SharingModel &m_model;
    Clock m_now;
    SetGroup *m_message;
    QWidget *m_messageRow;
    SetGroup *m_computer;
    SetGroup *m_guests;
    SetGroup *m_usage;
    SetGroup *m_kept;
    SetCard::Changes m_changes;
};

} // namespace talvo
