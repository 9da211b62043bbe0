#pragma once

// The rows of the usage gauge beside the composer: one per agent account with its weekly
// share, the warning level they add up to, and the figures of an account another member lends.

#include "core/records/account.h"
#include "core/records/api/sharing.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

struct UsageRow
{
    QString id; // the account's id
    QString agent;
    QString name;
    std::optional<double> week; // none when signed out or not reported; 0 once the week has reset
    std::optional<QDateTime> resets;

    // One row per account, in the accounts' order.
    static QList<UsageRow> rows(const QList<AccountState> &accounts, const QDateTime &now);
    // 0 with nothing near full, 1 past 0.8 of a week, 2 past 0.9.
    static int warningLevel(const QList<std::optional<double>> &weeks);
    static int warningLevel(const QList<UsageRow> &rows);
    // The nearest reset after `now` of a week the rows show a share of: the rows read
    // differently from then on. None when no shown week resets.
    static std::optional<QDateTime> nextReset(const QList<UsageRow> &rows, const QDateTime &now);

    bool operator==(const UsageRow &) const = default;
};

// What is left of a lent share this month, in whole percent of the month's limit.
struct ShareFigures
{
    qint64 left = 0; // 0 … share
    qint64 used = 0;
    double fraction = 0; // of the share, for the meter

    static ShareFigures of(const RunnerShares::Share &share);

    bool operator==(const ShareFigures &) const = default;
};

} // namespace talvo
