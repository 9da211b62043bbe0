#include "support/coreonlyhost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

namespace talvo::test {

bool isGuiHost() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

bool runsInCoreOnlyHost(const QString &filter)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(coreOnlyHostVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    // The child is this program: it must finish, or the failure is the test's to show.
    if (!child.waitForFinished(120'000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace talvo::test
