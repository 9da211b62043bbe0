/*
 * Shows the runner's routines as a group of rows that follows the model. When the model reports a
 * change, present() rewrites the message row and hands the list to the card, which matches rows to
 * routines by id and calls makeRow() or updateRow(). Presses travel the other way: a row's handler
 * passes its routine's id to the model, and deletion goes through a question first. The handlers
 * redraw nothing themselves; new state comes back through the model's signal. Showing and hiding
 * the widget is passed on to the model's loader.
 */
#include "ui/settings/routinessection.h"

#include "core/records/api/routine.h"
#include "core/settings/routinesmodel.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setswitch.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

// The row's three controls, found again when the routine changes.
struct RoutineControls : QWidget
{
    QPushButton *run = nullptr;
    QPushButton *remove = nullptr;
    SetSwitch *enabled = nullptr;
    // Set once in makeRow(). Rows are matched by this id, so updateRow() has no need to touch it.
    QString id;
    // Rewritten by updateRow(), so the delete question uses the routine's current name even after
    // a rename.
    QString name;
};

} // namespace

// An empty `now` is replaced by a UTC clock here, so the rest of the class can call m_now()
// without checking it.
RoutinesSection::RoutinesSection(RoutinesModel &model, Clock now, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group = new SetGroup(tr("Routines"),
                           tr("Ask Talvo for one, like “every weekday at 9, review the open pull requests in talvi”: "
                              "it waits for your OK in the inbox. Each run is a job on Home, under Routines, with "
                              "the same checks as any job."),
                           this);
    layout->addWidget(m_group);
    // Made empty because present() picks the words; it has to exist before the first present(),
    // which uses it unconditionally.
    m_message = makeMessageRow(QString());
    m_group->addRow(m_message);
    connect(&m_model, &RoutinesModel::changed, this, &RoutinesSection::present);
    // The signal only tells of later changes, so what the model already holds is drawn here.
    present();
}

void RoutinesSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.loader().setShown(true);
}

void RoutinesSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.loader().setShown(false);
}

void RoutinesSection::present()
{
    const std::optional<QList<RunnerRoutine>> &routines = m_model.routines();
    m_group->setProblem(m_model.problem());
    auto *message = static_cast<SetRow *>(m_message);
    // A known list, even an empty one, is told apart from no list at all. With two routines the
    // label still becomes “No routines yet”, but the row is hidden just below.
    if (routines)
        message->setLabel(tr("No routines yet"));
    else if (m_model.hasRunner())
        message->setLabel(tr("This runner has no routines."));
    else
        message->setLabel(tr("Set the runner's address first."));
    m_message->setVisible(!routines || routines->isEmpty());
    // A missing list is passed as an empty one, so the message stands without routine rows beside
    // it. The three callbacks give the key, build a row and refresh a row.
    m_changes = m_group->card().setRows<RunnerRoutine>(
        routines.value_or(QList<RunnerRoutine>()), [](const RunnerRoutine &routine) { return routine.id; },
        [this](const RunnerRoutine &routine) { return makeRow(routine); },
        [this](QWidget *row, const RunnerRoutine &routine) { updateRow(row, routine); });
}

QWidget *RoutinesSection::makeRow(const RunnerRoutine &routine)
{
    auto *controls = new RoutineControls;
    auto *line = new QHBoxLayout(controls);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    controls->run = makeSetButton(tr("Run now"), QString(), false, controls);
    controls->remove = makeSetButton(tr("Delete"), QString(), true, controls);
    controls->enabled = new SetSwitch(routine.name, controls);
    line->addWidget(controls->run, 0, Qt::AlignVCenter);
    line->addWidget(controls->remove, 0, Qt::AlignVCenter);
    line->addWidget(controls->enabled, 0, Qt::AlignVCenter);
    controls->id = routine.id;
    // The handlers read id and name from the controls when pressed. They must not hold on to
    // `routine`, a reference that need not outlive this call.
    QPointer<RoutineControls> at(controls);
    connect(controls->run, &QPushButton::clicked, this, [this, at] {
        if (at)
            m_model.runNow(at->id);
    });
    connect(controls->remove, &QPushButton::clicked, this, [this, at] {
        if (at)
            confirmDelete(at->id, at->name);
    });
    connect(controls->enabled, &SetSwitch::requested, this, [this, at](bool on) {
        if (at)
            m_model.setEnabled(at->id, on);
    });
    auto *row = new SetRow(routine.name, controls, routine.lastRunText(m_now()));
    // Fills in what can change later, such as the switch's state and the accessible names, so that
    // first build and refresh share one path.
    updateRow(row, routine);
    return row;
}

void RoutinesSection::updateRow(QWidget *widget, const RunnerRoutine &routine)
{
    // Both casts are unchecked: they hold because makeRow() builds a SetRow around a
    // RoutineControls. Changing the row's structure there means changing it here.
    auto *row = static_cast<SetRow *>(widget);
    auto *controls = static_cast<RoutineControls *>(row->control());
    controls->name = routine.name;
    row->setLabel(routine.name);
    row->setAbout(routine.lastRunText(m_now()));
    controls->run->setAccessibleName(tr("Run %1 now").arg(routine.name));
    controls->remove->setAccessibleName(tr("Delete %1").arg(routine.name));
    controls->enabled->setOn(routine.enabled);
    // The name says what a press would do, not the present state: an enabled routine “Backup”
    // reads “Pause Backup”, a paused one “Resume Backup”.
    controls->enabled->setAccessibleName(routine.enabled ? tr("Pause %1").arg(routine.name)
                                                         : tr("Resume %1").arg(routine.name));
}

void RoutinesSection::confirmDelete(const QString &id, const QString &name)
{
    // The answer may come after this section is gone, hence the guarded pointer. The id is copied
    // into the callback because the parameter refers to a string inside the row's controls, which
    // may go too.
    QPointer<RoutinesSection> self(this);
    askToConfirm(this, tr("Delete %1?").arg(name), tr("It won't run again. The jobs it started stay."), tr("Delete"),
                 [self, id] {
                     if (self)
                         self->m_model.remove(id);
                 });
}

} // namespace talvo
