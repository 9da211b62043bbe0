#pragma once

// The buttons under the task page's sections for a job that is held back or waits for the
// user: Start now, one "Use … anyway" per account whose weekly reserve holds it back (each
// with a line on what lifting the reserve means), Move to… and Dismiss. Buttons are kept by
// what they stand for, so focus stays on one while the job changes around it.

#include "core/app/taskpagerules.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace talvo {

class CenteredFlow;
class PillButton;

class WaitingActions : public QWidget
{
    Q_OBJECT
public:
    explicit WaitingActions(QWidget *parent = nullptr);

    void update(const TaskPageRules::Waiting &waiting, bool busy);

    PillButton *startButton() const { return m_start; }
    PillButton *moveButton() const { return m_move; }
    PillButton *dismissButton() const { return m_dismiss; }
    PillButton *accountButton(const QString &account) const { return m_accounts.value(account); }
    QStringList reserveLines() const;

Q_SIGNALS:
    void startRequested();
    void useAnywayRequested(const QString &account);
    void moveRequested();
    void dismissRequested();

private:
    CenteredFlow *m_flow;
    PillButton *m_start;
    PillButton *m_move;
    PillButton *m_dismiss;
    QHash<QString, PillButton *> m_accounts;
    QVBoxLayout *m_lineColumn;
    QList<QLabel *> m_lines;
};

} // namespace talvo
