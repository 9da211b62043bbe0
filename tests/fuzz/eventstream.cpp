// Any bytes as the runner's event stream, split where the input says: framed into events, and
// each event read as its case.
#include "core/runner/eventframer.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerevent.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::string stream = input.ConsumeRemainingBytesAsString();
    talvo::EventFramer framer;
    QList<talvo::EventFramer::Event> events;
    try {
        for (std::size_t at = 0; at < stream.size(); at += piece)
            framer.feed(QByteArrayView(stream.data() + at, qsizetype(std::min(piece, stream.size() - at))), events);
    } catch (const talvo::RunnerError &) {
    }
    for (const talvo::EventFramer::Event &event : std::as_const(events)) {
        if (event.name.isEmpty())
            std::abort();
        (void)talvo::dispatchRunnerEvent(event.name, event.data);
    }
    return 0;
}
