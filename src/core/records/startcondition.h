#pragma once

// One condition that holds a scheduled job back: another job reaching a state, a pull
// request being merged or closed, an account's usage window or pace, room on an agent,
// or a point in time. The runner evaluates them; Talvo carries them.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

class QJsonValue;

namespace talvo {

struct StartCondition
{
    enum class JobState { done, merged, published, ended };
    enum class PullRequestState { merged, closed };
    enum class Window { fiveHour, sevenDay };

    // The first case carries no member initialisers: the variant could not be default
    // constructed inside this class otherwise. Value-initialised, `is` is done.
    struct JobCase
    {
        QString job;
        JobState is;
        bool operator==(const JobCase &) const = default;
    };
    struct PullRequestCase
    {
        qint64 pr = 0;
        PullRequestState is = PullRequestState::merged;
        bool operator==(const PullRequestCase &) const = default;
    };
    struct WindowCase
    {
        QString account;
        Window window = Window::fiveHour;
        std::optional<double> under;
        bool operator==(const WindowCase &) const = default;
    };
    struct OnPaceCase
    {
        QString account;
        bool operator==(const OnPaceCase &) const = default;
    };
    struct RoomCase
    {
        std::optional<QString> agent;
        bool operator==(const RoomCase &) const = default;
    };
    struct AtCase
    {
        QDateTime at;
        bool operator==(const AtCase &) const = default;
    };

    std::variant<JobCase, PullRequestCase, WindowCase, OnPaceCase, RoomCase, AtCase> value;

    bool operator==(const StartCondition &) const = default;
};

template<>
struct EnumNames<StartCondition::JobState>
{
    static constexpr EnumEntry<StartCondition::JobState> entries[] = {
        {StartCondition::JobState::done, "done"},
        {StartCondition::JobState::merged, "merged"},
        {StartCondition::JobState::published, "published"},
        {StartCondition::JobState::ended, "ended"},
    };
};

template<>
struct EnumNames<StartCondition::PullRequestState>
{
    static constexpr EnumEntry<StartCondition::PullRequestState> entries[] = {
        {StartCondition::PullRequestState::merged, "merged"},
        {StartCondition::PullRequestState::closed, "closed"},
    };
};

template<>
struct EnumNames<StartCondition::Window>
{
    static constexpr EnumEntry<StartCondition::Window> entries[] = {
        {StartCondition::Window::fiveHour, "fiveHour"},
        {StartCondition::Window::sevenDay, "sevenDay"},
    };
};

// A whole-second internet date-time, or else one with a fraction of a second and a zone
// written "Z" or "+HHMM". Nothing for any other text.
std::optional<QDateTime> parseConditionTime(QStringView text);

void decodeJson(const QJsonValue &json, StartCondition &value);
void decodeJson(const JsonView &json, StartCondition &value);
QJsonValue encodeJson(const StartCondition &value);

} // namespace talvo
