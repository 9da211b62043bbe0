#pragma once

// What the interface says about the agent accounts' usage limits: the windows, the weekly
// pace, the reserve the runner keeps, and every usage sentence. Pure: each result depends on
// its arguments alone (the time, locale and zone are passed in), and nothing here fails.

#include "core/records/account.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace talvo::Usage {

inline constexpr double weekSeconds = 604'800;
inline constexpr double reserveThreshold = 0.8; // of the week; past it the runner keeps the account back
inline constexpr double fullThreshold = 0.95;
inline constexpr double fiveHourWarning = 0.8;
inline constexpr double planningThreshold = 0.5;
inline constexpr double soonSeconds = 60;
inline constexpr double daySeconds = 86'400;

struct Window
{
    int hours = 0; // 5 or 168
    double used = 0; // share of the limit, unclamped
    std::optional<QDateTime> resets;

    // "5-hour", "7-day".
    QString label() const;

    bool operator==(const Window &) const = default;
};

struct Pace
{
    double gone = 0; // share of the week elapsed, 0 … 1
    std::optional<QDateTime> runsOut; // none when use is not ahead of the week

    bool operator==(const Pace &) const = default;
};

// One account's usage, as shown.
struct Snapshot
{
    QString agent;
    QString name;
    std::optional<QString> label; // parts joined by " · ": a plan, an e-mail address
    std::optional<double> fiveHour;
    std::optional<double> sevenDay;
    std::optional<QDateTime> fiveHourResets;
    std::optional<QDateTime> sevenDayResets;
    qint64 running = 0;
    std::optional<QDateTime> reserveLiftedUntil;
    std::optional<bool> runnerSignedIn;

    Snapshot() = default;
    explicit Snapshot(const AccountState &state);

    bool isSignedIn() const { return runnerSignedIn ? *runnerSignedIn : label.has_value(); }
    // The 5-hour window, then the weekly one, each only when its share is known.
    QList<Window> windows() const;
    // The name with the plan, never with an e-mail address.
    QString title() const;
    bool isReserved(const QDateTime &now) const;
    QString reserveLiftText(const QLocale &locale, const QTimeZone &zone) const;

    bool operator==(const Snapshot &) const = default;
};

std::optional<Pace> pace(const Window &window, const QDateTime &now);
// The weekly share to show: none when signed out or unknown, 0 once the week has reset.
std::optional<double> weekShare(const Snapshot &snapshot, const QDateTime &now);
// Of the listed ids, in their order, the accounts a waiting job may use despite their reserve.
QList<AccountState> reservedAccounts(const std::optional<QList<QString>> &ids, const QList<AccountState> &accounts,
                                     const QDateTime &now);
// Distinct ids, "claude" then "codex" then the rest by display name.
QList<QString> sortedAgents(const QList<QString> &agents);
QString agentName(const QString &agent);
QString agentSymbol(const QString &agent);

// Whole percent of a share clamped to 0 … 1, as the locale writes it.
QString percentText(double share, const QLocale &locale = QLocale());
// Abbreviated weekday and time ("Tue 3:05 PM").
QString dateText(const QDateTime &date, const QLocale &locale, const QTimeZone &zone);
// The reset phrase ("resets soon", "resets in 2 hours 5 minutes", "resets Tue 3:05 PM"); the
// short form writes "in 2 h 5 min".
QString resetPhrase(const QDateTime &resets, const QDateTime &now, bool shortForm, const QLocale &locale,
                    const QTimeZone &zone);

std::optional<QString> statusText(const Snapshot &snapshot);
QString runningText(qint64 running);
QString accountText(const Snapshot &snapshot, const QDateTime &now, const QLocale &locale, const QTimeZone &zone);
// "Resets in 3 h", "Resets Tuesday".
QString resetText(const QDateTime &resets, const QDateTime &now, const QLocale &locale, const QTimeZone &zone);
std::optional<QString> fiveHourLine(const Snapshot &snapshot, const QDateTime &now, const QLocale &locale,
                                    const QTimeZone &zone);
std::optional<QString> weekUsedText(const Snapshot &snapshot, const QDateTime &now, const QLocale &locale = QLocale());
QString planningLine(const QList<Snapshot> &snapshots, const QLocale &locale = QLocale());
QString mostRoomLine(const QList<Snapshot> &snapshots, const QDateTime &now, const QLocale &locale = QLocale());
QString useAnywayText(const Snapshot &snapshot, const QLocale &locale = QLocale());

} // namespace talvo::Usage
