#pragma once

// The usage gauge beside the message box: a dot when an account nears its weekly limit, and
// a popover listing each account's week and the accounts others lend. It shows what it is
// given; the host gives it new rows when the runner's accounts change.

#include "core/composer/usagerow.h"
#include "ui/composer/boxicon.h"

#include <QFrame>
#include <QPointer>

#include <functional>

namespace talvo {

class UsagePopover;

class UsageGauge : public BoxIcon
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qreal dot = 6; // the warning dot, 4 px in and 5 px down from the corner

    explicit UsageGauge(QWidget *parent = nullptr);
    ~UsageGauge() override;

    void setRows(QList<UsageRow> rows);
    void setShares(QList<RunnerShares::Share> shares);
    const QList<UsageRow> &rows() const { return m_rows; }
    // Opens the accounts page of the settings; "Manage accounts" calls it after closing.
    void setOpenSettings(std::function<void()> open) { m_openSettings = std::move(open); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    int level() const { return m_level; }
    QColor dotColor() const; // clear at level 0
    bool isOpen() const;
    UsagePopover *popover() const { return m_popover; }
    void open();
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateLabel();

    QList<UsageRow> m_rows;
    QList<RunnerShares::Share> m_shares;
    std::function<void()> m_openSettings;
    Clock m_clock;
    int m_level = 0;
    QPointer<UsagePopover> m_popover;
};

// The list the gauge opens: 340 px wide, closed by a click elsewhere or Escape.
class UsagePopover : public QFrame
{
    Q_OBJECT
public:
    static constexpr int fixedWidth = 340;

    UsagePopover(const QList<UsageRow> &rows, const QList<RunnerShares::Share> &shares, UsageGauge::Clock clock,
                 std::function<void()> manage, QWidget *parent = nullptr);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace talvo
