#pragma once

// Moving one job to another agent, account or model: three rows of choices, what moving does
// to the job now, and Move and Not now. The choices stay while the job and its accounts
// change under the panel; chips are kept by id, so focus stays where it was.

#include "core/app/taskpagerules.h"
#include "core/records/modeldefaults.h"
#include "ui/design/controlbutton.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace talvo {

class PillButton;

// One choice: white when chosen, orange words for an account near its limit.
class MoveChip : public ControlButton
{
    Q_OBJECT
public:
    explicit MoveChip(QWidget *parent = nullptr);
    void update(const TaskPageRules::Move::Chip &chip);
    bool warns() const { return m_warning; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_warning = false;
};

class MovePanel : public QWidget
{
    Q_OBJECT
public:
    using Move = std::function<QCoro::Task<>(MoveTarget target)>;

    // `models`: the models offered per agent.
    MovePanel(const Job &job, QMap<QString, QStringList> models, Move move, QWidget *parent = nullptr);

    // The job and its accounts as the feed holds them now; the choices stay.
    void update(const Job &job, const QList<AccountState> &accounts);
    const TaskPageRules::MoveChoice &choice() const { return m_choice; }

    QList<MoveChip *> agentChips() const;
    QList<MoveChip *> accountChips() const;
    QList<MoveChip *> modelChips() const;
    QLabel *consequenceLabel() const { return m_consequence; }
    QLabel *problemLabel() const { return m_problem; }
    PillButton *moveButton() const { return m_move; }
    PillButton *notNowButton() const { return m_notNow; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void send();
    static QCoro::Task<> sending(QPointer<MovePanel> self, Move move, MoveTarget target);
    void setBusy(bool busy);
    // Keeps one chip per id in `row`, in order.
    void fill(QLayout *row, QHash<QString, MoveChip *> &chips, const QList<TaskPageRules::Move::Chip> &wanted,
              std::function<void(const QString &)> pick);

    Job m_job;
    QList<AccountState> m_accounts;
    QMap<QString, QStringList> m_models;
    Move m_onMove;
    TaskPageRules::MoveChoice m_choice;
    bool m_busy = false;
    QHash<QString, MoveChip *> m_agentChips;
    QHash<QString, MoveChip *> m_accountChips;
    QHash<QString, MoveChip *> m_modelChips;
    QHBoxLayout *m_agentRow;
    QVBoxLayout *m_accountColumn;
    QLayout *m_modelRow;
    QLabel *m_consequence;
    QLabel *m_problem;
    PillButton *m_move;
    PillButton *m_notNow;
};

} // namespace talvo
