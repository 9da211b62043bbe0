/*
 * Turns a waiting job's state into a flow of buttons with lines of text below, and turns clicks
 * into signals for the owner to act on. The three fixed buttons are made once, while account
 * buttons are held in a hash by account id and the lines in a list by position. Each update
 * empties the flow and fills it again, so the buttons survive while their places change.
 */
#include "ui/pages/task/waitingactions.h"

#include "core/composer/usage.h"
#include "ui/design/centeredflow.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plainlabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

WaitingActions::WaitingActions(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::smallGap);
    auto *buttons = new QWidget;
    m_flow = new CenteredFlow(Metrics::gap, false, buttons);
    column->addWidget(buttons);
    m_lineColumn = new QVBoxLayout;
    m_lineColumn->setSpacing(Metrics::smallGap);
    column->addLayout(m_lineColumn);

    // The fixed buttons have no parent yet: the first update puts them under the flow's host,
    // which then owns them.
    m_start = new PillButton(tr("Start now"));
    m_start->setToolTip(tr("Start it now instead of waiting"));
    m_move = new PillButton(tr("Move to…"));
    m_move->setToolTip(tr("Move this job to another tool, account or model"));
    m_dismiss = new PillButton(tr("Dismiss"), false, false, true);
    m_dismiss->setToolTip(tr("Let this job go: it stays in the list, and stops needing you"));
    connect(m_start, &QAbstractButton::clicked, this, &WaitingActions::startRequested);
    connect(m_move, &QAbstractButton::clicked, this, &WaitingActions::moveRequested);
    connect(m_dismiss, &QAbstractButton::clicked, this, &WaitingActions::dismissRequested);
}

void WaitingActions::update(const TaskPageRules::Waiting &waiting, bool busy)
{
    // The flow is laid out in order each time: Start now, the accounts, Move to…, Dismiss.
    while (m_flow->count() > 0)
        delete m_flow->takeAt(0);
    QWidget *host = m_flow->parentWidget();
    const auto place = [&](PillButton *button, bool shown) {
        // Reparenting hides a widget, and a shown widget without a parent would be a window of its
        // own, so the parent is set before the visibility.
        if (button->parentWidget() != host)
            button->setParent(host);
        button->setVisible(shown);
        button->setEnabled(!busy);
        if (shown)
            m_flow->addWidget(button);
    };
    place(m_start, waiting.startNow);

    // An account listed twice is one button and one line, the first.
    QList<AccountState> accounts;
    QHash<QString, PillButton *> kept;
    for (const AccountState &state : waiting.accounts) {
        const QString id = state.account.id;
        if (kept.contains(id))
            continue;
        accounts.append(state);
        // Taking the button out leaves in m_accounts just those that no longer stand for a listed
        // account. With A and B held and B and C listed, B is reused, C is made and A is left to
        // be deleted below.
        PillButton *button = m_accounts.take(id);
        if (!button) {
            button = new PillButton(QString());
            connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT useAnywayRequested(id); });
        }
        button->setText(Usage::useAnywayText(Usage::Snapshot(state)));
        kept.insert(id, button);
        place(button, true);
    }
    qDeleteAll(m_accounts);
    m_accounts = kept;
    place(m_move, waiting.move);
    place(m_dismiss, waiting.dismiss);
    host->setVisible(m_flow->count() > 0);

    while (m_lines.size() > accounts.size())
        delete m_lines.takeLast();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        // Lines carry no identity, so line i is rewritten for account i and one is made only when
        // the list has grown.
        if (i == m_lines.size()) {
            QLabel *line = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::textTertiary);
            line->setWordWrap(true);
            m_lineColumn->addWidget(line);
            m_lines.append(line);
        }
        m_lines.at(i)->setText(Usage::Snapshot(accounts.at(i)).reserveLiftText(QLocale(), QTimeZone::systemTimeZone()));
    }
}

QStringList WaitingActions::reserveLines() const
{
    QStringList lines;
    for (const QLabel *line : m_lines)
        lines.append(line->text());
    return lines;
}

} // namespace talvo
