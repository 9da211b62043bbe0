#pragma once

// The models page: the model and effort of each coding agent for new jobs on the runner
// followed, once the runner's choices and the feed's settings are known; fixed defaults for a
// runner that offers no model settings; a waiting line, with the last load's sentence,
// otherwise.

#include <QWidget>

namespace talvo {

class ModelsSettingsModel;
class RunnerModelsSections;
class SetGroup;
class SetRow;

class ModelsSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit ModelsSettingsView(ModelsSettingsModel &model, QWidget *parent = nullptr);

    SetGroup &waitingGroup() const { return *m_waiting; }
    SetGroup &fixedGroup() const { return *m_fixed; }
    // The pickers, while they show.
    RunnerModelsSections *sections() const { return m_sections; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present();

    ModelsSettingsModel &m_model;
    SetGroup *m_waiting;
    SetRow *m_waitingRow;
    SetGroup *m_fixed;
    RunnerModelsSections *m_sections = nullptr;
    QString m_sectionsPlace;
};

} // namespace talvo
