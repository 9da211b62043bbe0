/*
 * Looks types up without opening the file: MatchExtension goes by the name alone, so the file need
 * not exist.
 */
#include "core/platform/filetype.h"

#include <QMimeDatabase>

namespace talvo {

QMimeType mimeTypeByName(const QString &name)
{
    const QMimeDatabase types;
    if (name.contains(QChar(u'\0')))
        return types.mimeTypeForName(QStringLiteral("application/octet-stream"));
    return types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

} // namespace talvo
