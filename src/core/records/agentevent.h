/*
 * Wraps one of eleven small structs in a variant, so an event holds exactly one kind of report
 * with only that kind's data. The kind is the variant's alternative, not a field: TurnEndedCase
 * and FinishedCase carry the same members and still differ. Comparing two events compares the
 * alternative first, then the fields.
 */
#pragma once

// What an agent run reports while it works. It has no JSON form; only equality.

#include "core/records/permission.h"
#include "core/records/plexumuse.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace talvo {

struct AgentEvent
{
    struct SessionCase
    {
        QString session;
        bool operator==(const SessionCase &) const = default;
    };
    struct StepCase
    {
        QString step;
        bool operator==(const StepCase &) const = default;
    };
    // The account's usage in its five-hour and seven-day windows and when they reset.
    struct UsageCase
    {
        // An unset share is not the same as 0.0, and the two compare unequal.
        std::optional<double> fiveHour;
        std::optional<double> sevenDay;
        std::optional<QDateTime> fiveHourResets;
        std::optional<QDateTime> sevenDayResets;
        bool operator==(const UsageCase &) const = default;
    };
    struct LimitCase
    {
        std::optional<QDateTime> resets;
        bool operator==(const LimitCase &) const = default;
    };
    struct TurnEndedCase
    {
        QString summary;
        bool failed = false;
        bool operator==(const TurnEndedCase &) const = default;
    };
    struct FinishedCase
    {
        QString summary;
        bool failed = false;
        bool operator==(const FinishedCase &) const = default;
    };
    struct CutOffCase
    {
        QString summary;
        bool operator==(const CutOffCase &) const = default;
    };
    struct PermissionCase
    {
        std::optional<QString> denied; // the text given with a denial
        bool operator==(const PermissionCase &) const = default;
    };
    struct AskCase
    {
        ToolCall call;
        bool operator==(const AskCase &) const = default;
    };
    struct PlexumCase
    {
        PlexumUse::Seen seen;
        bool operator==(const PlexumCase &) const = default;
    };
    // It has no data, so any two of these are equal; the kind alone is the message.
    struct MaxTurnsCase
    {
        bool operator==(const MaxTurnsCase &) const = default;
    };

    // A default-made AgentEvent holds the first alternative, a SessionCase with an empty session.
    // Reordering the list changes that default and each alternative's index.
    std::variant<SessionCase, StepCase, UsageCase, LimitCase, TurnEndedCase, FinishedCase, CutOffCase, PermissionCase,
                 AskCase, PlexumCase, MaxTurnsCase>
        value;

    // Compiles only while each alternative has its own operator==, so a new case needs one too.
    bool operator==(const AgentEvent &) const = default;
};

} // namespace talvo
