/*
 * Writes a D-Bus activation file into the private bus's service folder and deletes it on
 * destruction, having the bus reload after each change. The path member is set only while the file
 * is in place, and tells the destructor whether there is anything to undo.
 */
#include "support/busservicefile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace talvo::test {

namespace {

// Has the bus read its configuration, service folders included, again before it answers.
bool reloadBus()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    // An error or a timeout also comes back as a message, of another type.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QString BusServiceFile::folder() { return qEnvironmentVariable("TALVO_PRIVATE_BUS_SERVICES"); }

BusServiceFile::BusServiceFile(const QString &name, const QString &program)
{
    // An empty folder would make QDir mean the current directory.
    if (folder().isEmpty())
        return;
    const QString path = QDir(folder()).filePath(name + QStringLiteral(".service"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, program).toUtf8());
    // Closing flushes the text to disk before the bus is told to read it.
    file.close();
    m_path = path;
    if (!reloadBus()) {
        QFile::remove(m_path);
        m_path.clear();
    }
}

BusServiceFile::~BusServiceFile()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    reloadBus();
}

QString failingProgram() { return QStandardPaths::findExecutable(QStringLiteral("false")); }

} // namespace talvo::test
