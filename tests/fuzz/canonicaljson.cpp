// The canonical JSON that cards and tokens are signed over, of JSON text and of raw UTF-16 (lone
// surrogates and NULs included): every output reads back and is written again byte for byte,
// with each object's keys in strictly ascending UTF-16 order, as a verifier orders them.
#include "core/sphere/canonicaljson.h"
#include "core/records/coding/decodeerror.h"
#include "core/records/coding/json.h"
#include "core/records/coding/jsonview.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString rawText(FuzzedDataProvider &input)
{
    const auto units = input.ConsumeIntegralInRange<qsizetype>(0, 8);
    QString text;
    for (qsizetype i = 0; i < units; ++i)
        text.append(QChar(input.ConsumeIntegral<char16_t>()));
    return text;
}

QJsonValue rawValue(FuzzedDataProvider &input, int depth)
{
    switch (depth > 3 ? 0 : input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return rawText(input);
    case 1:
        return double(input.ConsumeIntegral<qint64>());
    case 2: {
        QJsonArray array;
        for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i)
            array.append(rawValue(input, depth + 1));
        return array;
    }
    default: {
        QJsonObject object;
        for (int i = input.ConsumeIntegralInRange(0, 6); i > 0; --i) {
            const QString key = rawText(input);
            object.insert(key, rawValue(input, depth + 1));
        }
        return object;
    }
    }
}

void checkOrder(const talvo::JsonView &value)
{
    if (value.isObject()) {
        QString last;
        bool first = true;
        for (const auto &member : value.members()) {
            // Decoded as the reader decodes strings: a leading U+FEFF is kept.
            const QString key =
                QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(member.key());
            if (!first && !(last < key))
                std::abort();
            first = false;
            last = key;
            checkOrder(member.value());
        }
    } else if (value.isArray()) {
        for (const talvo::JsonView element : value.elements())
            checkOrder(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    QJsonValue value;
    if (input.ConsumeBool()) {
        value = rawValue(input, 0);
    } else {
        try {
            value = talvo::parseJson(QByteArray::fromStdString(input.ConsumeRemainingBytesAsString()));
        } catch (const talvo::DecodeError &) {
            return 0;
        }
    }
    const QByteArray out = talvo::canonicalJSONData(value);
    try {
        const talvo::JsonDocument document(out);
        checkOrder(document.root());
        if (talvo::canonicalJSONData(document.root().toQJsonValue()) != out)
            std::abort();
    } catch (const talvo::DecodeError &) {
        std::abort();
    }
    return 0;
}
