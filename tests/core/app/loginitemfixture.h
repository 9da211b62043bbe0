#pragma once

// A RunnerLoginItem in a private home, against the fake systemctl, with recorded sleeps,
// a keyring that answers what the test says and a runner address the test chooses.

#include "core/app/runnerloginitem.h"
#include "core/platform/settings.h"

#include "support/fakesystemctl.h"
#include "support/testhome.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace talvo::test {

class LoginItemTest : public testing::Test
{
protected:
    const QString ours = RunnerLoginItem::unitName;
    const QString older = RunnerLoginItem::olderUnitName;
    const QString script = RunnerLoginItem::scriptUnitName;

    RunnerLoginItem::Setup setup();
    RunnerLoginItem &item(); // made on first use from setup()

    QString unitFolder() const { return m_home.filePath(QStringLiteral("config/systemd/user")); }
    QString home() const { return m_home.path(); }
    QString configFile() const { return m_home.filePath(QStringLiteral("data/Talvo/talvid/config.json")); }
    QString tokenFolder() const { return m_home.filePath(QStringLiteral("data/Talvo/Runner")); }
    void writeFile(const QString &path, const QByteArray &bytes);
    QByteArray readFile(const QString &path) const;
    void writeToken(const QByteArray &token);

    // A loopback port that nothing listens on.
    static quint16 closedPort();

    FakeSystemctl systemctl;
    QTemporaryDir m_home{TestHome::path() + QStringLiteral("/item-XXXXXX")};
    Settings settings{m_home.filePath(QStringLiteral("settings.conf"))};

    std::optional<QString> talvid = QStringLiteral("/opt/talvo/bin/talvid");
    QString program = QStringLiteral("/opt/talvo/bin/talvo");
    QUrl localURL;
    std::optional<QString> keyring;
    QList<std::chrono::milliseconds> sleeps;
    std::function<void()> onSleep;
    // What /proc and stat tell of the runner's process: started, and its program changed.
    QDateTime started = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QDateTime changed = started;

private:
    std::unique_ptr<RunnerLoginItem> m_item;
};

} // namespace talvo::test
