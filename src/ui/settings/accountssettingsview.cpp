/*
 * Binds the accounts page to its model. The model's changed signal runs present() for the form and
 * the failover switch, accountsChanged runs redraw() for the rows, and signingInChanged runs
 * followSigningIn() for the dialog. Edits and clicks go the other way, into the model, and the
 * widgets follow from its signals. Rows are made by makeRow() when AccountSections asks for them,
 * and are kept with their buttons in two hashes under the account's id. Those hold guarded
 * pointers, so redraw() can find and drop the entries whose row has been deleted.
 */
#include "ui/settings/accountssettingsview.h"

#include "core/composer/usage.h"
#include "core/platform/wakewatch.h"
#include "core/settings/accountownlogins.h"
#include "core/settings/accountssettingsmodel.h"
#include "ui/design/actionrunner.h"
#include "ui/design/metrics.h"
#include "ui/settings/accountsections.h"
#include "ui/settings/accountsigninsheet.h"
#include "ui/settings/accountusagerow.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setselect.h"
#include "ui/settings/setswitch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int accountFieldWidth = 220;

QList<SetOption<QString>> toolOptions()
{
    QList<SetOption<QString>> options;
    for (const AccountsSettingsModel::Tool &tool : AccountsSettingsModel::tools())
        options.append({tool.agent, tool.label});
    return options;
}

// Moves the buttons into a new row widget, which then owns them. With a null parent the row
// belongs to nobody yet, so the caller must hand it on, as the callers here do to a SetRow or an
// AccountUsageRow.
QWidget *buttonRow(const QList<QPushButton *> &buttons, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::setControlGap);
    for (QPushButton *button : buttons) {
        button->setParent(row);
        SetButtonStyle::apply(button);
        layout->addWidget(button);
    }
    return row;
}

// Starts one of the page's actions; its failure lands in the model, which the page shows.
void start(std::function<QCoro::Task<>()> action) { runAction(nullptr, nullptr, std::move(action)); }

} // namespace

AccountsSettingsView::AccountsSettingsView(AccountsSettingsModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_wake(new WakeWatch(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(m_body);
    outer->addStretch(1);

    AccountSections::Parts parts;
    parts.title = m_model.title();
    // The sections call this when they need a row, so rows are registered in the hashes from
    // inside m_sections and not by redraw() itself.
    parts.makeRow = [this](const AccountSections::Account &account) { return makeRow(account.id); };
    parts.now = [this] { return m_model.now(); };
    parts.redrawEvery = 0; // the page's own minute redraws the summary with the rows
    m_sections = new AccountSections(std::move(parts), m_body);
    column->addWidget(m_sections);

    m_form = new SetGroup(tr("Add an account"), std::nullopt, m_body);
    m_tool = new SetSelect<QString>(tr("Tool"), toolOptions(), m_model.agent());
    m_tool->onPicked(this, [this](const QString &agent) { m_model.setAgent(agent); });
    m_form->addRow(new SetRow(tr("Tool"), m_tool));
    m_name = new SetField(tr("Account name"), tr("Personal"), false, accountFieldWidth);
    connect(m_name, &SetField::edited, this, [this](const QString &text) { m_model.setName(text); });
    m_form->addRow(new SetRow(tr("Name"), m_name));
    m_payer = new SetField(tr("Paid by"), tr("Maria Lopez"), false, accountFieldWidth);
    connect(m_payer, &SetField::edited, this, [this](const QString &text) { m_model.setPayer(text); });
    m_form->addRow(new SetRow(tr("Paid by"), m_payer));
    m_add = new QPushButton(tr("Add Account"));
    m_ownLogin = new QPushButton;
    m_form->addRow(new SetRow(QString(), buttonRow({m_add, m_ownLogin}, nullptr)));
    // The action holds the model and not the page, so one that is still running doesn't reach into
    // a page that has been closed.
    connect(m_add, &QPushButton::clicked, this, [model = &m_model] { start([model] { return model->addAccount(); }); });
    connect(m_ownLogin, &QPushButton::clicked, this,
            [model = &m_model] { start([model] { return model->useOwnLogin(); }); });
    column->addWidget(m_form);

    m_failover = new SetGroup(tr("At an account’s limit"), std::nullopt, m_body);
    const QString failoverTitle = tr("Move work to another account");
    m_failoverSwitch = new SetSwitch(failoverTitle);
    connect(m_failoverSwitch, &SetSwitch::requested, this,
            [model = &m_model](bool on) { start([model, on] { return model->setFailover(on); }); });
    m_failover->addRow(
        new SetRow(failoverTitle, m_failoverSwitch,
                   tr("When an account hits its usage limit, Talvo carries its job on on another signed-in account "
                      "of the same tool with room, in the same branch. A job you sent to an account by name stays "
                      "on it.")));
    column->addWidget(m_failover);

    // Only the interval is set here. showEvent() starts the timer and hideEvent() stops it, so a
    // hidden page doesn't tick.
    m_tick.setInterval(redrawEvery);
    connect(&m_tick, &QTimer::timeout, this, &AccountsSettingsView::redraw);
    // A hidden page can skip the wake, since showEvent() redraws it before it is seen again.
    connect(m_wake, &WakeWatch::woke, this, [this] {
        if (isVisible())
            redraw();
    });
    connect(&m_model, &AccountsSettingsModel::changed, this, &AccountsSettingsView::present);
    connect(&m_model, &AccountsSettingsModel::accountsChanged, this, &AccountsSettingsView::redraw);
    connect(&m_model, &AccountsSettingsModel::signingInChanged, this, &AccountsSettingsView::followSigningIn);
    // The signals tell of later changes only, so both run once here to take up what the model
    // already holds.
    redraw();
    present();
}

AccountsSettingsView::~AccountsSettingsView()
{
    // The rows' buttons go with the sections; nothing may reach them while they go.
    disconnect(&m_model, nullptr, this, nullptr);
}

AccountUsageRow *AccountsSettingsView::row(const QString &id) const { return m_rows.value(id); }

AccountSignInSheet *AccountsSettingsView::signInSheet() const { return m_sheet; }

QMessageBox *AccountsSettingsView::removalDialog() const { return m_confirm; }

// An unknown id gives a default Buttons, whose pointers are null; callers have to expect that.
QPushButton *AccountsSettingsView::signInButton(const QString &id) const { return m_buttons.value(id).signIn; }

QPushButton *AccountsSettingsView::removeButton(const QString &id) const { return m_buttons.value(id).remove; }

// Walks the model's list once and keeps its order: ids a, b, a come back as a, b, with the state
// of the first a. Rows, buttons and tab order read the accounts through here, so they agree on
// which duplicate counts.
QList<AccountState> AccountsSettingsView::accounts() const
{
    QList<AccountState> unique;
    QSet<QString> seen;
    for (const AccountState &state : m_model.accounts()) {
        if (!seen.contains(state.account.id)) {
            seen.insert(state.account.id);
            unique.append(state);
        }
    }
    return unique;
}

// Makes the row and its two buttons and enters them under the id, replacing an older entry. What
// the row says and which buttons show is left to redraw() and presentButtons().
QWidget *AccountsSettingsView::makeRow(const QString &id)
{
    auto *signIn = new QPushButton(tr("Sign In"));
    auto *remove = new QPushButton(tr("Remove"));
    SetButtonStyle::setDestructive(remove);
    // The account is looked up at the click and not captured when the row is made, because a row
    // outlives many updates of its account. If the id has left the model by then, the click does
    // nothing.
    const auto accountOf = [this, id]() -> std::optional<Account> {
        for (const AccountState &state : accounts())
            if (state.account.id == id)
                return state.account;
        return std::nullopt;
    };
    connect(signIn, &QPushButton::clicked, this, [this, accountOf] {
        if (const std::optional<Account> account = accountOf())
            m_model.setSigningIn(*account);
    });
    connect(remove, &QPushButton::clicked, this, [this, accountOf] {
        if (const std::optional<Account> account = accountOf())
            confirmRemoval(*account);
    });
    QWidget *buttons = buttonRow({signIn, remove}, nullptr);
    auto *row = new AccountUsageRow([model = &m_model, id](bool on) { return model->lift(id, on); }, buttons);
    m_rows.insert(id, row);
    m_buttons.insert(id, {signIn, remove});
    return row;
}

// The order matters: setAccounts() comes first because it can change which rows exist, then
// entries of deleted rows are dropped, and only then are the remaining rows given their state.
// Buttons and tab order come last, as they need the final set of rows.
void AccountsSettingsView::redraw()
{
    const QDateTime now = m_model.now();
    const QList<AccountState> states = accounts();
    QList<AccountSections::Account> items;
    items.reserve(states.size());
    for (const AccountState &state : states)
        items.append({state.account.id, Usage::Snapshot(state)});
    m_sections->setAccounts(items);
    // A deleted row leaves a null pointer here. erase() returns the next entry, so the iterator is
    // advanced by hand only when the entry stays.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.value()) {
            ++it;
            continue;
        }
        m_buttons.remove(it.key());
        it = m_rows.erase(it);
    }
    for (const AccountState &state : states) {
        // The row's present() returns true only if what it shows has changed: with three accounts
        // of which one has new words, the count rises by 1.
        if (AccountUsageRow *row = m_rows.value(state.account.id))
            m_rowChanges += row->present(state, state.account.payer, now) ? 1 : 0;
    }
    m_sections->redraw();
    presentButtons();
    orderTabs();
}

// Goes agent by agent and, within an agent, in the model's order: accounts of agents x, y, x are
// walked as both of x and then y, if x sorts first. It runs on each redraw because rows and their
// reserve switches can come and go.
void AccountsSettingsView::orderTabs()
{
    // Rows are made after the form: Tab walks them first, in the order they stand.
    QList<QWidget *> chain;
    const QList<AccountState> states = accounts();
    QList<QString> agents;
    for (const AccountState &state : states)
        agents.append(state.account.agent);
    for (const QString &agent : Usage::sortedAgents(agents)) {
        for (const AccountState &state : states) {
            if (state.account.agent != agent)
                continue;
            const AccountUsageRow *row = m_rows.value(state.account.id);
            if (row && row->reserveLine())
                chain.append(&row->reserveLine()->toggle());
            const Buttons buttons = m_buttons.value(state.account.id);
            chain.append(buttons.signIn);
            chain.append(buttons.remove);
        }
    }
    // A missing entry or a deleted button has put a null into the chain, and the loop below
    // dereferences what it walks.
    chain.removeAll(nullptr);
    // Starting from the tool's predecessor puts the rows just ahead of the form. On a later pass
    // that predecessor may be the last row widget itself. With r1, r2 standing before the tool, it
    // starts at r2, moves r1 behind r2, then r2 behind r1, and ends with r1, r2 and the tool
    // again. A single widget meets itself, which the first test below skips.
    QWidget *before = m_tool->previousInFocusChain();
    for (QWidget *widget : std::as_const(chain)) {
        // Setting an order that already holds would break the chain.
        if (widget != before && before->nextInFocusChain() != widget)
            setTabOrder(before, widget);
        before = widget;
    }
}

// Called from both redraw() and present(), since the result depends on the accounts as well as on
// the model's other state. For a runner elsewhere both buttons hide; on this computer a signed-in
// account has Remove alone and a signed-out one has both. Remove is disabled while that account's
// removal is under way.
void AccountsSettingsView::presentButtons()
{
    const bool local = m_model.isLocal();
    for (const AccountState &state : accounts()) {
        const Buttons buttons = m_buttons.value(state.account.id);
        if (buttons.signIn)
            buttons.signIn->setVisible(local && !state.isSignedIn());
        if (buttons.remove) {
            buttons.remove->setVisible(local);
            buttons.remove->setEnabled(!m_model.removing(state.account.id));
        }
    }
}

void AccountsSettingsView::present()
{
    m_body->setVisible(m_model.hasRunner());
    m_sections->setTitle(m_model.title());
    const bool local = m_model.isLocal();

    m_form->setVisible(local);
    m_form->setProblem(m_model.problem());
    m_tool->setSelection(m_model.agent());
    // Written only on a difference, because setting a line edit's text moves the cursor to its
    // end, which would disturb someone typing in the middle.
    if (m_name->text() != m_model.name())
        m_name->setText(m_model.name());
    if (m_payer->text() != m_model.payer())
        m_payer->setText(m_model.payer());
    m_add->setEnabled(m_model.canAdd());
    const std::optional<QString> ownLogin = m_model.ownLoginTool();
    m_ownLogin->setVisible(ownLogin.has_value());
    m_ownLogin->setText(tr("Use %1's Own Login").arg(ownLogin.value_or(QString())));
    m_ownLogin->setEnabled(!m_model.usingOwnLogin());

    const std::optional<bool> failover = m_model.failover();
    m_failover->setVisible(failover.has_value());
    m_failover->setProblem(m_model.failoverProblem());
    // The position comes from the model; a click only asks for a change. The false stands in while
    // there is no setting, when the group is hidden anyway.
    m_failoverSwitch->setOn(failover.value_or(false));
    m_failoverSwitch->setEnabled(!m_model.savingFailover());

    presentButtons();
}

void AccountsSettingsView::confirmRemoval(const Account &account)
{
    // One dialog at a time: a second click is ignored until the open one is deleted and the
    // guarded pointer is null again.
    if (m_confirm)
        return;
    const QString title = account.name.isEmpty() ? tr("Remove this account from Talvo?")
                                                 : tr("Remove %1 from Talvo?").arg(account.name);
    // The account is captured by value, because the caller's copy lives only as long as the
    // click's handler and the answer comes later.
    m_confirm =
        askToConfirm(this, title, OwnLogins::removalMessage(account), tr("Remove"),
                     [model = &m_model, account] { start([model, account] { return model->remove(account); }); });
}

// Brings the sheet in line with the model's signing-in account. The same id keeps the open sheet,
// another id rejects it and opens a new one, and no account just rejects it.
void AccountsSettingsView::followSigningIn()
{
    const std::optional<Account> &account = m_model.signingIn();
    if (m_sheet && (!account || m_sheet->account().id != account->id)) {
        // Another account's sheet replaces this one, whose sign-in is dropped.
        m_sheet->reject();
        m_sheet = nullptr;
    }
    if (!account || m_sheet)
        return;
    // Copied, since the model may already be on another account when the dialog finishes and
    // endSignIn() must still name this one.
    const QString id = account->id;
    auto *sheet = new AccountSignInSheet(m_model.makeSignIn(*account), this);
    m_sheet = sheet;
    // By the time this sheet finishes, m_sheet may point to its successor, so it is cleared only
    // if it is still this one.
    connect(sheet, &QDialog::finished, this, [this, sheet, id] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        m_model.endSignIn(id);
    });
    // open() returns at once and doesn't block the event loop; the end is heard through finished.
    sheet->open();
}

// Words that depend on the time may have aged while the timer stood still, so the rows are redrawn
// before the first tick, which is a full interval away.
void AccountsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    redraw();
    m_tick.start();
}

void AccountsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

} // namespace talvo
