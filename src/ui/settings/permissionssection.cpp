/*
 * Draws the permissions model's state into one group: a message row, the default mode's picker, a
 * line for an empty rule list, and one row per saved rule. The constructor builds the fixed rows
 * once, and present() then decides from the model which of them show, both at the start and after
 * each change. Picks and Remove clicks go to the model and leave the display alone; the new state
 * comes back through its changed signal. While the section is on screen it tells the model's
 * loader so.
 */
#include "ui/settings/permissionssection.h"

#include "core/settings/permissionsmodel.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setselect.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

QList<SetOption<std::optional<RunnerMode>>> modeOptions()
{
    QList<SetOption<std::optional<RunnerMode>>> options;
    for (const PermissionsModel::ModeText &mode : PermissionsModel::modes())
        options.append({mode.mode, mode.label});
    return options;
}

// Gives the sentence under the picker for the mode in force. A mode that is not in the model's
// list gives nothing, so the row has no explanation then.
std::optional<QString> aboutMode(std::optional<RunnerMode> mode)
{
    for (const PermissionsModel::ModeText &text : PermissionsModel::modes())
        if (mode == text.mode)
            return text.about;
    return std::nullopt;
}

} // namespace

PermissionsSection::PermissionsSection(PermissionsModel &model, QWidget *parent, bool cards)
    : QWidget(parent)
    , m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group = new SetGroup(tr("Permissions"),
                           tr("Ask: the agent asks before it edits or runs anything. Always allow saves a rule, so it "
                              "doesn’t ask again; remove the rule to be asked again."),
                           this);
    m_group->setCards(cards);
    m_group->card().keepsFocusOnTheCard();
    layout->addWidget(m_group);

    m_message = makeMessageRow(QString());
    m_group->addRow(m_message);
    m_mode = new SetSelect<std::optional<RunnerMode>>(tr("Default mode"), modeOptions(), std::nullopt);
    // With one mode in force and another picked, the picker first jumps back to the one in force;
    // present() moves it once the model reports the change. A pick without a mode changes nothing.
    m_mode->onPicked(this, [this](const std::optional<RunnerMode> &mode) {
        m_mode->setSelection(m_model.defaultMode()); // the feed's value shows until it changes
        if (mode)
            m_model.changeDefault(*mode);
    });
    m_modeRow = new SetRow(tr("Default mode"), m_mode);
    m_group->addRow(m_modeRow);
    auto *noRules = new SetAbout(tr("No saved rules"), Palette::textTertiary);
    noRules->setContentsMargins(Metrics::setRowInsets);
    m_noRules = noRules;
    m_group->addRow(m_noRules);

    connect(&m_model, &PermissionsModel::changed, this, &PermissionsSection::present);
    present();
}

void PermissionsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.loader().setShown(true);
}

// Must mirror showEvent(), or the loader would go on taking the section for shown.
void PermissionsSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.loader().setShown(false);
}

void PermissionsSection::present()
{
    const bool runner = m_model.hasRunner();
    const std::optional<RunnerMode> mode = m_model.defaultMode();
    const std::optional<QList<RunnerRule>> &rules = m_model.rules();
    // Either answer is enough to list. With a mode but no rules answer, the mode row shows, while
    // the empty line and the rule rows stay away.
    const bool listing = runner && (mode || rules);
    m_group->setProblem(m_model.problem());

    // That the runner doesn't ask is said only once it has answered: never from no answer.
    m_message->setVisible(!listing && (!runner || m_model.rulesAnswered()));
    // The second text is seen only with a runner that has answered about rules and gave neither a
    // mode nor a rule list.
    m_message->setLabel(!runner ? tr("Set the runner's address first.")
                                : tr("This runner doesn't ask before agents act."));
    m_modeRow->setVisible(listing);
    m_mode->setSelection(mode);
    m_modeRow->setAbout(aboutMode(mode));
    // An answered but empty list is not the same as no answer: only the first may claim that there
    // are no rules.
    m_noRules->setVisible(listing && rules && rules->isEmpty());

    const QList<RunnerRule> shown = listing && rules ? *rules : QList<RunnerRule>();
    // The row callbacks hold a guarded pointer, since a button's click handler must not reach a
    // section that is gone.
    QPointer<PermissionsSection> self(this);
    // Takes the rules, a key for each, a builder for a new row and an updater for a row that is
    // kept.
    m_group->card().setRows<RunnerRule>(
        shown, [](const RunnerRule &rule) { return rule.id; },
        [self](const RunnerRule &rule) -> QWidget * {
            const QString id = rule.id;
            auto *remove = makeSetButton(tr("Remove"), tr("Remove %1").arg(rule.rule), true);
            auto *row = new SetRow(rule.rule, remove, PermissionsModel::summary(rule));
            makeSetText(&row->labelView(), fontFor(FontRole::inlineCode), Palette::coral);
            // The handler keeps only the id, which is also the row's key, so it stays right when
            // the updater below changes the rule's text.
            QObject::connect(remove, &QPushButton::clicked, remove, [self, id] {
                if (self)
                    self->m_model.remove(id);
            });
            return row;
        },
        [](QWidget *widget, const RunnerRule &rule) {
            // The cast holds because the builder above returns nothing but a SetRow.
            auto *row = static_cast<SetRow *>(widget);
            row->setLabel(rule.rule);
            row->setAbout(PermissionsModel::summary(rule));
            row->control()->setAccessibleName(tr("Remove %1").arg(rule.rule));
        });
}

} // namespace talvo
