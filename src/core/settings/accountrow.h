#pragma once

// What one agent account's row on the accounts page says at a moment: its about line, the
// weekly meter and share, the 5-hour warning, the reserve and "full" lines, the reserve
// switch and the Plexum line, each with its tone. Pure: the time, locale and zone are
// passed in, so a row recomputed a minute later counts down without new data.

#include "core/composer/usage.h"
#include "core/records/account.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace talvo {

struct AccountRow
{
    // The palette role a line is drawn in.
    enum class Tone { faint, secondary, warning, caution, critical };

    struct Line
    {
        QString text;
        Tone tone = Tone::faint;
        bool operator==(const Line &) const = default;
    };

    // The switch that runs the account past its weekly reserve.
    struct Reserve
    {
        bool on = false; // lifted right now
        QString about; // what lifting it means, until when
        bool operator==(const Reserve &) const = default;
    };

    QString agent;
    QString name;
    QString about; // "Paid by …", the status or the reset, joined by " · "; may be empty
    std::optional<double> meter; // percent of the week used, 0 … 100
    std::optional<QString> weekText; // "85% used"
    std::optional<Line> fiveHour;
    std::optional<Line> reserveState; // "Reserved: …" or "Past its reserve until …"
    std::optional<Reserve> reserve;
    std::optional<Line> fullUntil;
    std::optional<Line> plexum;
    QString spoken; // the whole row for assistive technology

    static AccountRow of(const AccountState &state, const QString &payer, const QDateTime &now,
                         const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone());

    bool operator==(const AccountRow &) const = default;
};

// Whether the account's jobs reach Plexum, and how often they used it; none while signed out.
std::optional<QString> plexumLine(const AccountState &state);

} // namespace talvo
