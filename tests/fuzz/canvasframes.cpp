// Any bytes as a canvas document: its frames, and the box around them.
#include "core/records/artifacts/canvas.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray document = size == 0 ? QByteArray()
                                          : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)talvo::Artboards::bounds(talvo::Artboards::frames(document));
    return 0;
}
