/*
 * Turns one account's state into the texts, tones and numbers of its row. AccountRow::of() first
 * works out a usage snapshot, the week's share and whether the reserve is lifted at the given
 * moment, then fills the row from those. An optional field stays empty when its condition fails.
 */
#include "core/settings/accountrow.h"

#include "core/records/timetext.h"

#include <QCoreApplication>

namespace talvo {

namespace {

QString accountRowTr(const char *text) { return QCoreApplication::translate("AccountRow", text); }

// A missing reset counts as the far future.
bool after(const std::optional<QDateTime> &point, const QDateTime &now) { return !point || *point > now; }

bool pastReserveLine(const Usage::Snapshot &snapshot, const QDateTime &now)
{
    return snapshot.sevenDay && *snapshot.sevenDay >= Usage::reserveThreshold && after(snapshot.sevenDayResets, now);
}

AccountRow::Tone fiveHourTone(const std::optional<double> &fiveHour)
{
    // The share is a fraction and both limits are exclusive: 0.95 is critical, 0.85 is caution and
    // 0.5 stays secondary.
    if (fiveHour && *fiveHour * 100 > 90)
        return AccountRow::Tone::critical;
    if (fiveHour && *fiveHour * 100 > 80)
        return AccountRow::Tone::caution;
    return AccountRow::Tone::secondary;
}

} // namespace

std::optional<QString> plexumLine(const AccountState &state)
{
    if (!state.isSignedIn())
        return std::nullopt;
    if (state.plexum != true)
        return accountRowTr("Plexum: not connected: connect it in Connectors");
    // Without jobs the counts would say nothing, so only the connection is told.
    if (state.plexumJobs < 1)
        return accountRowTr("Plexum: connected");
    return (state.plexumJobs == 1 ? accountRowTr("Plexum: used in %1 of %2 job")
                                  : accountRowTr("Plexum: used in %1 of %2 jobs"))
        .arg(state.plexumUsed)
        .arg(state.plexumJobs);
}

AccountRow AccountRow::of(const AccountState &state, const QString &payer, const QDateTime &now, const QLocale &locale,
                          const QTimeZone &zone)
{
    const Usage::Snapshot snapshot(state);
    const std::optional<double> week = Usage::weekShare(snapshot, now);
    const bool lifted = snapshot.reserveLiftedUntil && *snapshot.reserveLiftedUntil > now;

    AccountRow row;
    row.agent = state.account.agent;
    row.name = state.account.name;

    QList<QString> about;
    if (!payer.isEmpty())
        about.append(accountRowTr("Paid by %1").arg(payer));
    // A status takes the place of the reset, which shows only when there is a week's share and its
    // time is still ahead.
    if (const std::optional<QString> status = Usage::statusText(snapshot))
        about.append(*status);
    else if (week && snapshot.sevenDayResets && *snapshot.sevenDayResets > now)
        about.append(Usage::resetText(*snapshot.sevenDayResets, now, locale, zone));
    row.about = about.join(QStringLiteral(" · "));

    if (week)
        row.meter = *week * 100;
    row.weekText = Usage::weekUsedText(snapshot, now, locale);
    if (const std::optional<QString> warning = Usage::fiveHourLine(snapshot, now, locale, zone))
        row.fiveHour = Line{*warning, fiveHourTone(snapshot.fiveHour)};

    // Being reserved is tested first. In the second branch lifted implies that reserveLiftedUntil
    // has a value, which is why it can be dereferenced there.
    if (snapshot.isReserved(now)) {
        row.reserveState = Line{accountRowTr("Reserved: only jobs you send it"), Tone::warning};
    } else if (pastReserveLine(snapshot, now) && lifted) {
        row.reserveState = Line{
            accountRowTr("Past its reserve until %1").arg(Usage::dateText(*snapshot.reserveLiftedUntil, locale, zone)),
            Tone::faint};
    }
    // Offered while lifted as well, so the same switch can turn the lift off again; below the
    // weekly line or signed out there is no switch.
    if (snapshot.isSignedIn() && pastReserveLine(snapshot, now))
        row.reserve = Reserve{lifted, snapshot.reserveLiftText(locale, zone)};

    if (state.fullUntil && *state.fullUntil > now) {
        // The locale's time of day, as every other time on the card.
        row.fullUntil =
            Line{accountRowTr("Full until %1").arg(hourMinuteText(*state.fullUntil, locale, zone)), Tone::warning};
    }
    // Only a connected account gets the quiet tone; the hint to connect it is drawn as a warning.
    if (const std::optional<QString> plexum = plexumLine(state))
        row.plexum = Line{*plexum, state.plexum == true ? Tone::faint : Tone::warning};

    row.spoken = Usage::accountText(snapshot, now, locale, zone);
    return row;
}

} // namespace talvo
