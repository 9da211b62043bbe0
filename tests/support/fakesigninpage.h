#pragma once

// A connectors page for sign-in tests: it follows the runner it is given, counts begun and
// ended actions, keeps the sentence under each row, writes the Plexum status only while the
// runner it was asked of is still followed (as the page does), and records the plug-in switches
// and GitHub logins it is handed.

#include "core/settings/signinpage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace talvo::test {

class FakeSignInPage : public SignInPage
{
public:
    struct PluginSwitch
    {
        QString plugin;
        bool enabled = false;
        std::optional<QMap<QString, QString>> config;
        QString key;
    };

    explicit FakeSignInPage(std::optional<Runner> runner = std::nullopt)
        : followed(std::move(runner))
    {
    }

    // Follows another runner (none: no runner at all).
    void follow(std::optional<Runner> runner)
    {
        followed = std::move(runner);
        ++changes;
    }

    void beginAction() override
    {
        ++busy;
        ++begun;
    }
    void endAction() override { --busy; }
    void setProblem(const QString &key, std::optional<QString> sentence) override
    {
        if (sentence)
            problems.insert(key, *sentence);
        else
            problems.remove(key);
    }
    std::optional<Runner> runner() const override { return followed; }
    bool isLocal() const override { return local; }
    QString placeName() const override { return place; }
    qint64 runnerChanges() const override { return changes; }
    std::optional<PlexumStatus> plexum() const override { return status; }
    void setPlexum(PlexumStatus value, qint64 askedAt) override
    {
        if (askedAt == changes)
            status = std::move(value);
        else
            ++droppedStatuses;
    }
    QCoro::Task<> setPlugin(Runner, QString plugin, bool enabled, std::optional<QMap<QString, QString>> config,
                            QString key) override
    {
        switches.append({std::move(plugin), enabled, std::move(config), std::move(key)});
        co_return;
    }
    void setGitHubLogin(std::optional<GitHubLogin> login) override { gitHubLogin = std::move(login); }

    std::optional<Runner> followed;
    bool local = true;
    QString place = QStringLiteral("This computer");
    qint64 changes = 0;
    int busy = 0; // actions under way
    int begun = 0; // actions ever begun
    QMap<QString, QString> problems;
    std::optional<PlexumStatus> status;
    int droppedStatuses = 0; // statuses of a runner no longer followed
    QList<PluginSwitch> switches;
    std::optional<GitHubLogin> gitHubLogin;
};

} // namespace talvo::test
