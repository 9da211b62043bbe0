#pragma once

// The task page's facts about one job. For now only the mark its fact, step and stage rows
// carry; the timeline derives it from a stage's state or a record's state word.

#include <QString>

#include <optional>

namespace talvo {

struct TaskFacts
{
    // In the order rows are ranked: finished, in progress, waiting for the user, still to
    // come, left out, failed.
    enum class Mark { done, current, needs, upcoming, skipped, failed };

    // A runner state word as a mark: "running" is current, "failed" failed, anything else
    // (or none) done.
    static Mark markForState(const std::optional<QString> &state);

    // A short elapsed time: "now" under a minute, "5m" under an hour, then "2h 5m" (the hours
    // keep counting past a day). Negative seconds count as none.
    static QString elapsedText(double seconds);
};

} // namespace talvo
