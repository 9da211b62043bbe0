#pragma once

// The runner's default permission mode and its saved rules, each with Remove. The rules are
// widget rows kept by id, so a load that changes nothing changes no widget.

#include "core/records/api/runnermode.h"

#include <QWidget>

#include <optional>

namespace talvo {

class PermissionsModel;
class SetGroup;
class SetRow;
template<typename T>
class SetSelect;

class PermissionsSection : public QWidget
{
    Q_OBJECT
public:
    // `cards`: as a settings page's cards (the default), else as a plain form section.
    explicit PermissionsSection(PermissionsModel &model, QWidget *parent = nullptr, bool cards = true);

    SetGroup &group() const { return *m_group; }
    SetSelect<std::optional<RunnerMode>> &modeSelect() const { return *m_mode; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present();

    PermissionsModel &m_model;
    SetGroup *m_group;
    SetRow *m_message;
    SetRow *m_modeRow;
    SetSelect<std::optional<RunnerMode>> *m_mode;
    QWidget *m_noRules;
};

} // namespace talvo
