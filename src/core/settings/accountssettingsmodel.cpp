/*
 * Backs the accounts page: its lists come from the feed store, and its changes go out as
 * coroutines. An action returns if its flag or id is already marked, marks it, sends the request,
 * and after the wait checks that the model still exists before unmarking. Failures end up in
 * m_problem or m_failoverProblem, while lift() throws them to its caller. The list of own logins
 * taken away lives in Settings: remove() adds to it and useOwnLogin() takes from it.
 */
#include "core/settings/accountssettingsmodel.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/records/agentnames.h"
#include "core/runner/runner.h"
#include "core/runner/runnererror.h"
#include "core/settings/accountownlogins.h"

#include <QScopeGuard>

namespace talvo {

namespace {

// The form's words lose only spaces and tabs at their ends.
QString trimmedOfBlanks(const QString &text)
{
    // Only these two characters count: " Work\t" becomes "Work", while a line break at an end
    // stays.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    // Stopping at start covers a text of blanks only: two spaces leave start and end both at 2,
    // which gives an empty text.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString noRunnerHere()
{
    // A free function has no tr() of its own; the class's puts the sentence in its translation
    // context.
    return AccountsSettingsModel::tr("Talvo isn't connected to its runner on this computer yet.");
}

} // namespace

QList<AccountsSettingsModel::Tool> AccountsSettingsModel::tools()
{
    return {{QStringLiteral("claude"), QStringLiteral("Claude Code")},
            {QStringLiteral("codex"), QStringLiteral("Codex")},
            {QStringLiteral("cursor"), QStringLiteral("Cursor")}};
}

AccountsSettingsModel::AccountsSettingsModel(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    connect(&m_parts.store, &FeedStore::runnerChanged, this, &AccountsSettingsModel::changed);
    connect(&m_parts.store, &FeedStore::settingsChanged, this, [this] {
        Q_EMIT changed(); // the failover setting, and the own login offered
        Q_EMIT accountsChanged();
    });
    // This key decides whether ownLoginTool() offers a login; other settings don't concern the
    // page.
    connect(&m_parts.settings, &Settings::changed, this, [this](const QString &key) {
        if (key == OwnLogins::settingsKey)
            Q_EMIT changed();
    });
}

QDateTime AccountsSettingsModel::now() const { return m_parts.now ? m_parts.now() : QDateTime::currentDateTimeUtc(); }

bool AccountsSettingsModel::hasRunner() const { return m_parts.source.runner().has_value(); }

bool AccountsSettingsModel::isLocal() const { return m_parts.store.state().runner.local; }

QString AccountsSettingsModel::title() const
{
    return isLocal() ? tr("Accounts on this computer") : tr("Accounts on %1").arg(m_parts.placeName());
}

const QList<AccountState> &AccountsSettingsModel::accounts() const { return m_parts.store.state().settings.accounts; }

std::optional<bool> AccountsSettingsModel::failover() const { return m_parts.store.state().settings.accountFailover; }

void AccountsSettingsModel::setAgent(const QString &agent)
{
    if (m_agent == agent)
        return;
    m_agent = agent;
    Q_EMIT changed();
}

void AccountsSettingsModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void AccountsSettingsModel::setPayer(const QString &payer)
{
    if (m_payer == payer)
        return;
    m_payer = payer;
    Q_EMIT changed();
}

bool AccountsSettingsModel::canAdd() const { return !m_adding && !trimmedOfBlanks(m_name).isEmpty(); }

QSet<QString> AccountsSettingsModel::removedOwnLogins() const
{
    return OwnLogins::decode(m_parts.settings.stringValue(OwnLogins::settingsKey));
}

std::optional<QString> AccountsSettingsModel::ownLoginTool() const
{
    // With "claude" chosen and "codex,default" stored, the id is "default" and the login is
    // offered, unless the runner already lists an account under that id. "cursor" has no id and
    // gets no offer.
    const std::optional<QString> id = OwnLogins::idFor(m_agent);
    if (!id || !removedOwnLogins().contains(*id))
        return std::nullopt;
    for (const AccountState &state : accounts()) {
        if (state.account.id == *id)
            return std::nullopt;
    }
    return agentDisplayName(m_agent);
}

// Signals even when the problem is unchanged: actions clear their mark just before and rely on
// this for the page to hear of it.
void AccountsSettingsModel::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    Q_EMIT changed();
}

QCoro::Task<> AccountsSettingsModel::addAccount()
{
    if (!canAdd())
        co_return;
    const std::optional<Runner> runner = m_parts.source.runner();
    if (!runner) {
        setProblem(noRunnerHere());
        co_return;
    }
    // The model may be destroyed during the wait, so until self is checked only locals are
    // touched.
    QPointer<AccountsSettingsModel> self(this);
    m_adding = true;
    Q_EMIT changed();
    std::optional<QString> problem;
    try {
        auto adding = runner->addAccount(m_agent, trimmedOfBlanks(m_name), trimmedOfBlanks(m_payer));
        co_await std::move(adding);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    m_adding = false;
    // After a failure the form keeps its words for another try.
    if (!problem) {
        m_name.clear();
        m_payer.clear();
    }
    setProblem(problem);
}

QCoro::Task<> AccountsSettingsModel::useOwnLogin()
{
    if (m_usingOwnLogin)
        co_return;
    const std::optional<Runner> runner = m_parts.source.runner();
    if (!runner) {
        setProblem(noRunnerHere());
        co_return;
    }
    QPointer<AccountsSettingsModel> self(this);
    m_usingOwnLogin = true;
    Q_EMIT changed();
    std::optional<AccountState> state;
    std::optional<QString> problem;
    try {
        auto taking = runner->useOwnLogin(m_agent);
        state = co_await std::move(taking);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    m_usingOwnLogin = false;
    // state is set only when the runner answered. The id comes from that answer, as m_agent may
    // have changed meanwhile, and the stored list is read after the wait so that a change made
    // during it isn't overwritten.
    if (state) {
        QSet<QString> removed = removedOwnLogins();
        removed.remove(state->account.id);
        m_parts.settings.setValue(OwnLogins::settingsKey, OwnLogins::encode(removed));
    }
    setProblem(problem);
}

QCoro::Task<> AccountsSettingsModel::remove(Account account)
{
    // Marked by id, so different accounts can be removed side by side.
    if (m_removing.contains(account.id))
        co_return;
    const std::optional<Runner> runner = m_parts.source.runner();
    if (!runner) {
        setProblem(noRunnerHere());
        co_return;
    }
    QPointer<AccountsSettingsModel> self(this);
    m_removing.insert(account.id);
    Q_EMIT changed();
    std::optional<QString> problem;
    try {
        auto removing = runner->removeAccount(account.id);
        co_await std::move(removing);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    m_removing.remove(account.id);
    // Only a tool's own login is remembered, for useOwnLogin() to bring back: with "default"
    // stored, removing Codex's own login stores "codex,default".
    if (!problem && OwnLogins::isOwnLogin(account)) {
        QSet<QString> removed = removedOwnLogins();
        removed.insert(account.id);
        m_parts.settings.setValue(OwnLogins::settingsKey, OwnLogins::encode(removed));
    }
    setProblem(problem);
}

QCoro::Task<> AccountsSettingsModel::setFailover(bool on)
{
    if (m_savingFailover)
        co_return;
    QPointer<AccountsSettingsModel> self(this);
    m_savingFailover = true;
    // The last failure goes as a new try starts. It is kept apart from m_problem, so the other
    // actions don't overwrite it.
    m_failoverProblem.reset();
    Q_EMIT changed();
    std::optional<QString> problem;
    try {
        auto saving = m_parts.saveFailover(on);
        co_await std::move(saving);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self)
        co_return;
    m_savingFailover = false;
    m_failoverProblem = problem;
    Q_EMIT changed();
}

QCoro::Task<> AccountsSettingsModel::lift(QString id, bool on)
{
    if (m_lifting.contains(id))
        co_return;
    const std::optional<Runner> runner = m_parts.source.runner();
    // Thrown, not put in m_problem, so it reaches whoever awaits the task.
    if (!runner)
        throw RunnerError(tr("Set the runner's URL in Settings first."));
    QPointer<AccountsSettingsModel> self(this);
    m_lifting.insert(id);
    Q_EMIT changed();
    // Cleared however the call ends, while the model is still there.
    const auto done = qScopeGuard([self, id] {
        if (self) {
            self->m_lifting.remove(id);
            Q_EMIT self->changed();
        }
    });
    // No catch here: a failure runs the guard above, which frees the id, and then goes on to the
    // caller.
    auto lifting = runner->reserveAccount(id, on);
    co_await std::move(lifting);
}

void AccountsSettingsModel::setSigningIn(std::optional<Account> account)
{
    if (m_signingIn == account)
        return;
    m_signingIn = std::move(account);
    Q_EMIT signingInChanged();
}

void AccountsSettingsModel::endSignIn(const QString &id)
{
    // If "codex" shows by the time the sheet of "default" reports its end, the ids differ and
    // "codex" stays.
    if (m_signingIn && m_signingIn->id == id)
        setSigningIn(std::nullopt);
}

AccountSignInFlow *AccountsSettingsModel::makeSignIn(const Account &account) const
{
    // Made without a parent, so the caller has to own it. It refers to the same source and store
    // as the model, and both must outlive it.
    return new AccountSignInFlow({m_parts.source, m_parts.store, m_parts.placeName, m_parts.tools}, account);
}

} // namespace talvo
