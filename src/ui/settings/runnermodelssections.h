#pragma once

// The model and effort of each coding agent: Claude Code, Codex and, when the runner offers
// it, Cursor. Nothing shows until the runner's options and some settings are known. The last
// group shown carries the footer and the sentence of a failed save.

#include "core/settings/agentmodelsmodel.h"

#include <QMap>
#include <QWidget>

#include <optional>

namespace talvo {

class SetGroup;
class SetRow;
template<typename T>
class SetSelect;

class RunnerModelsSections : public QWidget
{
    Q_OBJECT
public:
    // `cards`: as a settings page's cards (the default), else as a plain form section.
    RunnerModelsSections(AgentModelsModel &model, std::optional<QString> place, std::optional<QString> footer,
                         QWidget *parent = nullptr, bool cards = true);

    SetSelect<QString> *select(AgentModelsModel::Field field) const { return m_selects.value(field); }
    SetGroup &claude() const { return *m_claude; }
    SetGroup &codex() const { return *m_codex; }
    SetGroup &cursor() const { return *m_cursor; }

private:
    void present();
    SetRow *addSelect(SetGroup *group, AgentModelsModel::Field field, const QString &row, const QString &title);

    AgentModelsModel &m_model;
    std::optional<QString> m_footer;
    SetGroup *m_claude;
    SetGroup *m_codex;
    SetGroup *m_cursor;
    QMap<AgentModelsModel::Field, SetSelect<QString> *> m_selects;
};

} // namespace talvo
