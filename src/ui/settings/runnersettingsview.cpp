/*
 * Lays out the runner page and redraws it from three sources: the settings model, the login item
 * that manages the user service, and optionally the availability object. The constructor builds
 * the groups first, then connects the signals and draws once. Changes in the model or availability
 * redraw the whole page through present(), while the login item's signals redraw only the runner
 * group. Choosing where the runner is updates the model first and then starts the service change
 * as a detached task. A typed address waits for a pause, a commit or the page hiding before it
 * reaches the model.
 */
#include "ui/settings/runnersettingsview.h"

#include "core/app/macavailability.h"
#include "core/app/runnerloginitem.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/settings/runnersettingsmodel.h"
#include "ui/design/palette.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setsegmented.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/setvalue.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

// A row's control made of several widgets side by side.
QWidget *controls(std::initializer_list<QWidget *> widgets)
{
    // Adding a widget to the layout makes it a child of this box, so the row's buttons sit one
    // level down and are found by a recursive findChild().
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget *widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

RunnerTexts::Service serviceState(RunnerLoginItem::Status status)
{
    switch (status) {
    case RunnerLoginItem::Status::enabled:
        return RunnerTexts::Service::runs;
    case RunnerLoginItem::Status::notFound:
        return RunnerTexts::Service::missing;
    // A service still waiting for approval isn't running, so it is reported as off, like one that
    // was not registered. With no default label, a compiler can point out a status added later.
    case RunnerLoginItem::Status::notRegistered:
    case RunnerLoginItem::Status::requiresApproval:
        break;
    }
    return RunnerTexts::Service::off;
}

} // namespace

RunnerSettingsView::RunnerSettingsView(Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_model(parts.model)
    , m_loginItem(parts.loginItem)
    , m_availability(parts.availability)
    , m_routines(parts.routines)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildRunnerGroup();
    column->addWidget(m_runner);
    // Without an availability object m_awake stays null, which present() checks before it touches
    // the group's widgets.
    if (m_availability) {
        buildAwakeGroup();
        column->addWidget(m_awake);
    }
    // Null sections are skipped. The others become children of this page when they enter the
    // layout, between the keep-awake group and the checks.
    for (QWidget *section : {parts.permissions, parts.routines})
        if (section)
            column->addWidget(section);
    buildLowerGroups();
    column->addWidget(m_checks);
    column->addWidget(m_watches);
    column->addWidget(m_publishing);
    if (parts.pairing)
        column->addWidget(parts.pairing);
    column->addStretch(1);

    // Each edit starts the timer again, so only the last one counts: with the 600 ms pause, edits
    // at 0, 200 and 500 ms lead to one commit at 1100 ms.
    m_addressPause.setSingleShot(true);
    m_addressPause.setInterval(addressPauseMs);
    connect(&m_addressPause, &QTimer::timeout, this, &RunnerSettingsView::commitAddress);

    connect(&m_model, &RunnerSettingsModel::changed, this, &RunnerSettingsView::present);
    // These concern only the user service, so the runner group alone is redrawn. One loop can
    // connect them because the four signals have the same type.
    for (auto signal : {&RunnerLoginItem::statusChanged, &RunnerLoginItem::problemChanged,
                        &RunnerLoginItem::byScriptChanged, &RunnerLoginItem::busyChanged})
        connect(&m_loginItem, signal, this, &RunnerSettingsView::presentRunner);
    // Coming back from a terminal where the unit was unmasked or enabled shows it at once.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden page skips the read, since showEvent() does it when the page next appears.
        if (state == Qt::ApplicationActive && isVisible())
            refreshLoginItem();
    });
    // Has to come after all the build functions: present() dereferences the widgets they create,
    // and most of those pointers have no value before then.
    present();
}

// Creates every row the group can need, whatever the current mode. presentRunner() then shows the
// mode choice or the Turn On row, and the service or the address row, so switching mode rebuilds
// nothing.
void RunnerSettingsView::buildRunnerGroup()
{
    m_runner = new SetGroup(tr("Runner"), std::nullopt, this);

    m_mode =
        new SetSegmented<bool>(tr("Runner"), {{true, tr("This computer")}, {false, tr("Remote")}}, m_model.onThisMac());
    m_mode->onPicked(this, [this](const bool &onThisMac) { choose(onThisMac); });
    m_modeRow = new SetRow(tr("Runner"), m_mode);
    m_runner->addRow(m_modeRow);

    m_turnOn = makeSetButton(tr("Turn On"), QString(), false);
    // Same path as picking “This computer” in the segmented control, so the busy check and the
    // service registration apply here as well.
    connect(m_turnOn, &QPushButton::clicked, this, [this] { choose(true); });
    m_turnOnRow = new SetRow(tr("This computer"), m_turnOn);
    m_runner->addRow(m_turnOnRow);

    m_service = new SetValue(QString(), false);
    m_move = makeSetButton(tr("Move into Talvo…"), QString(), false);
    connect(m_move, &QPushButton::clicked, this, &RunnerSettingsView::confirmMove);
    m_serviceRow = new SetRow(tr("User service"), controls({m_service, m_move}));
    m_service->setAccessibleName(tr("User service"));
    m_runner->addRow(m_serviceRow);

    m_address = new SetField(tr("Runner URL"), QStringLiteral("http://build-box.local:8790"), false, 220);
    // Each keystroke is not an address to dial: it counts once typing ends or rests.
    connect(m_address, &SetField::edited, this, [this] { m_addressPause.start(); });
    // Ending the edit commits at once; commitAddress() stops the timer so the same text isn't
    // committed again when the pause runs out.
    connect(m_address, &SetField::committed, this, &RunnerSettingsView::commitAddress);
    m_addressRow = new SetRow(tr("URL"), m_address);
    m_runner->addRow(m_addressRow);

    m_status = new SetValue(QString(), false);
    m_runner->addRow(new SetRow(tr("Status"), m_status));
    m_worktrees = new SetValue(QString(), false);
    m_worktreesRow = new SetRow(tr("Job worktrees"), m_worktrees);
    m_runner->addRow(m_worktreesRow);
    m_cleanup = new SetValue(QString(), false);
    m_cleanupRow = new SetRow(tr("Last cleanup"), m_cleanup);
    m_runner->addRow(m_cleanupRow);
}

// Call only when m_availability is set: the switch's handler and the connections below use it
// without a check.
void RunnerSettingsView::buildAwakeGroup()
{
    m_awake = new SetGroup(tr("This computer"),
                           tr("On power, Talvo prevents idle sleep while this computer is enabled and this setting is "
                              "on. A running job always keeps this computer awake."),
                           this);
    m_keepAwake = new SetSwitch(tr("Keep this computer available"));
    connect(m_keepAwake, &SetSwitch::requested, this, [this](bool on) { m_availability->setKeepAvailable(on); });
    m_awake->addRow(new SetRow(tr("Keep this computer available"), m_keepAwake));
    m_availabilityValue = new SetValue(QString(), false);
    m_awake->addRow(new SetRow(tr("Availability"), m_availabilityValue));
    for (auto signal : {&MacAvailability::keepAvailableChanged, &MacAvailability::stateChanged})
        connect(m_availability, signal, this, &RunnerSettingsView::present);
}

void RunnerSettingsView::buildLowerGroups()
{
    m_checks = new SetGroup(tr("Checks on this computer"), std::nullopt, this);
    m_mergeChecks = new SetSwitch(tr("Run merge checks on this computer"));
    m_mergeChecks->setBound(true);
    connect(m_mergeChecks, &SetSwitch::toggled, this, [this](bool on) { m_model.setMergeChecks(on); });
    m_checks->addRow(new SetRow(tr("Run merge checks on this computer"), m_mergeChecks,
                                tr("When Talvo’s review approves a pull request, this computer runs its tests and "
                                   "builds the apps, one at a time, before Talvo merges it into dev.")));
    m_appleChecks = new SetSwitch(tr("Build and test agents’ work on this computer"));
    m_appleChecks->setBound(true);
    connect(m_appleChecks, &SetSwitch::toggled, this, [this](bool on) { m_model.setAppleChecks(on); });
    m_checks->addRow(new SetRow(tr("Build and test agents’ work on this computer"), m_appleChecks,
                                tr("When an agent on the runner asks, this computer builds and tests the apps at its "
                                   "latest commit, before Talvo’s review has read it, and the agent gets the "
                                   "compiler’s errors and failing tests.")));

    m_watches = new SetGroup(tr("Apple Watch without iPhone"),
                             tr("Away from your iPhone, a paired watch reaches the runner through your Cloudflare "
                                "Tunnel. Pair one in Talvo’s Settings on your iPhone, with Talvo open on the watch."),
                             this);
    m_watches->card().keepsFocusOnTheCard();
    // A standing row that presentWatches() shows only while the list of watches is empty; it is
    // not one of the rows keyed by watch id.
    m_noWatches = makeMessageRow(tr("None yet"));
    m_watches->addRow(m_noWatches);

    m_publishing = new SetGroup(
        tr("Publishing"),
        tr("Talvo opens a pull request by itself once a job’s check passes and the secret scan is clean. When that "
           "failed, publish by hand here or on your iPhone: your click is the approval, signed by this computer’s "
           "key, as the iPhone’s. Talvo merges the way each repository works, as it learned from you, and asks you "
           "first in a repository it hasn’t learned yet."),
        this);
    m_publishingKey = new SetValue(QString(), false);
    m_publishing->addRow(new SetRow(tr("Publishing key"), m_publishingKey));
    QPushButton *retry = makeSetButton(tr("Try again"), QString(), false);
    connect(retry, &QPushButton::clicked, this, [this] { m_model.tryAgain(); });
    // The row has no label of its own. present() puts the reason for retrying in its second text
    // and hides the row when there is no reason.
    m_retryRow = new SetRow(QString(), retry, QString());
    m_retryRow->setAboutColor(Palette::orange);
    m_publishing->addRow(m_retryRow);
}

void RunnerSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.setShown(true);
    // The service can be changed outside the app, so its state is read again each time the page
    // appears.
    refreshLoginItem();
}

void RunnerSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // An address typed just before leaving, within the 600 ms pause, is committed now instead of
    // by the timer after the page has gone. This happens before the model is told that the page is
    // hidden.
    if (m_addressPause.isActive())
        commitAddress();
    m_model.setShown(false);
}

void RunnerSettingsView::refreshLoginItem()
{
    // Nothing waits for the result here: the login item's signals bring the new state to
    // presentRunner(), and the text is the prefix for logging a failure.
    runDetached(m_loginItem.refresh(), Logger::runner(), QStringLiteral("reading talvid's user service failed: "));
}

void RunnerSettingsView::present()
{
    presentRunner();
    if (m_awake) {
        m_keepAwake->setOn(m_availability->keepAvailable());
        m_availabilityValue->setText(
            m_availability->state() == MacAvailability::State::sleepingSoon ? tr("Sleeping soon") : tr("Available"));
    }
    // Only the section's visibility is decided here, by this page's model; the section is
    // otherwise an opaque widget that may be absent.
    if (m_routines)
        m_routines->setVisible(m_model.showsRoutines());

    m_checks->setVisible(m_model.showsChecks());
    m_mergeChecks->setOn(m_model.mergeChecks());
    m_appleChecks->setOn(m_model.appleChecks());

    m_watches->setVisible(m_model.showsWatches());
    m_watches->setProblem(m_model.watchProblem());
    presentWatches();

    m_publishingKey->setText(m_model.publishingKeyValue());
    const std::optional<QString> reason = m_model.retryReason();
    // The reason may be empty, which also clears the text left from an earlier failure.
    m_retryRow->setAbout(reason);
    m_retryRow->setVisible(reason.has_value());
}

void RunnerSettingsView::presentRunner()
{
    const bool showsURL = m_model.showsURL();
    const bool onThisMac = m_model.onThisMac();
    const bool busy = m_loginItem.busy();
    const bool byScript = m_loginItem.byScript();

    m_runner->setFooter(RunnerTexts::runnerFooter(onThisMac, byScript, showsURL, serviceState(m_loginItem.status())));
    // The service's problem matters while the runner is here, and also after the user left it
    // here. If removing the service fails after picking Remote, onThisMac is already false, and
    // m_leftThisComputer is what keeps the message up.
    m_runner->setProblem(onThisMac || m_leftThisComputer ? m_loginItem.problem() : std::nullopt);

    // A change of the user service runs alone: a second flip meanwhile would be refused.
    const RunnerTexts::ModeRow mode = RunnerTexts::modeRow(showsURL, onThisMac);
    m_modeRow->setVisible(mode == RunnerTexts::ModeRow::choice);
    // Set from the model on every redraw, so a choice that choose() turned down jumps back to the
    // real value.
    m_mode->setSelection(onThisMac);
    m_mode->setEnabled(!busy);
    m_turnOnRow->setVisible(mode == RunnerTexts::ModeRow::turnOn);
    m_turnOn->setEnabled(!busy);

    const RunnerTexts::WhereRow where = RunnerTexts::whereRow(showsURL, onThisMac);
    m_serviceRow->setVisible(where == RunnerTexts::WhereRow::service);
    m_service->setText(m_loginItem.statusText());
    m_move->setVisible(byScript);
    m_move->setEnabled(!busy);
    // The field keeps what is being typed, or a refused address; otherwise it shows what is stored.
    if (!m_address->edit().hasFocus() && !m_addressPause.isActive() && !m_addressProblem)
        m_address->setText(m_model.runnerURL());
    // Runs on every redraw because the warning depends on the stored address, which the model can
    // change without any typing here.
    presentAddressNote();
    m_addressRow->setVisible(where == RunnerTexts::WhereRow::address);

    const RunnerTexts::StatusValue status = m_model.status();
    m_status->setText(status.text);
    m_status->setConnected(status.connected);
    // The words go in before a row shows: a row laid out while hidden keeps its old widths.
    const std::optional<RunnerStatus::Cleanup> &cleanup = m_model.cleanup();
    // Without cleanup figures the old texts stay in place, but both rows are hidden below.
    if (cleanup) {
        m_worktrees->setText(RunnerTexts::worktreeSize(cleanup->bytes));
        m_cleanup->setText(RunnerTexts::lastCleanup(cleanup->lastRun));
    }
    m_worktreesRow->setVisible(cleanup.has_value());
    m_cleanupRow->setVisible(cleanup.has_value());
}

void RunnerSettingsView::presentAddressNote()
{
    // A refused address outranks any warning, because the warning is about the stored address and
    // not the text in the field.
    if (m_addressProblem) {
        m_addressRow->setAbout(m_addressProblem);
        m_addressRow->setAboutColor(Palette::errorText);
        return;
    }
    const std::optional<QString> warning = RunnerTexts::checkAddress(m_model.runnerURL()).warning;
    m_addressRow->setAbout(warning);
    // Both branches set the colour as well as the text: the row is shared, and an earlier refusal
    // would otherwise leave its error colour on a warning.
    m_addressRow->setAboutColor(Palette::orange);
}

// Returns null when no row has this id. It takes the first button found inside the row, so a
// second button added there would make the result ambiguous.
QPushButton *RunnerSettingsView::removeButton(const QString &id) const
{
    QWidget *row = m_watches->card().row(id);
    return row ? row->findChild<QPushButton *>() : nullptr;
}

void RunnerSettingsView::presentWatches()
{
    const QList<PairedWatch> &watches = m_model.watches();
    m_noWatches->setVisible(watches.isEmpty());
    // Rows are keyed by watch id, so a renamed watch can keep its row and have its label and
    // button name rewritten by the last callback.
    m_watches->card().setRows<PairedWatch>(
        watches, [](const PairedWatch &watch) { return watch.id; },
        [this](const PairedWatch &watch) -> QWidget * {
            QPushButton *remove = makeSetButton(tr("Remove"), tr("Remove %1").arg(watch.name), true);
            // The handler needs its own copy, since `watch` is a reference that need not outlive
            // this call.
            const QString id = watch.id;
            connect(remove, &QPushButton::clicked, this, [this, id] { m_model.removeWatch(id); });
            return new SetRow(watch.name, controls({new SetValue(tr("Paired"), false), remove}));
        },
        [](QWidget *widget, const PairedWatch &watch) {
            // The cast relies on the callback above returning a SetRow. The handler isn't renewed
            // here, because the id it captured is the row's key.
            auto *row = static_cast<SetRow *>(widget);
            row->setLabel(watch.name);
            if (auto *remove = row->findChild<QPushButton *>())
                remove->setAccessibleName(tr("Remove %1").arg(watch.name));
        });
    // One removal per watch at a time: a second press would send a second removal.
    for (const PairedWatch &watch : watches)
        if (QPushButton *remove = removeButton(watch.id))
            remove->setEnabled(!m_model.isRemoving(watch.id));
}

// Handles both the segmented control and the Turn On button. The model is changed first, and the
// service is registered or removed only if the model took the change.
void RunnerSettingsView::choose(bool onThisMac)
{
    // While the service is busy the model isn't even asked, so its value stays as it was. The
    // redraw then puts the control back to that value, undoing what the click showed.
    if (m_loginItem.busy() || !m_model.setOnThisMac(onThisMac)) {
        presentRunner();
        return;
    }
    // Set before the removal starts, so a problem it reports straight away is already allowed to
    // show. Coming back to this computer clears it.
    m_leftThisComputer = !onThisMac;
    if (onThisMac)
        runDetached(m_loginItem.registerRunner(), Logger::runner(),
                    QStringLiteral("registering talvid's user service failed: "));
    else
        runDetached(m_loginItem.unregisterRunner(), Logger::runner(),
                    QStringLiteral("removing talvid's user service failed: "));
    // Redraws explicitly because m_leftThisComputer has no signal of its own, yet decides whether
    // the problem is shown.
    presentRunner();
}

// Reached from the timer, from the field's own commit and from hideEvent().
void RunnerSettingsView::commitAddress()
{
    m_addressPause.stop();
    // An accepted address brings no problem and so clears an earlier refusal. A refused one is
    // remembered, which also stops presentRunner() from replacing the text the user still has to
    // correct.
    m_addressProblem = m_model.commitURL(m_address->text()).problem;
    presentAddressNote();
}

void RunnerSettingsView::confirmMove()
{
    // The guarded pointer turns null once the box is deleted, so a second press does nothing while
    // the question exists and asks anew afterwards.
    if (m_moveBox)
        return;
    QPointer<RunnerSettingsView> self(this);
    m_moveBox = askToConfirm(this, tr("Move Talvo’s engine into the app?"),
                             tr("Talvo stops the talvid install.sh set up and starts the one inside the app, with "
                                "the same configuration, jobs and token. Running jobs pick up where they were."),
                             tr("Move into Talvo"), [self] {
                                 // The question can be answered after the page is gone. The login
                                 // item is reached through `self`, so it is touched only while the
                                 // page still exists.
                                 if (self)
                                     runDetached(self->m_loginItem.adoptScriptAgent(), Logger::runner(),
                                                 QStringLiteral("moving install.sh's runner into Talvo failed: "));
                             });
}

} // namespace talvo
