#pragma once

// What a sign-in started from the connectors page needs of that page: the one busy count its
// buttons follow, the problem sentence under each row, the runner of the moment, the feed's
// Plexum status, the page's plug-in switch and the GitHub login it lists. The page implements
// it; the sign-ins hold it by reference for as long as the page is shown.

#include "core/records/api/signin.h"
#include "core/records/watch/plexumstatus.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace talvo {

class SignInPage
{
public:
    virtual ~SignInPage() = default;

    // One more action under way; the page's buttons stay disabled until every begun action
    // has ended.
    virtual void beginAction() = 0;
    virtual void endAction() = 0;
    // The sentence under the row `key` ("plexum", "plugin-<id>", "github"); none clears it.
    virtual void setProblem(const QString &key, std::optional<QString> sentence) = 0;

    // The runner followed now, if any; whether it runs on this computer; its place in words.
    virtual std::optional<Runner> runner() const = 0;
    virtual bool isLocal() const = 0;
    virtual QString placeName() const = 0;
    // Grows with every switch of runner: noted before a call, it tells whether the answer
    // still belongs to the runner followed.
    virtual qint64 runnerChanges() const = 0;

    // The feed's Plexum status; setPlexum writes it only while the runner followed when
    // `askedAt` was noted is still the one followed.
    virtual std::optional<PlexumStatus> plexum() const = 0;
    virtual void setPlexum(PlexumStatus status, qint64 askedAt) = 0;

    // The page's plug-in switch, its outcome shown under the row `key`.
    virtual QCoro::Task<> setPlugin(Runner runner, QString plugin, bool enabled,
                                    std::optional<QMap<QString, QString>> config, QString key) = 0;
    // Keeps the GitHub login a sign-in read, for the page's rows.
    virtual void setGitHubLogin(std::optional<GitHubLogin> login) = 0;

protected:
    SignInPage() = default;
};

} // namespace talvo
