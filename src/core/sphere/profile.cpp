/*
 * Keeps the user's name and picture in memory and writes them to the settings and a private file.
 * A new picture is encoded, stored and decoded again before it becomes the held one, so what is
 * shown is what the next start reads. The picture, whose steps can throw, is dealt with before the
 * name.
 */
#include "core/sphere/profile.h"

#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"
#include "core/sphere/squarepng.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace talvo {

namespace {

const QString nameKey = QStringLiteral("TalvoProfileName");
constexpr qsizetype pngLimit = 200000;

} // namespace

Profile::Profile(Settings &settings, QString file, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_file(std::move(file))
    , m_given(settings.stringValue(nameKey))
{
    // A file that can't be read or decoded leaves the profile without a picture.
    if (const std::optional<PrivateFile> stored = readPrivateFile(m_file, pictureLimit))
        m_picture = decodePicture(stored->bytes);
}

Profile &Profile::shared()
{
    static Profile *const profile = new Profile(Settings::shared(), talvoHome() + QStringLiteral("/profile-picture"));
    return *profile;
}

QString Profile::name() const { return m_given.isEmpty() ? systemFullName() : m_given; }

void Profile::save(const QString &name, const std::optional<QImage> &picture)
{
    // Compares identity, not pixels: copies of one QImage share the cache key, while an equal
    // image loaded anew has another and is written again.
    const bool samePicture = picture && m_picture && picture->cacheKey() == m_picture->cacheKey();
    if (picture && !samePicture) {
        const std::optional<QByteArray> data = pictureData(*picture);
        if (!data)
            throw RunnerError(QStringLiteral("That image can't be read."));
        makePrivateFolder(QFileInfo(m_file).absolutePath());
        writePrivateFileAtomically(*data, m_file);
        m_picture = decodePicture(*data);
        Q_EMIT pictureChanged();
    } else if (!picture && m_picture) {
        QFile::remove(m_file);
        m_picture.reset();
        Q_EMIT pictureChanged();
    }
    const QString trimmed = name.trimmed();
    // A slot connected directly to givenChanged() runs before the setting is written, so it must
    // read given() and not the setting.
    if (trimmed != m_given) {
        m_given = trimmed;
        Q_EMIT givenChanged();
    }
    m_settings.setValue(nameKey, m_given);
}

std::optional<QByteArray> Profile::pictureData(const QImage &image)
{
    std::optional<QByteArray> png = squarePNG(image);
    if (!png || png->size() <= pngLimit)
        return png;
    // The JPEG starts from the squared PNG, so both forms show the same square.
    const std::optional<QImage> square = decodePicture(*png);
    if (!square)
        return std::nullopt;
    // JPEG has no alpha: see-through parts become white rather than black.
    QImage opaque(square->size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the image is
    // saved.
    QPainter(&opaque).drawImage(0, 0, *square);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "JPEG", 80))
        return std::nullopt;
    return jpeg;
}

QString Profile::systemFullName()
{
    // sysconf() gives -1 when the system names no limit; the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A return of 0 with no entry found means that the user is unknown, so both are tested. The
    // strings of the entry lie in the buffer and are copied out before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return qEnvironmentVariable("USER");
    // "Ann Lee,Room 4,," gives "Ann Lee".
    const QString gecos = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(u',', 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(found->pw_name) : gecos;
}

} // namespace talvo
