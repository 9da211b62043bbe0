// Any text as a typed MCP server address: one the check takes begins with https:// and holds
// no control, line or paragraph separator, nor any space.
#include "core/settings/connectors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Half the inputs as UTF-8, half as raw UTF-16, with "https://" in front of either.
    QString text = QStringLiteral("https://");
    if (size > 0 && data[0] % 2 == 0)
        text += QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    else if (size > 0) {
        std::u16string units((size - 1) / 2, u'\0');
        std::memcpy(units.data(), data + 1, units.size() * 2);
        text += QStringView(units).toString();
    }
    for (const QString &address : {text, text.mid(8)}) {
        if (!talvo::Connectors::isSecureURL(address))
            continue;
        if (!address.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive))
            std::abort();
        for (const uint c : address.toUcs4()) {
            const QChar::Category category = QChar::category(c);
            if (category == QChar::Other_Control || category == QChar::Separator_Space
                || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
                std::abort();
        }
    }
    return 0;
}
