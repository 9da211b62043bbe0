#pragma once

#include <QCoroTask>
#include <QObject>

namespace talvo {

struct TranscriptEvent;

// The live transcript of the job on screen, as the feed feeds it: the job's view makes
// one and hands it to the feed while it shows the job.
class LiveSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Adds the event's entry or appends its text; an event of another job changes nothing.
    virtual void apply(const TranscriptEvent &event) = 0;

    // After a reconnect: loads the entries after the last one held. Never throws.
    virtual QCoro::Task<> catchUp() = 0;
};

} // namespace talvo
