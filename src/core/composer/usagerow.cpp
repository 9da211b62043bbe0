/*
 * Turns agent accounts into gauge rows, reduces the rows to one warning level and one next reset
 * time, and works out what remains of a lent share. A row's week is fixed by the time passed to
 * rows(), so once the moment nextReset() gives has passed, the rows must be built again to show
 * the new week.
 */
#include "core/composer/usagerow.h"

#include "core/composer/usage.h"
#include "core/records/saturating.h"

#include <algorithm>

namespace talvo {

QList<UsageRow> UsageRow::rows(const QList<AccountState> &accounts, const QDateTime &now)
{
    QList<UsageRow> rows;
    rows.reserve(accounts.size());
    for (const AccountState &state : accounts) {
        rows.append({state.account.id, state.account.agent, state.account.name,
                     Usage::weekShare(Usage::Snapshot(state), now), state.sevenDayResets});
    }
    return rows;
}

int UsageRow::warningLevel(const QList<std::optional<double>> &weeks)
{
    std::optional<double> most;
    for (const std::optional<double> &week : weeks) {
        if (week && (!most || *week > *most))
            most = week;
    }
    if (!most)
        return 0;
    // Both limits are strict: a fullest week of exactly 0.9 gives 1, and exactly 0.8 gives 0.
    if (*most > 0.9)
        return 2;
    return *most > 0.8 ? 1 : 0;
}

int UsageRow::warningLevel(const QList<UsageRow> &rows)
{
    QList<std::optional<double>> weeks;
    weeks.reserve(rows.size());
    for (const UsageRow &row : rows)
        weeks.append(row.week);
    return warningLevel(weeks);
}

std::optional<QDateTime> UsageRow::nextReset(const QList<UsageRow> &rows, const QDateTime &now)
{
    std::optional<QDateTime> next;
    for (const UsageRow &row : rows) {
        // A week at 0 is skipped: its reset would leave the share shown unchanged.
        if (row.week && *row.week != 0 && row.resets && *row.resets > now && (!next || *row.resets < *next))
            next = row.resets;
    }
    return next;
}

ShareFigures ShareFigures::of(const RunnerShares::Share &share)
{
    const qint64 s = std::max<qint64>(share.share, 0);
    // A limit of 0 (or a nonsensical negative one) leaves nothing; cents the runner counted
    // below 0 or past the limit keep `left` within the share instead of past it.
    qint64 left = 0;
    if (share.limitCents > 0) {
        const qint64 unused = saturatingSubtract(share.limitCents, share.usedCents);
        // With a share of 40, a limit of 1000 cents and 250 used, 40 × 750 / 1000 leaves 30, so
        // `used` is 10 and `fraction` 0.25.
        left = std::clamp<qint64>(saturatingMulDiv(s, unused, share.limitCents), 0, s);
    }
    const qint64 used = s - left;
    return {left, used, double(used) / double(std::max<qint64>(s, 1))};
}

} // namespace talvo
