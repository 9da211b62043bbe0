#pragma once

// What one job waits on the user for, as the one card the task page and the task card show:
// a permission, a question, a job that came back from a teammate's computer, a job out of
// usage that a lent share could run, or another interrupted job with a next step. Pure: the
// card and what its answers do depend on the arguments alone.

#include "core/app/inlinecards.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/sharing.h"
#include "core/records/job.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace talvo {

struct TaskCard
{
    enum class Kind { permission, question, cameBack, share, interrupted };

    Kind kind = Kind::interrupted;
    // When it, or anything the card shows, changes the card starts afresh: its pick, open
    // details and focus go.
    QString identity;
    CardSpec spec;
    bool keyboard = false; // number keys and Return answer it
    std::optional<QString> permission; // the permission id an answer expects
    std::optional<RunnerShares::Share> share; // the share offered

    bool operator==(const TaskCard &) const = default;
};

struct TaskDecision
{
    // What picking an option does.
    struct Answer
    {
        enum class Kind {
            none,
            permission, // answer the shown permission with `decision`
            message, // tell the job `text`
            runHereThenRetry,
            useShareThenRetry,
            later,
        };
        Kind kind = Kind::none;
        RunnerPermission::Decision decision = RunnerPermission::Decision::deny;
        QString text;

        bool operator==(const Answer &) const = default;
    };

    struct Inputs
    {
        const RunnerJobExtras *extras = nullptr;
        QList<RunnerShares::Share> shares; // the usable ones, in the feed's order
        bool box = false; // a message box stands under the card
        QLocale locale;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    static QString retryMessage();

    static std::optional<TaskCard> chooseCard(const Job &job, const Inputs &inputs);
    // Whether a card shows, whatever the shares: an interrupted job with a next step always
    // gets one.
    static bool isPending(const Job &job, const RunnerJobExtras *extras);
    static Answer answer(const TaskCard &card, const CardOption &option);

    // "Use Ana’s share".
    static QString shareLabel(const RunnerShares::Share &share);
    // "Your Codex is full until Tue 3:05 PM": the day too, as the reset may be days away.
    static QString fullUntilText(const Job &job, const QDateTime &until, const QLocale &locale, const QTimeZone &zone);
    static QString shareText(const RunnerShares::Share &share);

    // The percentage of the owner's month still lent: share × (limit − used) ÷ limit,
    // truncated. None when the limit is 0 or a step leaves the 64-bit range.
    static std::optional<qint64> shareLeft(const RunnerShares::Share &share);
    // The shares that can still run `job`: its agent's, with something left.
    static QList<RunnerShares::Share> usableShares(const QList<RunnerShares::Share> &shares, const Job &job);
};

} // namespace talvo
