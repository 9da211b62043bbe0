#pragma once

// One agent account on the accounts page: the tool's mark, the name, who pays, the week's
// meter and share, the 5-hour warning, the reserve state and its switch, "Full until" and
// the Plexum line, with the page's buttons in the control column. The row is told the
// account and the time; it changes only the lines whose words changed, and none when
// nothing did.

#include "core/records/account.h"
#include "core/settings/accountrow.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace talvo {

class SetAbout;
class SetMeter;
class SetSwitch;
class SetText;
class SetValue;

// The switch that runs an account past its weekly reserve for the rest of its week. It
// shows the runner's state: turning it asks, and only the runner's next report moves it.
class ReserveLine : public QWidget
{
    Q_OBJECT
public:
    // Asks the runner to lift (true) or restore (false) the reserve; throws its failure.
    using Lift = std::function<QCoro::Task<>(bool)>;

    ReserveLine(const AccountRow::Reserve &reserve, Lift lift, QWidget *parent = nullptr);

    void setReserve(const AccountRow::Reserve &reserve);
    SetSwitch &toggle() const { return *m_switch; }
    SetAbout &about() const { return *m_about; }
    QLabel &problem() const { return *m_problem; }

private:
    Lift m_lift;
    SetSwitch *m_switch;
    SetAbout *m_about;
    QLabel *m_problem;
};

class AccountUsageRow : public QWidget
{
    Q_OBJECT
public:
    AccountUsageRow(ReserveLine::Lift lift, QWidget *buttons, QWidget *parent = nullptr);

    // Shows the account at `now`; false when the row showed exactly that already.
    bool present(const AccountState &state, const QString &payer, const QDateTime &now);
    const AccountRow &shown() const { return m_shown; }
    // The Plexum sentence of the account shown.
    std::optional<QString> plexumLine() const { return talvo::plexumLine(m_state); }

    SetText &nameLabel() const { return *m_name; }
    SetAbout &aboutLabel() const { return *m_about; }
    SetMeter &meter() const { return *m_meter; }
    SetValue &weekValue() const { return *m_week; }
    SetAbout &fiveHourLabel() const { return *m_fiveHour; }
    SetAbout &reserveStateLabel() const { return *m_reserveState; }
    ReserveLine *reserveLine() const { return m_reserve; }
    SetAbout &fullUntilLabel() const { return *m_fullUntil; }
    SetAbout &plexumLabel() const { return *m_plexum; }
    QWidget *buttons() const { return m_buttons; }

private:
    void apply(const AccountRow &row);

    ReserveLine::Lift m_lift;
    AccountState m_state;
    AccountRow m_shown;
    bool m_presented = false;
    QWidget *m_mark = nullptr;
    QString m_markAgent;
    QHBoxLayout *m_markColumn;
    QVBoxLayout *m_lines;
    SetText *m_name;
    SetAbout *m_about;
    QWidget *m_meterBox;
    SetMeter *m_meter;
    SetAbout *m_fiveHour;
    SetAbout *m_reserveState;
    ReserveLine *m_reserve = nullptr;
    SetAbout *m_fullUntil;
    SetAbout *m_plexum;
    SetValue *m_week;
    QWidget *m_buttons;
};

// The colour of a row's line.
QColor toneColor(AccountRow::Tone tone);

} // namespace talvo
