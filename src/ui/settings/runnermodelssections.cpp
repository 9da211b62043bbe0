/*
 * Builds a group of pickers for each coding agent and keeps them in step with the model. The
 * constructor creates the groups and, through addSelect(), one empty picker per field; present()
 * then fills them from the current settings and the runner's options. A pick goes back to the
 * model with its field. The map from field to picker joins both directions, so a picker added
 * through addSelect() is refreshed without further code.
 */
#include "ui/settings/runnermodelssections.h"

#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setselect.h"

#include <QVBoxLayout>

namespace talvo {

namespace {

// Keeps the order of the choices, which is therefore the order in the picker.
QList<SetOption<QString>> options(const QList<AgentModelsModel::Choice> &choices)
{
    QList<SetOption<QString>> made;
    for (const AgentModelsModel::Choice &choice : choices)
        made.append({choice.value, choice.label});
    return made;
}

} // namespace

RunnerModelsSections::RunnerModelsSections(AgentModelsModel &model, std::optional<QString> place,
                                           std::optional<QString> footer, QWidget *parent, bool cards)
    : QWidget(parent)
    , m_model(model)
    , m_footer(std::move(footer))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a place of “on build-box” the first title becomes “Claude Code on build-box”; without
    // one it stays “Claude Code”.
    const auto titled = [&place](const QString &title) { return place ? title + QLatin1Char(' ') + *place : title; };
    m_claude = new SetGroup(titled(tr("Claude Code")), std::nullopt, this);
    m_codex = new SetGroup(titled(tr("Codex")), std::nullopt, this);
    m_cursor = new SetGroup(titled(tr("Cursor")), std::nullopt, this);
    // This order is also the order on screen, and present() counts on it when it decides which
    // group comes last.
    for (SetGroup *group : {m_claude, m_codex, m_cursor}) {
        group->setCards(cards);
        layout->addWidget(group);
    }
    using Field = AgentModelsModel::Field;
    // The row label is short because the group's title names the agent. The picker's own title
    // carries the agent too, since “Model” occurs in all three groups. Cursor gets no effort
    // pickers.
    addSelect(m_claude, Field::claudeModel, tr("Model"), tr("Claude Code model"));
    addSelect(m_claude, Field::claudeEffort, tr("Effort"), tr("Claude Code effort"));
    addSelect(m_claude, Field::claudeComplexEffort, tr("Complex job effort"), tr("Claude Code complex job effort"));
    addSelect(m_codex, Field::codexModel, tr("Model"), tr("Codex model"));
    addSelect(m_codex, Field::codexEffort, tr("Effort"), tr("Codex effort"));
    addSelect(m_codex, Field::codexComplexEffort, tr("Complex job effort"), tr("Codex complex job effort"));
    addSelect(m_cursor, Field::cursorModel, tr("Model"), tr("Cursor model"));
    connect(&m_model, &AgentModelsModel::changed, this, &RunnerModelsSections::present);
    present();
}

SetRow *RunnerModelsSections::addSelect(SetGroup *group, AgentModelsModel::Field field, const QString &row,
                                        const QString &title)
{
    // Starts without options or a selection; present() supplies both, and finds the picker only
    // through m_selects.
    auto *select = new SetSelect<QString>(title, {}, QString());
    select->onPicked(this, [this, field](const QString &value) { m_model.pick(field, value); });
    m_selects.insert(field, select);
    auto *made = new SetRow(row, select);
    group->addRow(made);
    return made;
}

void RunnerModelsSections::present()
{
    const std::optional<ModelSettings> settings = m_model.current();
    const std::optional<ModelOptions> &offered = m_model.options();
    const bool shown = settings && offered;
    // Testing `shown` first keeps `offered` from being dereferenced while it is empty.
    const bool cursor = shown && offered->cursor.has_value();
    m_claude->setVisible(shown);
    m_codex->setVisible(shown);
    m_cursor->setVisible(cursor);
    // Everything below dereferences both optionals. The pickers keep their old contents meanwhile,
    // out of sight in hidden groups.
    if (!shown)
        return;
    for (auto it = m_selects.begin(); it != m_selects.end(); ++it) {
        // The options go in before the selection, so the value is set against the list it belongs
        // to.
        it.value()->setOptions(options(AgentModelsModel::choices(*offered, *settings, it.key())));
        it.value()->setSelection(AgentModelsModel::value(*settings, it.key()));
    }
    // Claude Code can't be last, because Codex is shown whenever it is.
    SetGroup *last = cursor ? m_cursor : m_codex;
    for (SetGroup *group : {m_codex, m_cursor}) {
        // The group that isn't last is cleared explicitly. When Cursor appears, the footer and
        // problem move from Codex to Cursor instead of standing under both.
        group->setFooter(group == last ? m_footer : std::nullopt);
        group->setProblem(group == last ? m_model.problem() : std::nullopt);
    }
}

} // namespace talvo
