/*
 * Builds the agents step and keeps its rows matched to the model. The constructor makes the git
 * row and one row per agent; after that, signals of the model and its engine lead to refresh(),
 * which works out each row's detail and control and hands them to retext(). A press goes the other
 * way: the row is found by its agent id and press() turns the control's current action into a
 * model call or a copy to the clipboard.
 */
#include "ui/onboarding/agentspage.h"
#include "ui/design/spinner.h"
#include "ui/onboarding/enginenotice.h"
#include "ui/onboarding/rowcontrol.h"
#include "ui/onboarding/setupcard.h"

#include "core/app/firstlaunchmodel.h"
#include "core/composer/usage.h"
#include "core/platform/plaincopy.h"
#include "core/records/agentnames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

AgentsPage::AgentsPage(FirstLaunchModel &model, QWidget *parent)
    : StepPage(model, 14, parent)
{
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(PageText::title(tr("Your agents"), header), 0, Qt::AlignVCenter);
    // The window copies this name to the scroll area around the page right after making the page,
    // so it has to be set in the constructor.
    setAccessibleName(tr("Your agents"));
    m_spinner = new SpinnerView(16, tr("Looking for your agents\u2019 tools"), header);
    headerRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    add(header);

    m_notice = new EngineNotice(model.engine(), this);
    add(m_notice);
    m_intro = PageText::body(tr("Talvo found these on this computer. Each signs in with its own login, so Talvo "
                                "never sees your password."),
                             this);
    add(m_intro);

    // Made in row order, so Tab walks the controls from top to bottom.
    auto *list = new QWidget(this);
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    m_git = makeRow(QString(), QStringLiteral("hammer"), tr("Git"), list);
    cards->addWidget(m_git.card);
    for (const QString &agent : firstLaunchAgents()) {
        m_agents.append(makeRow(agent, Usage::agentSymbol(agent), agentDisplayName(agent), list));
        cards->addWidget(m_agents.last().card);
    }
    add(list);
    add(PageText::footnote(tr("One is enough to start. A second login of the same tool, like a work account, goes in "
                              "Settings \u203a Accounts."),
                           this));

    connect(&m_model, &FirstLaunchModel::setupChanged, this, &AgentsPage::refresh);
    connect(&m_model, &FirstLaunchModel::connectingChanged, this, &AgentsPage::refresh);
    connect(&m_model.engine(), &FirstLaunchEngine::liveChanged, this, &AgentsPage::refresh);
    // The rows were made with an empty control and no detail; this fills them before the first
    // signal arrives.
    refresh();
}

// The press handler captures the agent id and not the row, because the local Row is gone after the
// return and its copy lives in m_git or m_agents. An empty id stands for git.
AgentsPage::Row AgentsPage::makeRow(const QString &agent, const QString &symbol, const QString &title, QWidget *parent)
{
    Row row;
    row.agent = agent;
    row.control = new RowControl(SetupControl{}, nullptr);
    row.card = new SetupCard(new SetupRow(symbol, title, {}, row.control), parent);
    // The row is looked up when pressed: its control may have changed since it was made.
    connect(row.control, &RowControl::triggered, this, [this, agent] {
        if (agent.isEmpty())
            return press(m_git);
        for (const Row &each : std::as_const(m_agents))
            if (each.agent == agent)
                return press(each);
    });
    return row;
}

SetupCard *AgentsPage::agentCard(const QString &agent) const
{
    for (const Row &row : m_agents)
        if (row.agent == agent)
            return row.card;
    return nullptr;
}

// Searches m_agents only, so the git control is reached through gitControl() and not through here.
RowControl *AgentsPage::agentControl(const QString &agent) const
{
    for (const Row &row : m_agents)
        if (row.agent == agent)
            return row.control;
    return nullptr;
}

void AgentsPage::refresh()
{
    const bool live = m_model.engine().live();
    m_notice->setVisible(!live);
    m_intro->setVisible(live);
    m_spinner->setVisible(m_model.tools().looking());

    const bool git = m_model.tools().commandLineTools();
    // The talvo:: is needed: inside the class, the plain names gitControl and agentControl find
    // the member functions, which hide the free ones.
    retext(m_git, gitDetail(git), talvo::gitControl(git));
    for (Row &row : m_agents) {
        const FirstLaunchAgent state = m_model.agentState(row.agent);
        retext(row, agentDetail(state, row.agent), talvo::agentControl(state, row.agent, row.card->row()->title()));
        // Set on each refresh, outside retext(), so a change of the busy state alone doesn't count
        // in rowUpdates().
        row.control->setBusy(m_model.connecting(row.agent));
    }
}

void AgentsPage::retext(Row &row, const QString &detail, SetupControl control)
{
    // Only a row whose words changed is touched.
    bool changed = false;
    // row.detail is the text last shown and starts empty, like the lines the row was made with.
    // When both the detail and the control change in one call, the count still rises by one.
    if (detail != row.detail) {
        row.detail = detail;
        row.card->row()->setLines({detail});
        changed = true;
    }
    if (!(control == row.control->control())) {
        row.control->setControl(control);
        changed = true;
    }
    if (changed)
        ++m_rowUpdates;
}

// Serves the git row as well as the agents. What happens depends on the action the control holds
// now, which the last refresh() put there; none makes the press do nothing.
void AgentsPage::press(const Row &row)
{
    const SetupControl &control = row.control->control();
    switch (control.action) {
    case SetupControl::Action::none:
        return;
    case SetupControl::Action::signIn:
        m_model.setSigningIn(control.account);
        return;
    case SetupControl::Action::copy:
        copyPlainText(control.copyText);
        row.control->showCopied();
        return;
    case SetupControl::Action::connect:
        m_model.connectAgent(row.agent);
        return;
    }
}

} // namespace talvo
