/*
 * Turns a request URL into file bytes with a MIME type, or a failure, after checking that the
 * cleaned path lies under the root.
 */
#include "ui/character/characterfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace talvo {

CharacterFiles::CharacterFiles(QString root)
    : m_root(QDir::cleanPath(std::move(root)))
{
}

QByteArray CharacterFiles::mimeTypeFor(const QString &path)
{
    // Only the part after the last dot counts, and case matters: "a.PNG" is served as plain bytes.
    const QString extension = QFileInfo(path).suffix();
    if (extension == QStringLiteral("html"))
        return "text/html";
    if (extension == QStringLiteral("js"))
        return "text/javascript";
    if (extension == QStringLiteral("css"))
        return "text/css";
    if (extension == QStringLiteral("png"))
        return "image/png";
    return "application/octet-stream";
}

std::variant<CharacterFiles::File, CharacterFiles::Failure> CharacterFiles::reply(const QUrl &url) const
{
    if (!url.isValid() || m_root.isEmpty())
        return Failure::badUrl;
    // Containment is judged on the fully decoded, cleaned path, so that encoded dots climb
    // no further than written ones.
    const QString decoded = url.path(QUrl::FullyDecoded);
    if (decoded.contains(QChar::Null))
        return Failure::fileDoesNotExist;
    const QString file = QDir::cleanPath(m_root + u'/' + decoded);
    // With root ":/Character", "/../x" cleans to ":/x" and is refused. The slash in the prefix
    // also keeps out a sibling such as ":/Character2", and the root itself.
    if (!file.startsWith(m_root + u'/'))
        return Failure::fileDoesNotExist;
    QFile source(file);
    if (!QFileInfo(file).isFile() || !source.open(QIODevice::ReadOnly))
        return Failure::fileDoesNotExist;
    return File{mimeTypeFor(file), source.readAll()};
}

} // namespace talvo
