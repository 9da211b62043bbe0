/*
 * Shows what the sharing model holds as groups of rows and turns clicks and picks into calls on
 * that model. Each changed() signal runs present(), which describes every group as a list of plain
 * line structs and hands it to the group's card with a key function, a maker and an updater.
 * Handlers never write the lines: they call the model, and its next change comes back through
 * present(). Closing loops then set back selects that moved ahead of the model, so the model stays
 * the one source of what is shown.
 */
#include "ui/settings/sharingsettingsview.h"

#include "core/composer/usage.h"
#include "core/settings/sharingmodel.h"
#include "core/settings/sharingtexts.h"
#include "ui/design/agentmark.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setmeter.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setselect.h"
#include "ui/settings/setswitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace talvo {

namespace {

using Options = QList<SetOption<QString>>;

// Sums the row changes of several cards into one total; present() clears it before the three
// presenters add theirs.
void add(SetCard::Changes &sum, const SetCard::Changes &more)
{
    sum.added += more.added;
    sum.updated += more.updated;
    sum.removed += more.removed;
    sum.moved += more.moved;
}

// ---- This computer ----

// One row of the "This computer" group, with everything it shows.
struct ComputerLine
{
    enum class Kind { sharing, select, person };
    Kind kind = Kind::select;
    QString key;
    QString label;
    std::optional<QString> about;
    QString value; // a select's value, a person's owner
    Options options;
    bool on = false;
    bool enabled = true;
    bool tryAgain = false;
    QString name; // what assistive technology calls the switch

    // Every field takes part, so lines that differ in only one option or flag are unequal. A field
    // left out of the comparison could change without the difference being seen.
    bool operator==(const ComputerLine &) const = default;
};

// The controls of a row, found again when its line changes.
struct ComputerControls : QWidget
{
    // Null where the row's kind has no such control: a select row has only `select`, a person row
    // only `toggle`, the sharing row both `toggle` and `tryAgain`.
    QPushButton *tryAgain = nullptr;
    SetSwitch *toggle = nullptr;
    SetSelect<QString> *select = nullptr;
    // For a person's row, the owner as the model names them, which can differ from the label
    // shown; the switch's handler reads it at the click.
    QString owner;
};

// ---- On this computer now ----

struct GuestLine
{
    enum class Kind { nobody, guest, stopAll };
    Kind kind = Kind::guest;
    QString key;
    QString label;
    std::optional<QString> about;
    QString name; // the Stop button's
    // The job's correlation id, which the Stop button hands to the model; empty for the two rows
    // that stand for no single job.
    QString job;

    bool operator==(const GuestLine &) const = default;
};

// ---- Share your usage, Kept for you ----

struct UsageLine
{
    bool message = false; // the row that says no account can be shared
    QString key; // the account's id
    QString agent;
    QString title;
    QString line;
    // Filled only together with `share` and `budgetDollars`, when a grant names someone other than
    // nobody; the three are empty together otherwise.
    std::optional<double> used; // the meter, while the account is shared
    QString accountName;
    QString who;
    Options whoOptions;
    std::optional<qint64> share;
    std::optional<qint64> budgetDollars;

    bool operator==(const UsageLine &) const = default;
};

// An account's row: its mark beside its title, the line under it and the meter, and its
// selects on the right, top-aligned; the kit's row insets and least height.
class AccountRow : public QWidget
{
public:
    // `controls` may be null, as it is for an account kept for its user: the row then has no
    // right-hand column and sets its words closer, 3 apart instead of 6. The label and meter are
    // filled by the updater in presentUsage().
    AccountRow(const QString &agent, QWidget *controls, QWidget *parent = nullptr)
        : QWidget(parent)
        , controls(controls)
    {
        setMinimumHeight(Metrics::setRowHeight);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(Metrics::setRowInsets);
        layout->setSpacing(Metrics::setRowGap);
        auto *label = new QHBoxLayout;
        label->setSpacing(10);
        auto *mark = new AgentMark(agent, this);
        mark->setFixedWidth(16);
        mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        mark->setContentsMargins(0, 2, 0, 0);
        mark->setFont(fontFor(FontRole::body));
        QPalette colours = mark->palette();
        colours.setColor(QPalette::WindowText, Palette::textTertiary);
        mark->setPalette(colours);
        label->addWidget(mark, 0, Qt::AlignTop);
        auto *words = new QVBoxLayout;
        words->setSpacing(controls ? 6 : 3);
        title = new SetText(this);
        makeSetText(title, fontFor(FontRole::reading), Palette::text);
        title->setWordWrap(true);
        words->addWidget(title);
        line = new SetAbout(QString(), Palette::textTertiary, this);
        words->addWidget(line);
        meter = new SetMeter(0, this);
        meter->setVisible(false);
        words->addWidget(meter);
        words->addStretch(1);
        label->addLayout(words, 1);
        layout->addLayout(label, 1);
        if (controls) {
            controls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            layout->addWidget(controls, 0, Qt::AlignTop | Qt::AlignRight);
        }
    }

    QLabel *title;
    SetAbout *line;
    SetMeter *meter;
    QWidget *controls;
};

struct ShareControls : QWidget
{
    SetSelect<QString> *who = nullptr;
    SetSelect<qint64> *share = nullptr;
    SetSelect<qint64> *budget = nullptr;
    QString account;
    // Who the grant names now, renewed by every update: a pick of share or budget sends it along,
    // because the model's call takes the person with each change.
    QString grantWho;
};

// The usual steps, and in its place among them the value the runner holds when it is none of
// them (set elsewhere), so that the face names it as a choice the list offers.
QList<SetOption<qint64>> steps(QList<qint64> values, std::optional<qint64> held,
                               const std::function<QString(qint64)> &label)
{
    // The given steps are already in ascending order, so only an added value calls for a sort. A
    // held 40 among the percentages gives 10, 20, 30, 40, 50, 75, 100; a held 50 or none leaves
    // the list as it is.
    if (held && !values.contains(*held)) {
        values.append(*held);
        std::sort(values.begin(), values.end());
    }
    QList<SetOption<qint64>> options;
    for (const qint64 value : values)
        options.append({value, label(value)});
    return options;
}

QList<SetOption<qint64>> shareOptions(std::optional<qint64> held)
{
    return steps({10, 20, 30, 50, 75, 100}, held,
                 [](qint64 percent) { return SharingSettingsView::tr("%1% of its month").arg(percent); });
}

// Counted in whole dollars, while the grant holds cents; presentUsage() converts before it asks
// for these.
QList<SetOption<qint64>> budgetOptions(std::optional<qint64> held)
{
    return steps({100, 200, 400, 1000, 2000, 5000, 10000}, held,
                 [](qint64 dollars) { return SharingSettingsView::tr("$%1 a month").arg(dollars); });
}

} // namespace

// The groups are made once and only shown, hidden and refilled afterwards. An empty `now` falls
// back to the current UTC time; the clock is read when the guests are presented. The closing
// present() fills the view at once, without waiting for a first change of the model.
SharingSettingsView::SharingSettingsView(SharingModel &model, Clock now, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_message = new SetGroup(std::nullopt, std::nullopt, this);
    // Made without words: present() picks them each time, by whether a runner is set.
    m_messageRow = makeMessageRow(QString());
    m_message->addRow(m_messageRow);
    m_computer = new SetGroup(tr("This computer"), std::nullopt, this);
    m_guests = new SetGroup(tr("On this computer now"), std::nullopt, this);
    m_usage = new SetGroup(tr("Share your usage"), std::nullopt, this);
    m_kept = new SetGroup(tr("Kept for you"), std::nullopt, this);
    for (SetGroup *group : {m_message, m_computer, m_guests, m_usage, m_kept})
        layout->addWidget(group);
    layout->addStretch(1);
    connect(&m_model, &SharingModel::changed, this, &SharingSettingsView::present);
    present();
}

void SharingSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.setShown(true);
}

void SharingSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.setShown(false);
}

// Brings the whole view in line with the model, and can be run again at any change. Without a
// sharing computer only the message group is shown; otherwise the computer group is, with the
// guests while sharing is on and the usage while there are grants. The kept group's visibility is
// left to presentUsage(), which alone knows whether it has rows.
void SharingSettingsView::present()
{
    m_changes = {};
    const std::optional<RunnerSharingMac> mac = m_model.mac();
    // Disabling the view disables its children too, so no switch, select or button takes input
    // while the model is busy. A switch disabled by its own line stays disabled when the view is
    // enabled again.
    setEnabled(!m_model.isBusy());
    m_message->setVisible(!mac);
    // The problem shows in one place: here while there is no sharing computer, and in the computer
    // group, set by presentComputer(), once there is one.
    m_message->setProblem(mac ? std::nullopt : m_model.problem());
    static_cast<SetRow *>(m_messageRow)
        ->setLabel(m_model.hasRunner() ? tr("This runner doesn't share this computer.")
                                       : tr("Set the runner's address first."));
    m_computer->setVisible(mac.has_value());
    m_guests->setVisible(mac && mac->settings.on);
    m_usage->setVisible(mac && m_model.grants());
    presentComputer();
    presentGuests();
    presentUsage();
}

// Lists the sharing switch first and, only while sharing is on, the selects and the people. With
// no sharing computer the list stays empty and the card still receives it, so rows of an earlier
// state do not linger.
void SharingSettingsView::presentComputer()
{
    const std::optional<RunnerSharingMac> mac = m_model.mac();
    QList<ComputerLine> lines;
    if (mac) {
        const RunnerSharingMac::Settings &settings = mac->settings;
        const QString workspace = m_model.workspaceName();
        m_computer->setProblem(m_model.problem());
        m_computer->setFooter(
            settings.on ? tr("Their jobs run in a sealed box on this computer, with their own AI accounts: they can’t "
                             "see your files, logins, keyring or network, and their logins never come here. When "
                             "you’re back, their jobs pause, and after 10 minutes go back to their Talvos with their "
                             "notes.")
                        : tr("Let people in %1 run jobs on this computer while you’re not using it, with their own AI "
                             "accounts.")
                              .arg(workspace));
        ComputerLine sharing;
        sharing.kind = ComputerLine::Kind::sharing;
        sharing.key = QStringLiteral("sharing");
        sharing.label = tr("Share this computer with %1").arg(workspace);
        sharing.name = sharing.label;
        sharing.about = SharingTexts::imageLine(*mac);
        sharing.on = settings.on;
        // Sharing that is on can always be turned off; turning it on takes a computer that is
        // ready or an image to report on.
        sharing.enabled = settings.on || mac->ready || mac->image.has_value();
        // Offered only while sharing is on and its image has failed; the button then asks for
        // sharing again although the switch is already on.
        sharing.tryAgain = settings.on && mac->image && mac->image->state == QLatin1String("failed");
        lines.append(sharing);
        if (settings.on) {
            // Leaves `kind` at its default, which is select. The key does double duty: it names
            // the row in the card and tells the pick handler which setting to change, so it is
            // never translated.
            const auto select = [](QString key, QString label, QString value, Options options,
                                   std::optional<QString> about = std::nullopt) {
                ComputerLine line;
                line.key = std::move(key);
                line.label = std::move(label);
                line.about = std::move(about);
                line.value = std::move(value);
                line.options = std::move(options);
                return line;
            };
            lines.append(select(QStringLiteral("when"), tr("When"), SharingTexts::whenChoice(settings.when),
                                {{QStringLiteral("away"), tr("When I’m away")},
                                 {QStringLiteral("nights"), tr("Nights and weekends")},
                                 {QStringLiteral("both"), tr("Away, nights and weekends")}},
                                tr("Away: no keyboard or mouse for 10 minutes. Never on battery, in power saver mode "
                                   "or when it’s hot.")));
            lines.append(select(QStringLiteral("who"), tr("Who"), SharingTexts::whoChoice(settings.who),
                                {{QStringLiteral("ask"), tr("Everyone, ask me first")},
                                 {QStringLiteral("everyone"), tr("Everyone in %1").arg(workspace)},
                                 {QStringLiteral("chosen"), tr("Only people I choose")}}));
            // Compares the runner's own word, "people"; the select's value for the same choice is
            // "chosen", which is why the row above goes through whoChoice().
            if (settings.who == QLatin1String("people")) {
                for (const SharingTexts::Person &person : SharingTexts::peopleRows(m_model.members(), mac->waiting)) {
                    ComputerLine line;
                    line.kind = ComputerLine::Kind::person;
                    line.key = person.key;
                    line.label = SharingTexts::ownerForDisplay(person.owner);
                    line.name = tr("Share with %1").arg(line.label);
                    if (person.waiting)
                        line.about = tr("Waiting to join");
                    // The owner as the runner spells it, not the label made for display:
                    // membership in settings.people is tested on it, and the switch sends it back.
                    line.value = person.owner;
                    line.on = settings.people.contains(person.owner);
                    lines.append(line);
                }
            }
            // The count travels as text because these rows share one kind of select; the pick
            // handler turns "2" back into 2. A count outside 1 to 3 names no option, so the select
            // shows it as its own marked item.
            lines.append(select(QStringLiteral("jobs"), tr("Jobs at once"), QString::number(settings.jobsAtOnce),
                                {{QStringLiteral("1"), QStringLiteral("1")},
                                 {QStringLiteral("2"), QStringLiteral("2")},
                                 {QStringLiteral("3"), QStringLiteral("3")}}));
            lines.append(select(QStringLiteral("size"), tr("Each job gets"), settings.size,
                                {{QStringLiteral("small"), tr("4 cores · 8 GB · 30 GB of disk")},
                                 {QStringLiteral("large"), tr("6 cores · 12 GB · 60 GB of disk")}}));
            lines.append(select(QStringLiteral("work"), tr("Work"), settings.work,
                                {{QStringLiteral("any"), tr("Any job in %1’s repositories").arg(workspace)},
                                 {QStringLiteral("reviews"), tr("Reviews and checks only")}}));
        }
    }

    // Writes a line into an existing row. The casts hold because every row of this card comes from
    // the maker below, which gives it a ComputerControls. The switch is set by the silent setOn(),
    // so showing the model's state does not send a request back to it.
    const auto update = [](QWidget *widget, const ComputerLine &line) {
        auto *row = static_cast<SetRow *>(widget);
        auto *controls = static_cast<ComputerControls *>(row->control());
        row->setLabel(line.label);
        row->setAbout(line.about);
        if (controls->toggle) {
            controls->toggle->setOn(line.on);
            controls->toggle->setEnabled(line.enabled);
            controls->toggle->setAccessibleName(line.name);
        }
        if (controls->tryAgain)
            controls->tryAgain->setVisible(line.tryAgain);
        if (controls->select) {
            controls->select->setOptions(line.options);
            controls->select->setSelection(line.value);
            controls->select->setAccessibleName(line.label);
        }
        controls->owner = line.value;
    };
    // Builds the row for a line of any kind, then runs the updater on it, so that new and old rows
    // are filled by the same code.
    const auto make = [this, update](const ComputerLine &line) -> QWidget * {
        auto *controls = new ComputerControls;
        auto *stack = new QHBoxLayout(controls);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        // The handlers are tied to the view, which outlives a row, so they hold the row's controls
        // by a pointer that turns null when the row is deleted.
        QPointer<ComputerControls> at(controls);
        switch (line.kind) {
        case ComputerLine::Kind::sharing:
            controls->tryAgain = makeSetButton(tr("Try again"), QString(), false, controls);
            stack->addWidget(controls->tryAgain, 0, Qt::AlignVCenter);
            connect(controls->tryAgain, &QPushButton::clicked, this, [this] { m_model.setSharing(true); });
            // The sharing row takes a switch as well, to the right of its button.
            [[fallthrough]];
        case ComputerLine::Kind::person:
            controls->toggle = new SetSwitch(line.name, controls);
            stack->addWidget(controls->toggle, 0, Qt::AlignVCenter);
            if (line.kind == ComputerLine::Kind::sharing)
                connect(controls->toggle, &SetSwitch::requested, this, [this](bool on) { m_model.setSharing(on); });
            else
                connect(controls->toggle, &SetSwitch::requested, this, [this, at](bool on) {
                    // The owner is read at the click and not captured from the line, so the
                    // handler follows whatever the last update stored.
                    if (at)
                        m_model.setPerson(at->owner, on);
                });
            break;
        case ComputerLine::Kind::select: {
            controls->select = new SetSelect<QString>(line.label, line.options, line.value, controls);
            stack->addWidget(controls->select, 0, Qt::AlignVCenter);
            // Copied, since `line` is a reference that need not outlive this call.
            const QString key = line.key;
            controls->select->onPicked(this, [this, key](const QString &value) {
                if (key == QLatin1String("when"))
                    m_model.setWhen(value);
                else if (key == QLatin1String("who"))
                    m_model.setWho(value);
                else if (key == QLatin1String("jobs"))
                    m_model.setJobsAtOnce(value.toLongLong());
                else if (key == QLatin1String("size"))
                    m_model.setSize(value);
                else if (key == QLatin1String("work"))
                    m_model.setWork(value);
            });
            break;
        }
        }
        auto *row = new SetRow(line.label, controls, line.about);
        // Sets what the constructors were not given: the switch's state and whether it is enabled,
        // and whether Try again is visible.
        update(row, line);
        return row;
    };
    add(m_changes,
        m_computer->card().setRows<ComputerLine>(
            lines, [](const ComputerLine &line) { return line.key; }, make, update));
    // A pick moves its select at once; where the model did not follow (no runner, a failed
    // save), the select goes back to what the model holds.
    for (const ComputerLine &line : lines) {
        auto *row = static_cast<SetRow *>(m_computer->card().row(line.key));
        auto *controls = row ? static_cast<ComputerControls *>(row->control()) : nullptr;
        // If the model holds "away" and a pick of "nights" fails to save, the line still says
        // "away" as before while the select says "nights", so comparing lines alone would miss it.
        // setSelection() emits nothing, so putting it back starts no new save.
        if (controls && controls->select && controls->select->selection() != line.value)
            controls->select->setSelection(line.value);
    }
}

// Lists one row for each running guest job, or a single row saying there is none. While sharing is
// off the list is empty, and the card is still given it.
void SharingSettingsView::presentGuests()
{
    const std::optional<RunnerSharingMac> mac = m_model.mac();
    QList<GuestLine> lines;
    if (mac && mac->settings.on) {
        QString footer = tr("Every job someone runs here is in %1’s signed log, with who ran it and for how long.")
                             .arg(m_model.workspaceName());
        if (mac->week)
            footer += QLatin1Char(' ') + SharingTexts::weekLine(*mac->week);
        m_guests->setFooter(footer);
        if (mac->jobs.isEmpty())
            lines.append(
                {GuestLine::Kind::nobody, QStringLiteral("nobody"), tr("Nobody right now"), std::nullopt, {}, {}});
        // Read once for the whole list, so that all guests are described as of the same moment.
        const QDateTime now = m_now();
        for (const RunnerSharingMac::Guest &guest : mac->jobs) {
            const QString owner = SharingTexts::ownerForDisplay(guest.fromOwner);
            // The prefix keeps a job's id from ever equalling the fixed keys "nobody" and
            // "stopAll".
            lines.append({GuestLine::Kind::guest, QStringLiteral("guest/") + guest.correlationId,
                          tr("%1 · %2").arg(owner, guest.title), SharingTexts::guestAbout(guest, now),
                          tr("Stop %1’s job: %2").arg(owner, guest.title), guest.correlationId});
        }
        // Two jobs are the least for which stopping all differs from the one row's own Stop.
        if (mac->jobs.size() >= 2)
            lines.append({GuestLine::Kind::stopAll,
                          QStringLiteral("stopAll"),
                          QString(),
                          std::nullopt,
                          tr("Stop all guest jobs"),
                          {}});
    }
    const auto update = [](QWidget *widget, const GuestLine &line) {
        auto *row = static_cast<SetRow *>(widget);
        row->setLabel(line.label);
        row->setAbout(line.about);
        if (QWidget *button = row->control()) {
            button->setAccessibleName(line.name);
            // The id rides on the button itself, under the same property name that the click
            // handler reads, so an updated row stops the job it now shows.
            button->setProperty("job", line.job);
        }
    };
    const auto make = [this, update](const GuestLine &line) -> QWidget * {
        // This row stands for no job and returns before a Stop button is made, so it has nothing
        // to connect.
        if (line.kind == GuestLine::Kind::nobody)
            return makeMessageRow(line.label);
        QPushButton *button =
            makeSetButton(line.kind == GuestLine::Kind::stopAll ? tr("Stop All") : tr("Stop"), line.name, true);
        if (line.kind == GuestLine::Kind::stopAll) {
            connect(button, &QPushButton::clicked, this, &SharingSettingsView::confirmStopAll);
        } else {
            QPointer<QPushButton> at(button);
            connect(button, &QPushButton::clicked, this, [this, at] {
                if (at)
                    m_model.stop(at->property("job").toString());
            });
        }
        auto *row = new SetRow(line.label, button, line.about);
        update(row, line);
        return row;
    };
    add(m_changes,
        m_guests->card().setRows<GuestLine>(
            lines, [](const GuestLine &line) { return line.key; }, make, update));
}

// Stops nothing itself: the model is called only from the confirmed answer. By then the view may
// be gone, hence the guarded pointer. stop() without an id stands for all jobs, where a row's own
// button passes one.
void SharingSettingsView::confirmStopAll()
{
    QPointer<SharingSettingsView> self(this);
    askToConfirm(this, tr("Stop every guest job?"),
                 tr("Every job people run on this computer now stops, and goes back to their Talvo with its notes."),
                 tr("Stop All"), [self] {
                     if (self)
                         self->m_model.stop(std::nullopt);
                 });
}

// Sorts the accounts into two cards: those that carry a reason why they can't be shared go to the
// kept one, the others to the usage one with their grant. Both cards share one line type, key
// function and updater, and differ in their makers.
void SharingSettingsView::presentUsage()
{
    const std::optional<RunnerSharingMac> mac = m_model.mac();
    const std::optional<RunnerGrants> &grants = m_model.grants();
    QList<UsageLine> usage;
    QList<UsageLine> kept;
    const QString workspace = m_model.workspaceName();
    if (mac && grants) {
        m_usage->setFooter(tr("Only an account %1 pays by use can be shared. A shared job runs on this computer, on "
                              "that account: they get the results and the pull request, and its key never leaves "
                              "this computer. Once their share is used, Talvo takes no more of their jobs on it and "
                              "finishes the one running.")
                               .arg(workspace));
        const QList<QString> people = SharingTexts::sharingPeople(m_model.members(), m_model.ownOwner());
        for (const RunnerGrants::Account &account : grants->accounts) {
            UsageLine line;
            line.key = account.id;
            line.agent = account.agent;
            line.title = tr("%1 · %2").arg(Usage::agentName(account.agent), account.name);
            // The reason takes the place of the grant's line, and the account skips everything
            // about grants below: its row has no selects.
            if (account.why) {
                line.line = *account.why;
                kept.append(line);
                continue;
            }
            const std::optional<RunnerGrants::Grant> grant = SharingTexts::grantOf(*grants, account.id);
            line.line = SharingTexts::grantLine(grant, grants->key, mac->settings.on);
            line.accountName = account.name;
            line.who = grant ? grant->who : QStringLiteral("nobody");
            for (const SharingTexts::Choice &choice : SharingTexts::whoOptions(people, line.who))
                line.whoOptions.append({choice.value, choice.label});
            // A missing grant and one to nobody look alike: no meter, and only the select for the
            // person is visible.
            if (grant && grant->who != QLatin1String("nobody")) {
                // The meter shows how much of the shared part is gone, not of the whole month.
                // With a share of 30, an extra 10 and 20 used, it reads 20 × 100 / 40 = 50. The
                // floor of 1 keeps a grant of 0 from dividing by zero.
                const qint64 whole = std::max<qint64>(grant->share + grant->extra, 1);
                line.used = SharingTexts::usedPercent(*grant) * 100.0 / double(whole);
                line.share = grant->share;
                // The select counts dollars: 20000 cents become 200, one of its usual steps.
                line.budgetDollars = grant->budgetCents / 100;
            }
            usage.append(line);
        }
        // A row of words keeps the group from standing empty when no account can be shared, even
        // if some are listed as kept.
        if (usage.isEmpty()) {
            UsageLine message;
            message.message = true;
            message.key = QStringLiteral("none");
            message.title = tr("No account %1 pays by use").arg(workspace);
            usage.append(message);
        }
    }
    m_kept->setVisible(mac && grants && !kept.isEmpty());

    // Serves two kinds of widget, and `message` decides which cast is right: the message row is a
    // plain SetRow, any other an AccountRow. A key must therefore keep its kind for as long as its
    // row lives.
    const auto update = [](QWidget *widget, const UsageLine &line) {
        if (line.message) {
            static_cast<SetRow *>(widget)->setLabel(line.title);
            return;
        }
        auto *row = static_cast<AccountRow *>(widget);
        row->title->setText(line.title);
        row->line->setText(line.line);
        row->meter->setVisible(line.used.has_value());
        row->meter->setUsed(line.used.value_or(0));
        auto *controls = static_cast<ShareControls *>(row->controls);
        // A kept account's row was made without controls and is complete here.
        if (!controls)
            return;
        controls->grantWho = line.who;
        controls->who->setAccessibleName(tr("Share %1 with").arg(line.accountName));
        controls->who->setOptions(line.whoOptions);
        controls->who->setSelection(line.who);
        controls->share->setVisible(line.share.has_value());
        controls->budget->setVisible(line.budgetDollars.has_value());
        // Built anew from the held value, so that a share of 40 set elsewhere gets its own step,
        // and loses it again once another is held.
        controls->share->setOptions(shareOptions(line.share));
        controls->budget->setOptions(budgetOptions(line.budgetDollars));
        // Without a value the select is hidden and keeps its last selection, which nobody sees.
        if (line.share)
            controls->share->setSelection(*line.share);
        if (line.budgetDollars)
            controls->budget->setSelection(*line.budgetDollars);
    };
    const auto makeKept = [update](const UsageLine &line) -> QWidget * {
        auto *row = new AccountRow(line.agent, nullptr);
        update(row, line);
        return row;
    };
    const auto makeUsage = [this, update](const UsageLine &line) -> QWidget * {
        if (line.message)
            return makeMessageRow(line.title);
        auto *controls = new ShareControls;
        controls->account = line.key;
        auto *stack = new QVBoxLayout(controls);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        controls->who =
            new SetSelect<QString>(tr("Share %1 with").arg(line.accountName), line.whoOptions, line.who, controls);
        // The 0 is no real share: the updater run below replaces it when the line has a value, and
        // hides the select when it has none. The budget select starts the same way.
        controls->share = new SetSelect<qint64>(tr("How much of its month"), shareOptions(line.share), 0, controls);
        controls->budget = new SetSelect<qint64>(tr("Its month"), budgetOptions(line.budgetDollars), 0, controls);
        for (QWidget *select : {static_cast<QWidget *>(controls->who), static_cast<QWidget *>(controls->share),
                                static_cast<QWidget *>(controls->budget)})
            stack->addWidget(select, 0, Qt::AlignRight);
        QPointer<ShareControls> at(controls);
        // Each of the three picks sends only what it changes and leaves the other amounts empty;
        // share and budget add the person stored in grantWho. The account id needs no renewal,
        // being the row's key.
        controls->who->onPicked(this, [this, at](const QString &who) {
            if (at)
                m_model.shareAccount(at->account, who, std::nullopt, std::nullopt);
        });
        controls->share->onPicked(this, [this, at](const qint64 &share) {
            if (at)
                m_model.shareAccount(at->account, at->grantWho, share, std::nullopt);
        });
        controls->budget->onPicked(this, [this, at](const qint64 &dollars) {
            if (at)
                m_model.shareAccount(at->account, at->grantWho, std::nullopt, dollars);
        });
        auto *row = new AccountRow(line.agent, controls);
        update(row, line);
        return row;
    };
    const auto keyOf = [](const UsageLine &line) { return line.key; };
    add(m_changes, m_usage->card().setRows<UsageLine>(usage, keyOf, makeUsage, update));
    add(m_changes, m_kept->card().setRows<UsageLine>(kept, keyOf, makeKept, update));
    // The selects show the grants the runner holds, not a pick it has not stored.
    for (const UsageLine &line : usage) {
        // The message row is no AccountRow, so it is left out before the cast; it has no selects
        // to set back.
        auto *row = line.message ? nullptr : static_cast<AccountRow *>(m_usage->card().row(line.key));
        auto *controls = row ? static_cast<ShareControls *>(row->controls) : nullptr;
        if (!controls)
            continue;
        // Each select is compared on its own, so a refused pick of one is undone without touching
        // the other two. Share and budget are compared only where the grant has them.
        if (controls->who->selection() != line.who)
            controls->who->setSelection(line.who);
        if (line.share && controls->share->selection() != *line.share)
            controls->share->setSelection(*line.share);
        if (line.budgetDollars && controls->budget->selection() != *line.budgetDollars)
            controls->budget->setSelection(*line.budgetDollars);
    }
}

} // namespace talvo
