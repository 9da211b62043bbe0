/*
 * Switches the page between a waiting message, fixed read-only rows and editable sections by the
 * model's state. The first two groups are built once and then shown or hidden, while the sections
 * are made and deleted as needed. present() does this at construction and on each changed signal.
 * Showing or hiding the page is passed on to the model's loader.
 */
#include "ui/settings/modelssettingsview.h"

#include "core/settings/modelssettingsmodel.h"
#include "ui/settings/runnermodelssections.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setvalue.h"

#include <QVBoxLayout>

namespace talvo {

ModelsSettingsView::ModelsSettingsView(ModelsSettingsModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_waiting = new SetGroup(std::nullopt, std::nullopt, this);
    m_waitingRow = makeMessageRow(QString());
    m_waiting->addRow(m_waitingRow);
    column->addWidget(m_waiting);
    // present() sets the title, because it names the place the runner is on.
    m_fixed = new SetGroup(QString(), tr("Talvo’s engine doesn’t let you change these yet."), this);
    m_fixed->addRow(new SetRow(tr("Jobs"), new SetValue(tr("Each tool’s own default"), false),
                               tr("Unless Talvo picks a model for a job, as you ask it to.")));
    m_fixed->addRow(new SetRow(tr("Conversations"), new SetValue(tr("Sonnet 5.5 on Claude Code"), false),
                               tr("Codex’s own model when a conversation runs on Codex.")));
    column->addWidget(m_fixed);
    column->addStretch(1);
    connect(&m_model, &ModelsSettingsModel::changed, this, &ModelsSettingsView::present);
    present();
}

// Pairs with hideEvent(): each tells the loader its half, so a change to one needs the same in the
// other.
void ModelsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.loader().setShown(true);
}

void ModelsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.loader().setShown(false);
}

void ModelsSettingsView::present()
{
    const ModelsSettingsModel::State state = m_model.state();
    const bool local = m_model.isLocal();
    const QString place = m_model.placeName();

    m_waiting->setVisible(state == ModelsSettingsModel::State::waiting);
    m_waiting->setProblem(m_model.problem());
    m_waitingRow->setLabel(local ? tr("Waiting for the runner on this computer…") : tr("Waiting for %1…").arg(place));

    m_fixed->setVisible(state == ModelsSettingsModel::State::fixed);
    m_fixed->setTitle(local ? tr("On this computer") : tr("On %1").arg(place));

    // The sections name their place in their headings: made again when the place changes.
    const QString sectionsPlace = local ? tr("on this computer") : tr("on %1").arg(place);
    const bool editable = state == ModelsSettingsModel::State::editable;
    // Sections made for "on this computer" go when the place becomes another one or the state is
    // no longer editable. In other cases they stay, so a plain changed signal doesn't rebuild
    // them.
    if (m_sections && (!editable || m_sectionsPlace != sectionsPlace)) {
        delete m_sections;
        // Cleared so that the next test makes new sections in the same pass, and no later call
        // uses the deleted ones.
        m_sections = nullptr;
    }
    if (editable && !m_sections) {
        m_sectionsPlace = sectionsPlace;
        const std::optional<QString> footer = local
            ? std::optional<QString>(tr("New jobs on this computer use these. Talvo’s brain stays on Haiku: it "
                                        "plans and answers in the conversation, so it should be quick."))
            : std::nullopt;
        m_sections = new RunnerModelsSections(m_model.sections(), sectionsPlace, footer, this);
        // The waiting group is at 0, the fixed one at 1 and the stretch at 2, so inserting at 2
        // puts the sections above the stretch. The cast holds because the constructor installs a
        // QVBoxLayout.
        static_cast<QVBoxLayout *>(layout())->insertWidget(2, m_sections);
    }
}

} // namespace talvo
