#pragma once

// What the feed mirrors of the runner, as one plain value that FeedStore alone changes. It is
// grouped in areas: each edit names the areas it changes, and each area has its own signal.

#include "core/feed/jobrows.h"
#include "core/records/account.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/routine.h"
#include "core/records/api/runnermode.h"
#include "core/records/api/runnerpermission.h"
#include "core/records/api/sharing.h"
#include "core/records/api/status.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/turn.h"
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/runner/runnerconnection.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <optional>

namespace talvo {

// The parts of the state an edit can change; the jobs change through their own row calls.
enum class FeedArea {
    runner,
    inbox,
    conversations,
    permissions,
    notices,
    settings,
    sharing,
};

// A turn the user sent that the runner has not confirmed yet.
struct Echo
{
    Turn turn;
    std::optional<QString> conversation; // shown when it was made, or where it was sent
    std::optional<QString> problem; // the sentence of a failed send
    bool sending = false;
    bool operator==(const Echo &) const = default;
};

// One permission request of a job's agent, as the feed keeps it.
struct PermissionRecord
{
    QString job;
    RunnerPermission permission;
    QDateTime created;
    std::optional<QDateTime> done;
    std::optional<QString> answer; // "Allowed once", "Always allowed" or "Denied"
    std::optional<QDateTime> later;

    QString id() const { return job + u'/' + permission.id; }
    // The line an answered card folds to: the stored outcome, the request's subject and the
    // time; none while open or without an answer.
    std::optional<QString> receiptText(const QLocale &locale = QLocale(),
                                       const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
    bool isOpen(const QDateTime &time) const { return !done && (!later || *later <= time); }
    bool operator==(const PermissionRecord &) const = default;
};

struct FeedState
{
    // The runner followed and the connection to it.
    struct RunnerArea
    {
        RunnerConnection connection;
        std::optional<QString> host;
        std::optional<QString> version;
        bool local = false; // the runner on this computer
        bool showingKept = false; // the answers kept from the last run stand in for live ones
        // Raised at each switch to another runner: what a view holds of the one before is
        // no longer the followed runner's.
        qint64 switches = 0;
    };

    struct InboxArea
    {
        QList<InboxItem> items; // open
        QList<InboxItem> history;
        QHash<QString, InboxWords> words;
        std::optional<QDateTime> clearedAt;
    };

    struct ConversationsArea
    {
        QList<Echo> echoes;
        std::optional<QString> stopProblem;
    };

    struct PermissionsArea
    {
        QHash<QString, RunnerJobExtras> extras;
        QList<PermissionRecord> history;
    };

    struct NoticesArea
    {
        QList<WatchNotice> open;
        std::optional<PlexumStatus> plexum;
    };

    // The runner's settings, the agent accounts, GitHub and routines.
    struct SettingsArea
    {
        QList<AccountState> accounts;
        QList<RunnerStatus::AvailableLogin> availableLogins;
        std::optional<ModelSettings> models;
        std::optional<bool> accountFailover;
        std::optional<RunnerMode> defaultMode;
        std::optional<RunnerStatus::Cleanup> cleanup;
        std::optional<QString> github;
        std::optional<QString> checkRuns;
        std::optional<GitHubWork> gitHubWork;
        bool gitHubListed = false;
        QSet<QString> gitHubLater;
        QList<RunnerRoutine> routines;
        qint64 routineChanges = 0; // counts the runner's word that routines changed
    };

    // Shared computers and shares.
    struct SharingArea
    {
        QList<RunnerMac> macs;
        QList<RunnerShares::Share> shares;
        std::optional<QString> runsOnNext;
    };

    // The jobs, and how many of them work or wait: the counts always agree with the rows.
    JobRows jobs;
    qint64 working = 0;
    qint64 waiting = 0;

    RunnerArea runner;
    InboxArea inbox;
    ConversationsArea conversations;
    PermissionsArea permissions;
    NoticesArea notices;
    SettingsArea settings;
    SharingArea sharing;
};

// The name of the account `job` runs under, or the job's account id when the runner lists no
// such account.
QString accountName(const FeedState &state, const Job &job);

} // namespace talvo

// A long history grows by moving its records' bytes: none holds a pointer into itself.
Q_DECLARE_TYPEINFO(talvo::PermissionRecord, Q_RELOCATABLE_TYPE);
