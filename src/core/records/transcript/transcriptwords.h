#pragma once

// The words and short figures that transcript entries, details, check steps and raw numbers
// are shown with. Pure functions; their outputs go on screen as they are.
//
// Numbers round halves away from zero. A value that is not finite gives the zero form
// ("0s", "0%"); a huge one is clamped rather than overflowing.

#include "core/records/transcript/transcript.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

struct CheckStep;

// State "failed" or "declined".
bool looksFailed(const TranscriptEntry &entry);

// A row's summary in two: a head, and a tail shown apart (the file path, or a command's
// arguments).
struct SummaryParts
{
    QString head;
    std::optional<QString> tail;
    bool operator==(const SummaryParts &) const = default;
};
SummaryParts summaryParts(const TranscriptEntry &entry);

// "exit 2", "declined" or "+12 −3"; none when nothing calls for a badge.
std::optional<QString> badgeText(const TranscriptEntry &entry);

// The tool tab an entry's activity (or, without one, its tool's name) belongs to. Looks at
// `activity` and `tool` only; TranscriptEntry::belongsTo adds the test of the kind.
std::optional<TranscriptEntry::Filter> toolFilter(const TranscriptEntry &entry);

// The detail's "command" (or, without one, "cmd") when it is a string.
std::optional<QString> commandLine(const TranscriptDetail &detail);

// "key: value" for every other input key, keys in plain string order; the bulky keys
// (command, contents, edits, patches) are left out.
QStringList inputLines(const TranscriptDetail &detail);

// A check step's result: "7 passed, 2 failed", "3 of 10", "passed" or none.
std::optional<QString> resultText(const CheckStep &step);

// A duration with tenths under ten seconds: 3.4s, 10s, 1m 15s, 62m 5s.
QString secondsText(double seconds);
// A rough duration: 59s, 1m, 1h 30m.
QString durationText(double seconds);
// Seconds kept for the first five minutes: 2m 15s, then as durationText.
QString shortDurationText(double seconds);
// 45s, or 30–45s when low is below high.
QString rangeText(qint64 low, qint64 high, const QString &unit);
// An estimate's span: 30–45s, 2–5m, 1–2h.
QString spanText(double low, double high);
// 999, 1k, 1.0M, 12M.
QString tokensText(qint64 count);
// 0%, <1%, 100%.
QString percentText(double percent);

} // namespace talvo
