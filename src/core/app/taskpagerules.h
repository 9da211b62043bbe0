#pragma once

// What the task page shows of one job, worked out from the records alone: the header's
// texts, the failed-job card, which sections stand, the waiting actions, the publish
// controls' face and the move panel's choices. The views only lay these out.

#include "core/app/inlinecards.h"
#include "core/records/account.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/runnermode.h"
#include "core/records/job.h"
#include "core/records/jobstatustext.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvo::TaskPageRules {

// Failed or interrupted, and not dismissed.
bool isOpenFailure(const Job &job);

struct Header
{
    QString title;
    QString whoWhere; // "Claude · Work · This computer"
    JobBadge badge;
    bool failedAge = false; // the age reads "Failed …"
    std::optional<RunnerMode> mode; // the mode menu shows only with one
    QStringList lines; // waiting text, review, last move, routine, teammates' clash
    bool operator==(const Header &) const = default;
};
// `account`: the account to name instead of the job's own; `canChangeMode`: the actions can.
Header header(const Job &job, const std::optional<RunnerJobExtras> &extras, const QString &place,
              const std::optional<QString> &account, bool canChangeMode);

// The failed job's own card, shown when no decision is pending.
CardSpec failedCard(const Job &job, const std::optional<RunnerJobExtras> &extras, bool canOpenSession);

struct Sections
{
    bool result = false;
    bool usage = false;
    bool plexum = false;
    bool followUps = false;
    bool operator==(const Sections &) const = default;
};
// `hasResult`: the job's facts give its Result section something to show.
Sections sections(const Job &job, const std::optional<RunnerJobExtras> &extras, bool decisionPending, bool hasResult,
                  bool hasFollowUps);
// "2 commits on main", for a finished job that has no result line of its own.
std::optional<QString> commitLine(const Job &job);

struct Waiting
{
    bool startNow = false;
    QList<AccountState> accounts; // whose reserve may be lifted, each with its button and line
    bool move = false;
    bool dismiss = false;
    bool shown() const { return startNow || !accounts.isEmpty() || move || dismiss; }
    bool operator==(const Waiting &) const = default;
};
// `scheduled` and `needsUser` are the job's waiting flags.
Waiting waiting(const Job &job, bool scheduled, bool needsUser, const QList<AccountState> &accounts, bool canMove,
                const QDateTime &now);

struct Publish
{
    enum class Face { phone, ready, asking };
    Face face = Face::phone;
    QString button; // "Publish" or "Publish the new commits"; "Publishing…" while asking and busy
    std::optional<QString> error; // the runner's word on the last failed publishing
    bool operator==(const Publish &) const = default;
};
Publish publish(const Job &job, bool canPublish, const std::optional<QString> &action, bool busy);

// The move panel: three rows of choices and what moving does now.
struct Move
{
    struct Chip
    {
        QString id; // the agent, account or model id; empty for the automatic choice
        QString label;
        bool selected = false;
        bool warning = false;
        bool enabled = true;
        bool operator==(const Chip &) const = default;
    };
    QList<Chip> agents;
    QList<Chip> accounts; // the automatic choice first
    QList<Chip> models; // "As it is", "Settings default", then the agent's models
    QString consequence;
    bool operator==(const Move &) const = default;
};
struct MoveChoice
{
    QString agent;
    std::optional<QString> account;
    std::optional<QString> model; // "default": the settings' default
    bool operator==(const MoveChoice &) const = default;
};
// `models`: the models offered per agent. Signed-out accounts are left out: they cannot
// take the job.
Move move(const Job &job, const QList<AccountState> &accounts, const QMap<QString, QStringList> &models,
          const MoveChoice &choice);

} // namespace talvo::TaskPageRules
