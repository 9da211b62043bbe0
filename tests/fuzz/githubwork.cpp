// Any bytes as the runner's GitHub work snapshot, and as its list of items.
#include "core/records/github/githubwork.h"
#include "core/records/coding/decodeerror.h"
#include "core/records/coding/json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An empty input is a null QByteArray, as an empty answer body is.
    const QByteArray bytes = size == 0 ? QByteArray()
                                       : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        (void)talvo::fromJsonOrNull<talvo::GitHubWork>(bytes);
    } catch (const talvo::DecodeError &) {
    }
    try {
        (void)talvo::fromJson<QList<talvo::GitHubWork::Item>>(bytes);
    } catch (const talvo::DecodeError &) {
    }
    return 0;
}
