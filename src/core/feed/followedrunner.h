#pragma once

// The runner the feed follows: its address, the token of the runner on this computer once
// known, and a count of switches, so that an answer of a runner the user has switched away
// from is told apart. Also where the feed's parts wait and tell the time.

#include "core/feed/runnersource.h"

#include <QString>

#include <optional>

namespace talvo {

class FeedStore;

class FollowedRunner : public RunnerSource
{
public:
    using Clock = std::function<QDateTime()>;

    // Whether the runner is the one on this computer, and whether the kept answers still
    // stand in for it, are read from `store`.
    explicit FollowedRunner(const FeedStore &store);

    std::optional<Runner> runner() const override;
    Runner requireRunner(const QString &missing) const override;
    qint64 runnerChanges() const override { return m_changes; }
    const Sleep &sleep() const override { return m_sleep; }
    QDateTime now() const override { return m_time(); }

    const std::optional<QString> &url() const { return m_url; }
    void setURL(std::optional<QString> url) { m_url = std::move(url); }
    // The token goes only to the runner on this computer.
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    // From now on, answers asked for before no longer land.
    void switchRunner() { ++m_changes; }

    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }
    void setTime(Clock time) { m_time = std::move(time); }

private:
    const FeedStore &m_store;
    std::optional<QString> m_url;
    std::optional<QString> m_token;
    qint64 m_changes = 0;
    Sleep m_sleep;
    Clock m_time;
};

} // namespace talvo
