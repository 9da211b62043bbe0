// Any bytes as a JSON text: parsed, walked to every value, and read into the generic value.
#include "core/records/coding/jsonview.h"
#include "core/records/coding/decodeerror.h"
#include "core/records/coding/json.h"

#include <cstddef>
#include <cstdint>

namespace {

void walk(const talvo::JsonView &value)
{
    if (value.isObject()) {
        for (const auto &member : value.members()) {
            (void)member.key();
            (void)value.member(member.key());
            walk(member.value());
        }
    } else if (value.isArray()) {
        for (const talvo::JsonView element : value.elements())
            walk(element);
    } else if (value.isString()) {
        (void)value.toString();
    } else if (value.isDouble()) {
        (void)value.toExactInteger();
        (void)value.toDouble();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Null for an empty input, as an empty QByteArray gives it.
    const QByteArrayView bytes(size == 0 ? nullptr : reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const talvo::JsonDocument document(bytes);
        walk(document.root());
        (void)document.root().toQJsonValue();
    } catch (const talvo::DecodeError &) {
    }
    try {
        (void)talvo::parseJson(bytes.toByteArray());
    } catch (const talvo::DecodeError &) {
    }
    return 0;
}
