/*
 * Keeps the workspace picture on disk and tells the tiles when to load it again. saveLogo encodes
 * the image in memory first, so one that can't become PNG leaves the file and the count untouched;
 * once writing was tried, the count rises even if it failed.
 */
#include "core/sphere/spherelogo.h"

#include "core/platform/paths.h"
#include "core/platform/privatefile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace talvo {

SphereTile &SphereTile::changes()
{
    // Made on first use and never deleted, so it outlasts the tiles connected to it.
    static SphereTile *const shared = new SphereTile;
    return *shared;
}

QString SphereTile::logoFile()
{
    static const QString file = talvoHome() + QStringLiteral("/sphere-logo.png");
    return file;
}

QString SphereTile::checksumFile()
{
    static const QString file = talvoHome() + QStringLiteral("/sphere-logo.sha256");
    return file;
}

bool SphereTile::saveLogo(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return false;
    bool written = true;
    try {
        makePrivateFolder(talvoHome());
        writePrivateFileAtomically(png, logoFile());
    } catch (const std::exception &) {
        written = false;
    }
    changes().bump();
    return written;
}

void SphereTile::removeLogo()
{
    QFile::remove(logoFile());
    QFile::remove(checksumFile());
    changes().bump();
}

void SphereTile::bump()
{
    ++m_count;
    Q_EMIT changed();
}

} // namespace talvo
