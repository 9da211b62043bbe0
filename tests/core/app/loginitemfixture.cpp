#include "loginitemfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace talvo::test {

namespace {

// Finishes without suspending, so the item's waits take no real time. The duration is recorded
// before the hook runs, so the hook already sees it in sleeps.
QCoro::Task<> recordSleep(LoginItemTest *test, std::chrono::milliseconds duration,
                          QList<std::chrono::milliseconds> *sleeps, std::function<void()> *onSleep)
{
    Q_UNUSED(test);
    sleeps->append(duration);
    if (*onSleep)
        (*onSleep)();
    co_return;
}

QCoro::Task<std::optional<QString>> answer(std::optional<QString> value) { co_return value; }

} // namespace

RunnerLoginItem::Setup LoginItemTest::setup()
{
    RunnerLoginItem::Setup setup;
    setup.unitFolder = unitFolder();
    setup.home = home();
    setup.program = program;
    setup.tokenFolder = tokenFolder();
    setup.configFile = configFile();
    // Without a valid localURL the item gets a port nobody listens on, as if no runner were up.
    setup.localURL = localURL.isValid() ? localURL : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    setup.findTalvid = [this] { return talvid; };
    setup.sleep = [this](std::chrono::milliseconds duration, CancellationToken) {
        return recordSleep(this, duration, &sleeps, &onSleep);
    };
    setup.keyringRead = [this](QString) { return answer(keyring); };
    setup.programOf = [](qint64) -> std::optional<QString> { return QStringLiteral("/opt/talvo/bin/talvid"); };
    setup.startTimeOf = [this](qint64) -> std::optional<QDateTime> { return started; };
    setup.changeTimeOf = [this](const QString &) -> std::optional<QDateTime> { return changed; };
    setup.settings = &settings;
    return setup;
}

RunnerLoginItem &LoginItemTest::item()
{
    if (!m_item)
        m_item = std::make_unique<RunnerLoginItem>(setup());
    return *m_item;
}

void LoginItemTest::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that can't be opened reads as empty, just like an empty one.
QByteArray LoginItemTest::readFile(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void LoginItemTest::writeToken(const QByteArray &token)
{
    const QString path = tokenFolder() + QStringLiteral("/api-token");
    writeFile(path, token + '\n');
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

// Listening without a port number lets the system pick a free one, which closing gives up again.
quint16 LoginItemTest::closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace talvo::test
