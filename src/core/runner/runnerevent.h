#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

namespace talvo {

// One event of the runner's event stream, as one of its cases. A case holds its payload
// records; equal events are the same case with equal payloads.
struct RunnerEvent
{
    // The runner accepted the stream; comes first, before anything of the body is read.
    struct Connected
    {
        bool operator==(const Connected &) const = default;
    };
    // "job" with "deleted": true.
    struct JobDeleted
    {
        QString id;
        bool operator==(const JobDeleted &) const = default;
    };
    // "routine": the runner's routines changed; the event's data is not read.
    struct Routine
    {
        bool operator==(const Routine &) const = default;
    };

    using Case = std::variant<Connected, JobDeleted, Routine>;
    Case value;

    bool operator==(const RunnerEvent &) const = default;

    template<class C>
    const C *get() const
    {
        return std::get_if<C>(&value);
    }
};

// Reads one framed event by its name (compared exactly) into its case. No value for a name
// outside the table or for data that does not read as the case's record: such events are
// dropped and the stream goes on.
std::optional<RunnerEvent> dispatchRunnerEvent(QByteArrayView name, const QByteArray &data);

} // namespace talvo
