#include "core/platform/settings.h"

#include "core/platform/utf8text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "com.brindle.talvo.settings")

// QSettings reads a stored text's UTF-8 as QString::fromUtf8 does, and a U+FEFF that opens it
// is taken for a byte-order mark and lost. Such a text is stored as its UTF-8 bytes instead,
// which QSettings writes and reads as they are, and is read back from them.
bool opensWithByteOrderMark(const QVariant &value)
{
    return value.typeId() == QMetaType::QString && value.toString().startsWith(QChar(0xFEFF));
}

QVariant storedForm(const QVariant &value)
{
    return opensWithByteOrderMark(value) ? QVariant(value.toString().toUtf8()) : value;
}

QVariant readForm(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QByteArray)
        return stored;
    const QByteArray bytes = stored.toByteArray();
    return bytes.startsWith("\xEF\xBB\xBF") ? QVariant(textFromUtf8(bytes)) : stored;
}

} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent)
    , m_settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brindle"),
                               QStringLiteral("Talvo"), this))
{
    keepFilePrivate();
}

Settings::Settings(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_settings(new QSettings(fileName, QSettings::NativeFormat, this))
{
    keepFilePrivate();
}

Settings::~Settings() { sync(); }

Settings &Settings::shared()
{
    static Settings instance;
    return instance;
}

void Settings::registerFallbacks(const QVariantHash &fallbacks) { m_fallbacks.insert(fallbacks); }

QVariant Settings::value(const QString &key) const
{
    if (m_settings->contains(key))
        return readForm(m_settings->value(key));
    return m_fallbacks.value(key);
}

bool Settings::contains(const QString &key) const { return m_settings->contains(key) || m_fallbacks.contains(key); }

bool Settings::boolValue(const QString &key) const { return value(key).toBool(); }

qint64 Settings::integerValue(const QString &key) const { return value(key).toLongLong(); }

QString Settings::stringValue(const QString &key) const { return value(key).toString(); }

void Settings::setValue(const QString &key, const QVariant &value) { store(key, value); }

void Settings::remove(const QString &key) { store(key, QVariant()); }

void Settings::store(const QString &key, const QVariant &value)
{
    const QVariant before = this->value(key);
    // QSettings rewrites the file through a temporary that keeps the old file's mode, so
    // the file must already exist with mode 0600 when it first writes it.
    keepFilePrivate();
    if (value.isValid())
        m_settings->setValue(key, storedForm(value));
    else
        m_settings->remove(key);
    // QVariant compares a text read back from the file ("true", "5") equal to the typed value.
    if (before != this->value(key))
        Q_EMIT changed(key);
}

void Settings::sync()
{
    keepFilePrivate();
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcSettings) << "The settings file couldn't be written:" << m_settings->fileName();
}

QString Settings::fileName() const { return m_settings->fileName(); }

void Settings::keepFilePrivate()
{
    const QString path = m_settings->fileName();
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcSettings) << "The settings file couldn't be made private:" << path << qt_error_string(errno);
        return;
    }
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace talvo
