/*
 * Plays systemctl to the code under test through a temporary folder: each setter writes or removes
 * one small file there, and calls() reads back the log. The constructor links the script, changes
 * PATH and TALVO_FAKE_SYSTEMCTL, then seeds the shared environment so that commands started later
 * see both; the destructor undoes these steps in the same order. Environment and deadline belong
 * to the whole process, so objects whose lives overlap must end in reverse order of creation.
 */
#include "support/fakesystemctl.h"

#include "support/awaittask.h"
#include "support/sharedenvironment.h"

#include "core/platform/usersystemd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace talvo::test {

FakeSystemctl::FakeSystemctl()
    : m_oldPath(qgetenv("PATH"))
    , m_oldDeadline(systemctlDeadline())
{
    if (!m_folder.isValid())
        throw std::runtime_error("FakeSystemctl: no temporary folder");
    // The fake writes into these folders but makes none: it runs no program of its own.
    for (const char *folder : {"bin", "state", "show", "stop-exit", "active-checks"})
        QDir(m_folder.path()).mkpath(QString::fromLatin1(folder));
    // cleanPath folds the ".." away as text: a data folder /t/data gives /t/support/fake-systemctl
    // as the link's target.
    const QString script = QStringLiteral(TALVO_TEST_DATA_DIR "/../support/fake-systemctl");
    if (!QFile::link(QDir::cleanPath(script), m_folder.filePath(QStringLiteral("bin/systemctl"))))
        throw std::runtime_error("FakeSystemctl: cannot link the fake");
    // The old PATH stays behind the new folder, so other programs are still found. This has to
    // precede the seeding below.
    qputenv("PATH", m_folder.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + m_oldPath);
    qputenv("TALVO_FAKE_SYSTEMCTL", m_folder.path().toLocal8Bit());
    // Commands start from the shared environment, not from this process's.
    seedSharedEnvironment();
    // A call that a busy machine holds back must not meet systemctl's deadline before the
    // test's own wait gives up.
    setSystemctlDeadline(2.0 * std::chrono::duration<double>(defaultDeadline).count());
}

FakeSystemctl::~FakeSystemctl()
{
    qputenv("PATH", m_oldPath);
    qunsetenv("TALVO_FAKE_SYSTEMCTL");
    seedSharedEnvironment();
    setSystemctlDeadline(m_oldDeadline);
}

void FakeSystemctl::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_folder.filePath(name);
    // A name may hold a subfolder, as state/<unit> does, and the file cannot be opened until that
    // folder exists.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Truncating leaves only the latest value. A short write throws as well, so no test goes on
    // with half a state.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("FakeSystemctl: cannot write its state");
}

void FakeSystemctl::setState(const QString &unit, const QString &state)
{
    // The file is removed, not emptied, so that state() fails to open it and returns a null
    // string.
    if (state.isEmpty())
        QFile::remove(m_folder.filePath(QStringLiteral("state/") + unit));
    else
        write(QStringLiteral("state/") + unit, state.toUtf8() + '\n');
}

QString FakeSystemctl::state(const QString &unit) const
{
    QFile file(m_folder.filePath(QStringLiteral("state/") + unit));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

void FakeSystemctl::setShow(const QString &unit, const QString &shown)
{
    // Unlike the other values, this text gets no newline added.
    write(QStringLiteral("show/") + unit, shown.toUtf8());
}

void FakeSystemctl::setStopExit(const QString &unit, int status)
{
    write(QStringLiteral("stop-exit/") + unit, QByteArray::number(status) + '\n');
}

void FakeSystemctl::setActiveChecks(const QString &unit, int count)
{
    write(QStringLiteral("active-checks/") + unit, QByteArray::number(count) + '\n');
}

void FakeSystemctl::setNoManager(bool none)
{
    // The file's presence is the flag; it is written empty.
    if (none)
        write(QStringLiteral("no-manager"), {});
    else
        QFile::remove(m_folder.filePath(QStringLiteral("no-manager")));
}

void FakeSystemctl::setDelay(double seconds)
{
    if (seconds > 0)
        write(QStringLiteral("delay"), QByteArray::number(seconds) + '\n');
    else
        QFile::remove(m_folder.filePath(QStringLiteral("delay")));
}

QStringList FakeSystemctl::calls() const
{
    QFile file(m_folder.filePath(QStringLiteral("calls")));
    // There is no log before the first call or after clearCalls(), which counts as no calls.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeSystemctl::clearCalls() { QFile::remove(m_folder.filePath(QStringLiteral("calls"))); }

} // namespace talvo::test
