// Any text as a markdown artifact, cut into its blocks.
#include "core/records/artifacts/markdownblocks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)talvo::MarkdownBlocks::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
