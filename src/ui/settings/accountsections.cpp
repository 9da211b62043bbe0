/*
 * Keeps a stack of groups in step with a list of accounts. setAccounts() is the way in for data:
 * it drops, makes and places groups, hands each card its accounts and ends by redrawing the
 * summary line. That line is worked out from m_accounts and the clock, so each show and each timer
 * tick can draw it again from the accounts already held. m_groups finds a group by agent, while
 * m_order holds the order on screen.
 */
#include "ui/settings/accountsections.h"

#include "ui/design/palette.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"

#include <QVBoxLayout>

namespace talvo {

AccountSections::AccountSections(Parts parts, QWidget *parent, bool cards)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_cards(cards)
{
    if (!m_parts.now)
        m_parts.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_summaryGroup = new SetGroup(m_parts.title, m_parts.footer, this);
    m_summaryGroup->setCards(m_cards);
    m_summary = new SetRow(QString(), nullptr);
    m_summaryGroup->addRow(m_summary);
    m_layout->addWidget(m_summaryGroup);
    m_redraw.setInterval(m_parts.redrawEvery);
    connect(&m_redraw, &QTimer::timeout, this, &AccountSections::drawSummary);
    drawSummary();
}

QString AccountSections::groupTitle(const QString &agent) const
{
    const QString name = Usage::agentName(agent);
    return m_parts.place ? name + u' ' + *m_parts.place : name;
}

void AccountSections::setAccounts(const QList<Account> &accounts)
{
    m_accounts = accounts;
    QList<QString> agents;
    agents.reserve(accounts.size());
    for (const Account &account : accounts)
        agents.append(account.usage.agent);
    // An agent with two accounts is in `agents` twice; the placing below relies on `order` naming
    // each agent once.
    const QList<QString> order = Usage::sortedAgents(agents);

    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_groups.erase(it);
    }
    const auto keyOf = [](const Account &account) { return account.id; };
    const auto make = [this](const Account &account) { return m_parts.makeRow(account); };
    const auto update = [this](QWidget *row, const Account &account) {
        if (m_parts.updateRow)
            m_parts.updateRow(row, account);
    };
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString &agent = order.at(i);
        SetGroup *&group = m_groups[agent];
        if (!group) {
            group = new SetGroup(groupTitle(agent), std::nullopt, this);
            group->setCards(m_cards);
        }
        // After the summary, in the agents' order; a group in its place is not moved.
        const int at = 1 + int(i);
        // With two agents the places are 1 and 2, as the summary has 0. Going upwards, a group
        // once in place is not shifted by later ones, which are inserted behind it.
        if (m_layout->indexOf(group) != at) {
            m_layout->removeWidget(group);
            m_layout->insertWidget(at, group);
        }
        QList<Account> mine;
        for (const Account &account : accounts)
            if (account.usage.agent == agent)
                mine.append(account);
        group->card().setRows<Account>(mine, keyOf, make, update);
    }
    m_order = order;
    drawSummary();
}

QStringList AccountSections::groupTitles() const
{
    QStringList titles;
    for (const QString &agent : m_order)
        titles.append(groupTitle(agent));
    return titles;
}

void AccountSections::drawSummary()
{
    QList<Usage::Snapshot> snapshots;
    snapshots.reserve(m_accounts.size());
    for (const Account &account : std::as_const(m_accounts))
        snapshots.append(account.usage);
    m_summary->setLabel(Usage::mostRoomLine(snapshots, m_parts.now()));
    m_summary->setLabelColor(snapshots.isEmpty() ? Palette::textTertiary : Palette::text);
}

void AccountSections::redraw() { drawSummary(); }

void AccountSections::setTitle(const QString &title)
{
    if (m_parts.title == title)
        return;
    m_parts.title = title;
    m_summaryGroup->setTitle(title);
}

void AccountSections::showEvent(QShowEvent *event)
{
    // Time went by while the section was hidden and its timer stopped, so the line is redrawn at
    // once and not a full interval later.
    drawSummary();
    // A QTimer with interval 0 would fire on every turn of the event loop; here 0 means that the
    // timer is not started.
    if (m_parts.redrawEvery > 0)
        m_redraw.start();
    QWidget::showEvent(event);
}

void AccountSections::hideEvent(QHideEvent *event)
{
    m_redraw.stop();
    QWidget::hideEvent(event);
}

} // namespace talvo
