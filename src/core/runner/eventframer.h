#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace talvo {

// Cuts the runner's server-sent event stream into events, whatever the sizes of the pieces
// it arrives in. A line feed ends a line; one carriage return before it is dropped. Lines
// are read as UTF-8 only once whole, so a character split between two pieces survives, and
// invalid bytes read as U+FFFD. "event:" sets the name, "data:" adds a line to the data
// (values trimmed of spaces and tabs), an empty line completes the event; everything else
// (comments, "id:", "retry:", other fields) is skipped.
class EventFramer
{
public:
    struct Event
    {
        QByteArray name; // never empty
        QByteArray data; // the data lines joined by line feeds, UTF-8
        bool operator==(const Event &) const = default;
    };

    // Appends the events that `bytes` completes to `events`. Throws RunnerError when a line
    // or an event's data grows beyond runnerSizeLimit.
    void feed(QByteArrayView bytes, QList<Event> &events);

private:
    void takeLine(QByteArrayView line, QList<Event> &events);
    // The name as bytes shared with the earlier events of that name, which a stream
    // repeats endlessly.
    QByteArray sharedName(QByteArrayView name);

    static constexpr qsizetype keptNames = 32;

    QByteArray m_line; // the unfinished line
    QByteArray m_name;
    QByteArray m_data;
    QList<QByteArray> m_names; // the names met first, for sharedName()
};

} // namespace talvo
