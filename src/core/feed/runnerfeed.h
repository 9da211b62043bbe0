#pragma once

// The application's live mirror of the runner it follows, and the one face that views and
// the application shell use. It owns the store of the mirror and the parts that change it,
// and wires them; each part does its share over the store and the runner followed:
// FeedFollow (the event stream, the connect load, the kept answers), FeedInbox (the inbox,
// the watch notices and their notifications), FeedActions (the user's actions),
// FeedPermissions (permission requests and publishing), FeedTurns (the user's turns and the
// runner's answers), JobAlerts (the jobs' notifications) and MacSharing (this computer's
// registration and shared computers). Readers read state() and follow the store's signals;
// views get a FeedView and the actions, never the feed itself.

#include "core/feed/feedinbox.h"
#include "core/feed/feedjobs.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedview.h"
#include "core/feed/followedrunner.h"
#include "core/feed/jobalerts.h"
#include "core/feed/recentids.h"
#include "core/feed/screenslot.h"

#include <QObject>
#include <QPointer>

namespace talvo {

class AlertCenter;
class ConversationList;
class ConversationModel;
class FeedActions;
class FeedFollow;
class FeedPermissions;
class FeedTurns;
class MacChecks;
class MacDevice;
class MacSharing;
class Settings;

class RunnerFeed : public QObject
{
    Q_OBJECT
public:
    // `checks` and `device` are this computer's, made by whoever makes the feed, and outlive
    // it. `center` receives the notifications and outlives the feed; without one they go
    // nowhere. `settings` is where the runner's address and the told jobs are kept (the
    // shared settings by default).
    RunnerFeed(MacChecks &checks, MacDevice &device, AlertCenter *center = nullptr, Settings *settings = nullptr,
               QObject *parent = nullptr);
    ~RunnerFeed() override;

    // Follows the runner, and again whenever the settings change or the computer wakes.
    // A second call does nothing.
    void start();
    // Follows the runner the settings name; `force` starts again with the same one.
    void follow(bool force);

    // Before the first follow: an address typed without the on-this-computer flag set
    // means a runner elsewhere; no address means the runner on this computer.
    static void migrateRunnerDefaults(Settings &settings);

    // The mirror: its state, and the signals of its areas and job rows.
    const FeedStore &store() const { return *m_store; }
    const FeedState &state() const { return m_store->state(); }
    // The same, read-only, with the conversation and the clock: what views read once
    // FeedModels adds the item models.
    FeedView view() const;

    // The name of the account `job` runs under, or the job's account id when the runner
    // lists no such account.
    QString accountName(const Job &job) const;

    // The parts, for what callers do.
    FeedFollow &following() const { return *m_follow; }
    FeedActions &actions() const { return *m_actions; }
    FeedInbox &inbox() { return m_inbox; }
    FeedJobs &jobs() { return m_jobs; }
    FeedPermissions &permissions() const { return *m_permissions; }
    FeedTurns &turns() const { return *m_turns; }
    JobAlerts &jobAlerts() { return m_jobAlerts; }
    MacSharing &macSharing() const { return *m_macSharing; }
    ConversationModel &conversation() const { return *m_conversation; }
    ConversationList &conversations() const { return *m_conversations; }
    MacChecks &checks() const { return m_checks; }
    MacDevice &device() const { return m_device; }

    // The runner followed: the parts find it there. Where time and waiting come from; tests
    // install their own.
    FollowedRunner &followed() { return m_followed; }
    const FollowedRunner &followed() const { return m_followed; }

    // What is on screen; none: nothing is. The screen outlives the feed or unsets itself.
    void setScreen(FeedScreen *screen) { m_screen.set(screen); }

    // The queued and running jobs, in order.
    QList<Job> unfinishedJobs() const;

private:
    FeedStore *m_store;
    FollowedRunner m_followed;
    ScreenSlot m_screen;
    Settings &m_settings;
    AlertCenter &m_center;
    MacChecks &m_checks;
    MacDevice &m_device;
    RecentIDs m_told{1000}; // inbox items, watch notices and answers already told in this run
    ConversationModel *m_conversation;
    ConversationList *m_conversations;
    JobAlerts m_jobAlerts;
    MacSharing *m_macSharing;
    FeedPermissions *m_permissions;
    FeedJobs m_jobs;
    FeedTurns *m_turns;
    FeedInbox m_inbox;
    FeedActions *m_actions;
    FeedFollow *m_follow;
};

} // namespace talvo
