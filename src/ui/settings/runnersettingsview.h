#pragma once

// The runner page: which runner Talvo follows (the one on this computer, run as the user's
// service, or one at an address) and how it stands, moving install.sh's runner into Talvo,
// keeping this computer awake for it, the runner's permissions and routines, this computer's
// build checks, the paired watches, the publishing key and pairing a phone.

#include "core/settings/runnertexts.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMessageBox;
class QPushButton;

namespace talvo {

class MacAvailability;
class RunnerLoginItem;
class RunnerSettingsModel;
class SetField;
class SetGroup;
class SetRow;
class SetSwitch;
class SetValue;
struct PairedWatch;
template<typename T>
class SetSegmented;

class RunnerSettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Parts
    {
        RunnerSettingsModel &model;
        RunnerLoginItem &loginItem;
        MacAvailability *availability = nullptr; // none: no keep-awake group
        // The sections other models make, placed in the page's order and owned by it.
        QWidget *permissions = nullptr;
        QWidget *routines = nullptr;
        QWidget *pairing = nullptr;
    };

    // How long the address may rest untouched before it counts as typed.
    static constexpr int addressPauseMs = 600;

    explicit RunnerSettingsView(Parts parts, QWidget *parent = nullptr);

    SetGroup &runnerGroup() const { return *m_runner; }
    SetGroup &awakeGroup() const { return *m_awake; }
    SetGroup &checksGroup() const { return *m_checks; }
    SetGroup &watchesGroup() const { return *m_watches; }
    SetGroup &publishingGroup() const { return *m_publishing; }
    SetSegmented<bool> &modeChoice() const { return *m_mode; }
    QPushButton &turnOnButton() const { return *m_turnOn; }
    QPushButton &moveButton() const { return *m_move; }
    SetField &addressField() const { return *m_address; }
    SetRow &addressRow() const { return *m_addressRow; }
    SetValue &serviceValue() const { return *m_service; }
    SetValue &statusValue() const { return *m_status; }
    SetValue &publishingValue() const { return *m_publishingKey; }
    // The Remove button of the watch `id`, while it is listed.
    QPushButton *removeButton(const QString &id) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildRunnerGroup();
    void buildAwakeGroup();
    void buildLowerGroups();
    void present();
    void presentRunner();
    void presentAddressNote();
    void presentWatches();
    // The user's choice of where the runner is.
    void choose(bool onThisMac);
    void commitAddress();
    void confirmMove();
    void refreshLoginItem();

    RunnerSettingsModel &m_model;
    RunnerLoginItem &m_loginItem;
    MacAvailability *m_availability;
    QWidget *m_routines;

    SetGroup *m_runner;
    SetRow *m_modeRow;
    SetSegmented<bool> *m_mode;
    SetRow *m_turnOnRow;
    QPushButton *m_turnOn;
    SetRow *m_serviceRow;
    SetValue *m_service;
    QPushButton *m_move;
    SetRow *m_addressRow;
    SetField *m_address;
    SetValue *m_status;
    SetRow *m_worktreesRow;
    SetValue *m_worktrees;
    SetRow *m_cleanupRow;
    SetValue *m_cleanup;

    SetGroup *m_awake = nullptr;
    SetSwitch *m_keepAwake = nullptr;
    SetValue *m_availabilityValue = nullptr;

    SetGroup *m_checks;
    SetSwitch *m_mergeChecks;
    SetSwitch *m_appleChecks;
    SetGroup *m_watches;
    SetRow *m_noWatches;
    SetGroup *m_publishing;
    SetValue *m_publishingKey;
    SetRow *m_retryRow;

    QTimer m_addressPause;
    std::optional<QString> m_addressProblem; // the last address refused, until one is taken
    // The page took the runner off this computer: the removal's outcome stays in sight.
    bool m_leftThisComputer = false;
    QPointer<QMessageBox> m_moveBox;
};

} // namespace talvo
