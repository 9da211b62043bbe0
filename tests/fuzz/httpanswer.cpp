// Any bytes as an HTTP answer, read in pieces of the size the input gives, then the close: the
// reader throws its own errors only, no header it hands on holds a CR or a NUL, and a status it
// took lies between 100 and 999.
#include "core/platform/error.h"
#include "core/runner/httpanswerreader.h"
#include "core/runner/runnerrequest.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto piece = input.ConsumeIntegralInRange<std::size_t>(1, 512);
    const bool head = input.ConsumeBool();
    const std::string answer = input.ConsumeRemainingBytesAsString();
    talvo::HttpAnswerReader reader(head ? "HEAD" : "GET", 1 << 20);
    try {
        for (std::size_t at = 0; at < answer.size(); at += piece) {
            reader.read(QByteArray(answer.data() + at, qsizetype(std::min(piece, answer.size() - at))));
            (void)reader.takeBody();
        }
        reader.readClose();
    } catch (const talvo::Error &) {
    }
    if (const auto status = reader.response().status; status && (*status < 100 || *status > 999))
        std::abort();
    for (const auto &[name, value] : reader.response().headers) {
        if (name.contains('\r') || name.contains('\n') || name.contains('\0') || value.contains('\r')
            || value.contains('\n') || value.contains('\0'))
            std::abort();
    }
    return 0;
}
