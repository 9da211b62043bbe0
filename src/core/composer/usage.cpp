/*
 * Turns the recorded usage of agent accounts into figures, choices and translated sentences about
 * their 5-hour and weekly limits. A Snapshot copies what is needed out of an AccountState; the
 * functions then read that copy, and those that depend on time take `now` as an argument instead
 * of asking the clock. Shares are fractions of a limit, clamped and rounded only when
 * percentText() prints them. pace() and weekShare() do the reckoning for the week, and the text
 * functions build on them, so an account line and a comparison of accounts follow the same rules.
 */
#include "core/composer/usage.h"

#include "core/records/agentnames.h"
#include "core/records/timetext.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace talvo::Usage {

namespace {

// Both joins pieces and splits an account's label in title(), so a label only comes apart where it
// has the same dot with a space on each side.
const QString dot = QStringLiteral(" · ");

// Sentences go through the translator as a view's do, from outside any QObject.
QString usageTr(const char *text) { return QCoreApplication::translate("Usage", text); }

// Signed: negative once `to` lies before `from`. Callers count on that for a reset that has
// already passed.
double exactSeconds(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 1000.0; }

// Whole seconds until `point`, halves away from zero, as every sentence counts them.
qint64 secondsUntil(const QDateTime &point, const QDateTime &now)
{
    return qint64(std::round(exactSeconds(now, point)));
}

// A point that is not known counts as still ahead, so a limit without a reset time stays in force.
// A point equal to `now` has passed.
bool after(const std::optional<QDateTime> &point, const QDateTime &now) { return !point || *point > now; }

// Needs at least 60 seconds, as less gives no piece at all; callers first take off what is below
// soonSeconds. Leftover seconds are dropped: 5400 reads "in 1 hour 30 minutes", 3659 reads "in 1
// hour".
QString duration(qint64 seconds, bool shortForm)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    QList<QString> pieces;
    if (seconds >= 3600) {
        pieces.append((shortForm ? usageTr("%1 h") : hours >= 2 ? usageTr("%1 hours") : usageTr("%1 hour")).arg(hours));
    }
    if (minutes >= 1) {
        pieces.append((shortForm          ? usageTr("%1 min")
                           : minutes >= 2 ? usageTr("%1 minutes")
                                          : usageTr("%1 minute"))
                          .arg(minutes));
    }
    return usageTr("in %1").arg(pieces.join(u' '));
}

// Any character that is neither letter nor digit starts a new word, and digits belong to the word
// they stand in: "my-agent2go" becomes "My-Agent2go".
QString capitalizedWords(const QString &text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isLetterOrNumber()) {
            c = wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return out;
}

QDateTime inZone(const QDateTime &date, const QTimeZone &zone) { return date.toTimeZone(zone); }

// An unknown share is not full, and neither is one whose window has reset since it was recorded.
bool isFull(const std::optional<double> &share, const std::optional<QDateTime> &resets, const QDateTime &now)
{
    return share && *share >= fullThreshold && after(resets, now);
}

} // namespace

QString Window::label() const
{
    // Whole days read as days: 168 hours give "7-day", while 5 hours give "5-hour".
    if (hours % 24 == 0)
        return usageTr("%1-day").arg(hours / 24);
    return usageTr("%1-hour").arg(hours);
}

Snapshot::Snapshot(const AccountState &state)
    : agent(state.account.agent)
    , name(state.account.name)
    , label(state.label)
    , fiveHour(state.fiveHour)
    , sevenDay(state.sevenDay)
    , fiveHourResets(state.fiveHourResets)
    , sevenDayResets(state.sevenDayResets)
    , running(state.running)
    , reserveLiftedUntil(state.reserveLifted)
    , runnerSignedIn(state.runnerSignedIn)
{
}

// The 5-hour window comes before the weekly one, and accountText() keeps that order. The 168 is
// also what pace() recognises a week by, so the two must change together.
QList<Window> Snapshot::windows() const
{
    QList<Window> windows;
    if (fiveHour)
        windows.append({5, *fiveHour, fiveHourResets});
    if (sevenDay)
        windows.append({168, *sevenDay, sevenDayResets});
    return windows;
}

QString Snapshot::title() const
{
    if (label) {
        // Only the first piece of the label is shown, and not when it holds an @, so that an
        // address stays out of the title. A label "Work · Pro" adds just "Work" to the name.
        const QList<QString> pieces = label->split(dot, Qt::SkipEmptyParts);
        if (!pieces.isEmpty() && !pieces.first().contains(u'@'))
            return name + dot + pieces.first();
    }
    return name;
}

// The lift must end later than `now` to count; at its very end the reserve is back. A week that
// has reset is not reserved either, whatever share was recorded for it.
bool Snapshot::isReserved(const QDateTime &now) const
{
    const bool lifted = reserveLiftedUntil && *reserveLiftedUntil > now;
    return sevenDay && *sevenDay >= reserveThreshold && after(sevenDayResets, now) && !lifted;
}

QString Snapshot::reserveLiftText(const QLocale &locale, const QTimeZone &zone) const
{
    const QString until = sevenDayResets ? usageTr("until %1").arg(dateText(*sevenDayResets, locale, zone))
                                         : usageTr("until its week resets");
    // The percentage is derived from reserveThreshold, so the sentence follows a change of it. One
    // arg() call with three values replaces them in a single pass, so a name that happens to
    // contain "%3" stays as it is.
    return usageTr("Talvo keeps %1 of each week in reserve; this lifts it for %2 %3.")
        .arg(percentText(1 - reserveThreshold, locale), name, until);
}

// Nothing for a window other than the week or without a reset time, as its start can't be worked
// out. Otherwise `gone` is the part of the week that has passed, and `runsOut` is set only when
// usage is ahead of it.
std::optional<Pace> pace(const Window &window, const QDateTime &now)
{
    if (window.hours != 168 || !window.resets)
        return std::nullopt;
    const double left = exactSeconds(now, *window.resets);
    // The start of the week is derived from its reset. The clamp keeps `gone` between 0 and 1 when
    // the reset has passed or lies more than a week off.
    const double elapsed = std::clamp(weekSeconds - left, 0.0, weekSeconds);
    const double gone = elapsed / weekSeconds;
    // Just after the week starts, too little time has passed for its average rate to say anything,
    // so no end is foretold.
    if (elapsed < soonSeconds || gone >= window.used)
        return Pace{gone, std::nullopt};
    // Ahead of the week: what is left of the limit, spent at the average rate so far. `used`
    // is above `gone` here, so it is never 0.
    if (window.used >= 1.0)
        return Pace{gone, now};
    // Three days in with 0.6 used, the remaining 0.4 lasts 0.4 * 3 / 0.6 = 2 more days.
    const double rest = (1 - window.used) * elapsed / window.used;
    return Pace{gone, now.addMSecs(qint64(std::round(rest * 1000)))};
}

// None means there is no figure to compare, which differs from 0: once the week has reset, the
// recorded share belongs to the old week and the account counts as unused.
std::optional<double> weekShare(const Snapshot &snapshot, const QDateTime &now)
{
    if (!snapshot.isSignedIn() || !snapshot.sevenDay)
        return std::nullopt;
    if (!after(snapshot.sevenDayResets, now))
        return 0.0;
    return snapshot.sevenDay;
}

// Accounts that only their reserve holds back, in the order of `ids`. Ids without an account are
// skipped, and without `ids` the result is empty.
QList<AccountState> reservedAccounts(const std::optional<QList<QString>> &ids, const QList<AccountState> &accounts,
                                     const QDateTime &now)
{
    QList<AccountState> usable;
    if (!ids)
        return usable;
    for (const QString &id : *ids) {
        const auto state = std::find_if(accounts.cbegin(), accounts.cend(),
                                        [&](const AccountState &account) { return account.account.id == id; });
        if (state == accounts.cend())
            continue;
        const Snapshot snapshot(*state);
        // Lifting the reserve gives no room in a window that is already full, so such an account
        // is left out.
        if (snapshot.isSignedIn() && snapshot.isReserved(now)
            && !isFull(snapshot.fiveHour, snapshot.fiveHourResets, now)
            && !isFull(snapshot.sevenDay, snapshot.sevenDayResets, now)) {
            usable.append(*state);
        }
    }
    return usable;
}

// Claude first, then Codex, then the others by display name, each agent once. Gemini, Codex,
// Claude, Codex comes out as Claude, Codex, Gemini.
QList<QString> sortedAgents(const QList<QString> &agents)
{
    QList<QString> distinct;
    QSet<QString> seen;
    for (const QString &agent : agents) {
        if (!seen.contains(agent)) {
            seen.insert(agent);
            distinct.append(agent);
        }
    }
    const auto priority = [](const QString &agent) {
        if (agent == QLatin1StringView("claude"))
            return 0;
        if (agent == QLatin1StringView("codex"))
            return 1;
        return 2;
    };
    // Stable, so agents that share a display name keep the order in which they were first seen.
    std::stable_sort(distinct.begin(), distinct.end(), [&](const QString &a, const QString &b) {
        const int pa = priority(a);
        const int pb = priority(b);
        if (pa != pb)
            return pa < pb;
        return agentName(a) < agentName(b); // plain code-unit order, as the display is not sorted by locale
    });
    return distinct;
}

QString agentName(const QString &agent)
{
    const auto known = agentNames().constFind(agent);
    if (known != agentNames().cend())
        return *known;
    return capitalizedWords(agent); // "gemini" reads "Gemini" too
}

QString agentSymbol(const QString &agent)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("claude"), QStringLiteral("terminal")},
        {QStringLiteral("codex"), QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("cursor"), QStringLiteral("cursorarrow")},
        {QStringLiteral("gemini"), QStringLiteral("sparkles")},
    };
    return symbols.value(agent, QStringLiteral("cpu"));
}

QString percentText(double share, const QLocale &locale)
{
    // NaN is caught before the clamp, which would pass it through to an int conversion that is
    // undefined for it. A share of 1.3 reads as 100 percent.
    const double clamped = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
    const int whole = int(std::round(clamped * 100));
    return locale.toString(whole) + locale.percent();
}

QString dateText(const QDateTime &date, const QLocale &locale, const QTimeZone &zone)
{
    // The weekday is taken after the conversion, since the same moment can fall on different days
    // in two zones.
    const QDateTime local = inZone(date, zone);
    return locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat) + u' ' + hourMinuteText(date, locale, zone);
}

QString resetPhrase(const QDateTime &resets, const QDateTime &now, bool shortForm, const QLocale &locale,
                    const QTimeZone &zone)
{
    // A reset in the past gives a negative count and so also reads "resets soon".
    const qint64 s = secondsUntil(resets, now);
    if (s < soonSeconds)
        return usageTr("resets soon");
    if (s < daySeconds)
        return usageTr("resets %1").arg(duration(s, shortForm));
    return usageTr("resets %1").arg(dateText(resets, locale, zone));
}

// None tells accountText() that there are windows to describe; a text stands in their place. Being
// signed out outranks the other reasons.
std::optional<QString> statusText(const Snapshot &snapshot)
{
    if (!snapshot.isSignedIn())
        return usageTr("Signed out");
    if (snapshot.agent == QLatin1StringView("claude") || snapshot.agent == QLatin1StringView("codex")) {
        if (snapshot.windows().isEmpty())
            return usageTr("No usage yet: it updates after its next job");
        return std::nullopt;
    }
    return usageTr("%1 doesn't report usage").arg(agentName(snapshot.agent));
}

QString runningText(qint64 running)
{
    return (running == 1 ? usageTr("%1 agent running") : usageTr("%1 agents running")).arg(running);
}

QString accountText(const Snapshot &snapshot, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    QList<QString> parts;
    if (const std::optional<QString> status = statusText(snapshot)) {
        parts.append(*status);
    } else {
        for (const Window &window : snapshot.windows()) {
            parts.append(usageTr("%1 of the %2 limit used").arg(percentText(window.used, locale), window.label()));
            const std::optional<Pace> windowPace = pace(window, now);
            // Without a pace, as for the 5-hour window, the reset is told if it is known.
            if (!windowPace) {
                if (window.resets)
                    parts.append(resetPhrase(*window.resets, now, false, locale, zone));
                continue;
            }
            parts.append(usageTr("%1 of the week gone").arg(percentText(windowPace->gone, locale)));
            if (!windowPace->runsOut) {
                // pace() gives a value only for a window with a reset time, so `resets` is set
                // here.
                parts.append(resetPhrase(*window.resets, now, false, locale, zone));
                continue;
            }
            // A week already used up runs out at `now`, which makes this 0 and reads "runs out
            // now".
            const qint64 s = secondsUntil(*windowPace->runsOut, now);
            if (s < soonSeconds)
                parts.append(usageTr("runs out now"));
            else if (s < daySeconds)
                parts.append(usageTr("runs out %1 at this pace").arg(duration(s, false)));
            else
                parts.append(usageTr("runs out %1 at this pace")
                                 .arg(locale.dayName(inZone(*windowPace->runsOut, zone).date().dayOfWeek(),
                                                     QLocale::ShortFormat)));
        }
        if (snapshot.isReserved(now)) {
            // The next branch repeats the tests of isReserved() with the lift still running, so
            // the two sentences exclude each other.
            parts.append(usageTr("Reserved: only jobs you send it"));
        } else if (snapshot.sevenDay && *snapshot.sevenDay >= reserveThreshold && after(snapshot.sevenDayResets, now)
                   && snapshot.reserveLiftedUntil && *snapshot.reserveLiftedUntil > now) {
            parts.append(
                usageTr("Past its reserve until %1").arg(dateText(*snapshot.reserveLiftedUntil, locale, zone)));
        }
    }
    if (snapshot.running > 0)
        parts.append(runningText(snapshot.running));
    return agentName(snapshot.agent) + QStringLiteral(", ") + snapshot.name + QStringLiteral(": ")
        + parts.join(QStringLiteral(", "));
}

QString resetText(const QDateTime &resets, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    const double interval = exactSeconds(now, resets);
    if (interval >= daySeconds)
        return usageTr("Resets %1").arg(locale.dayName(inZone(resets, zone).date().dayOfWeek(), QLocale::LongFormat));
    // Rounded up, and never below 1: 90 minutes read "2 h", and a reset that has passed reads "1
    // h".
    const qint64 hours = std::max<qint64>(1, qint64(std::ceil(interval / 3600)));
    return usageTr("Resets in %1 h").arg(hours);
}

std::optional<QString> fiveHourLine(const Snapshot &snapshot, const QDateTime &now, const QLocale &locale,
                                    const QTimeZone &zone)
{
    // The share must be above fiveHourWarning, not just at it, and the window must not have reset
    // yet.
    if (!snapshot.isSignedIn() || !snapshot.fiveHour || *snapshot.fiveHour <= fiveHourWarning
        || !after(snapshot.fiveHourResets, now)) {
        return std::nullopt;
    }
    QString line = usageTr("5-hour limit %1 used").arg(percentText(*snapshot.fiveHour, locale));
    if (snapshot.fiveHourResets)
        line += dot + resetPhrase(*snapshot.fiveHourResets, now, true, locale, zone);
    return line;
}

std::optional<QString> weekUsedText(const Snapshot &snapshot, const QDateTime &now, const QLocale &locale)
{
    const std::optional<double> share = weekShare(snapshot, now);
    if (!share)
        return std::nullopt;
    return usageTr("%1 used").arg(percentText(*share, locale));
}

namespace {

// An empty list counts as nobody being signed in.
QString noUsageLine(const QList<Snapshot> &snapshots)
{
    const bool someSignedIn =
        std::any_of(snapshots.cbegin(), snapshots.cend(), [](const Snapshot &s) { return s.isSignedIn(); });
    return someSignedIn ? usageTr("No usage yet: it updates after the next job.") : usageTr("No account is signed in.");
}

} // namespace

QString planningLine(const QList<Snapshot> &snapshots, const QLocale &locale)
{
    const Snapshot *roomiest = nullptr;
    double least = 0;
    bool anyTaken = false;
    bool allUnder = true;
    for (const Snapshot &snapshot : snapshots) {
        if (!snapshot.isSignedIn() || (!snapshot.fiveHour && !snapshot.sevenDay))
            continue;
        // The tighter window decides: 0.2 and 0.6 count as 0.6, so an account with 0.4 and 0.3 has
        // more room. When only one is known, that one counts.
        const double value = snapshot.fiveHour && snapshot.sevenDay
            ? std::max(*snapshot.fiveHour, *snapshot.sevenDay)
            : snapshot.fiveHour.value_or(snapshot.sevenDay.value_or(0));
        allUnder = allUnder && value < planningThreshold;
        // The first usable account is taken whatever its value; on a tie the earlier one stays.
        if (!anyTaken || value < least) {
            least = value;
            roomiest = &snapshot;
        }
        anyTaken = true;
    }
    if (!anyTaken)
        return noUsageLine(snapshots);
    // The figure is written into the translated sentence, so a change of planningThreshold needs a
    // new sentence too.
    if (allUnder)
        return usageTr("All limits under 50%");
    return usageTr("Most room: %1, %2 (%3 used)")
        .arg(agentName(roomiest->agent), roomiest->title(), percentText(least, locale));
}

QString mostRoomLine(const QList<Snapshot> &snapshots, const QDateTime &now, const QLocale &locale)
{
    if (snapshots.isEmpty())
        return usageTr("None yet");
    const Snapshot *roomiest = nullptr;
    double least = 0;
    for (const Snapshot &snapshot : snapshots) {
        if (!snapshot.isSignedIn() || !snapshot.sevenDay)
            continue;
        // weekShare() is none only when signed out or without a weekly share, and both were
        // skipped above. An account whose week has reset counts as 0 and so wins with 100 percent
        // left.
        const double share = *weekShare(snapshot, now);
        if (!roomiest || share < least) {
            least = share;
            roomiest = &snapshot;
        }
    }
    if (!roomiest)
        return noUsageLine(snapshots);
    return usageTr("Most room: %1 on %2, %3 left this week")
        .arg(roomiest->name, agentName(roomiest->agent), percentText(1 - least, locale));
}

QString useAnywayText(const Snapshot &snapshot, const QLocale &locale)
{
    if (snapshot.sevenDay)
        return usageTr("Use %1 anyway (%2 of week)").arg(snapshot.name, percentText(*snapshot.sevenDay, locale));
    return usageTr("Use %1 anyway").arg(snapshot.name);
}

} // namespace talvo::Usage
