#pragma once

#include "core/records/account.h"
#include "core/records/api/conversation.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/status.h"
#include "core/records/api/turnstep.h"
#include "core/records/artifacts/artifact.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/job.h"
#include "core/records/maccheck.h"
#include "core/records/transcript/transcript.h"
#include "core/records/turn.h"
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/records/watch/watchstatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

namespace talvo {

// One event of the runner's event stream, as one of its cases; each case holds its
// payload records. Equal events are the same case with equal payloads.
struct RunnerEvent
{
    // "job": a job was made or changed.
    struct Job
    {
        talvo::Job job;
        std::optional<RunnerJobExtras> extras; // read from the same object; absent when it doesn't read
        bool operator==(const Job &) const = default;
    };
    // "job" with "deleted": true.
    struct JobDeleted
    {
        QString id;
        bool operator==(const JobDeleted &) const = default;
    };
    struct Accounts
    {
        QList<AccountState> accounts;
        bool operator==(const Accounts &) const = default;
    };
    // "clear": the runner cleared its finished work at this time.
    struct Cleared
    {
        QDateTime at;
        bool operator==(const Cleared &) const = default;
    };
    struct Inbox
    {
        InboxItem item;
        std::optional<InboxWords> words; // read from the same object; absent when it doesn't read
        bool operator==(const Inbox &) const = default;
    };
    struct Check
    {
        MacCheck check;
        bool operator==(const Check &) const = default;
    };
    struct Cleanup
    {
        RunnerStatus::Cleanup cleanup;
        bool operator==(const Cleanup &) const = default;
    };
    struct Plexum
    {
        PlexumStatus status;
        bool operator==(const Plexum &) const = default;
    };
    // "inbox" carrying a notice of one of the runner's watches.
    struct WatchNotice
    {
        talvo::WatchNotice notice;
        bool operator==(const WatchNotice &) const = default;
    };
    struct Slack
    {
        SlackStatus status;
        bool operator==(const Slack &) const = default;
    };
    struct Sentry
    {
        SentryStatus status;
        bool operator==(const Sentry &) const = default;
    };
    struct Watch
    {
        WatchStatus status;
        bool operator==(const Watch &) const = default;
    };
    struct Turn
    {
        talvo::Turn turn;
        TurnExtras extras;
        bool operator==(const Turn &) const = default;
    };
    struct Step
    {
        TurnStep step;
        bool operator==(const Step &) const = default;
    };
    struct Conversation
    {
        RunnerConversation conversation;
        bool operator==(const Conversation &) const = default;
    };
    struct Delta
    {
        TurnDelta delta;
        bool operator==(const Delta &) const = default;
    };
    struct Artifact
    {
        ArtifactEvent artifact;
        bool operator==(const Artifact &) const = default;
    };
    struct GitHub
    {
        GitHubWork work;
        bool operator==(const GitHub &) const = default;
    };
    struct Transcript
    {
        TranscriptEvent change;
        bool operator==(const Transcript &) const = default;
    };
    // The runner accepted the stream; comes first, before anything of the body is read.
    struct Connected
    {
        bool operator==(const Connected &) const = default;
    };
    // "routine": the runner's routines changed; the event's data is not read.
    struct Routine
    {
        bool operator==(const Routine &) const = default;
    };

    using Case =
        std::variant<Job, JobDeleted, Accounts, Cleared, Inbox, Check, Cleanup, Plexum, WatchNotice, Slack, Sentry,
                     Watch, Turn, Step, Conversation, Delta, Artifact, GitHub, Transcript, Connected, Routine>;
    Case value;

    bool operator==(const RunnerEvent &) const = default;

    template<class C>
    const C *get() const
    {
        return std::get_if<C>(&value);
    }
};

// Reads one framed event by its name (compared exactly) into its case. No value for a name
// outside the table or for data that does not read as the case's record: such events are
// dropped and the stream goes on.
std::optional<RunnerEvent> dispatchRunnerEvent(QByteArrayView name, const QByteArray &data);

} // namespace talvo
