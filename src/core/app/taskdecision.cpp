/*
 * Works out the card that asks the user to decide something about a job, and turns the option they
 * pick into an action. chooseCard() tries a pending permission, then a question, then an
 * interrupted run; the first that applies makes the card. answer() takes that card back with the
 * chosen option and tells the cases apart by the card's kind and the option's answer. The share
 * functions do the arithmetic of lent usage: which shares are worth offering, and how the offer is
 * worded.
 */
#include "core/app/taskdecision.h"

#include "core/composer/usage.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/jobrules.h"
#include "core/records/jobstatustext.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace talvo {

namespace {

QString taskDecisionTr(const char *text) { return QCoreApplication::translate("TaskDecision", text); }

QString capitalised(QString name)
{
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// Seconds with three decimals: 1500 ms gives "1.500", and a job without a finish date "0.000". It
// goes into card identities, so a job that is interrupted again later gets a new card.
QString finishStamp(const Job &job)
{
    const double seconds = job.finished ? double(job.finished->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    return QString::number(seconds, 'f', 3);
}

// This text is both the option's label and what answer() compares the choice with, so both sides
// have to take it from here.
QString runHereOption() { return taskDecisionTr("Run it here"); }
QString waitForResetOption() { return taskDecisionTr("Wait for the reset"); }

std::optional<Plan::Question> askedQuestion(const Job &job, const RunnerJobExtras *extras)
{
    if (!isAsking(job))
        return std::nullopt;
    // The runner's extras come before the question in the job record, which serves only when they
    // hold none.
    if (extras && extras->question)
        return *extras->question;
    return job.question;
}

bool permissionPending(const Job &job, const RunnerJobExtras *extras)
{
    // A permission still listed for a job that is no longer active does not count as pending.
    return extras && extras->permission && isActive(job);
}

} // namespace

QString TaskDecision::retryMessage()
{
    return taskDecisionTr("Try again, picking up where you left off. Finish with a short summary as asked.");
}

std::optional<TaskCard> TaskDecision::chooseCard(const Job &job, const Inputs &inputs)
{
    const RunnerJobExtras *extras = inputs.extras;
    TaskCard card;
    // Set before the branches, so every kind of card can be put off.
    card.spec.later = true;
    if (permissionPending(job, extras)) {
        const RunnerPermission &permission = *extras->permission;
        const bool asks = permission.question.has_value();
        card.kind = TaskCard::Kind::permission;
        card.identity = permission.id;
        card.permission = permission.id;
        card.spec.kind = asks ? ChatRuns::promptTitle(QStringLiteral("agentQuestion"), false)
                              : taskDecisionTr("Permission");
        card.spec.title = permission.title;
        card.spec.detail = permission.detail;
        card.spec.options = cardOptions(permission);
        card.keyboard = inputs.box;
        if (inputs.box)
            card.spec.hint = asks ? taskDecisionTr("Your words are its answer.")
                                  : taskDecisionTr("Your words go with a Deny, for the agent.");
        return card;
    }
    if (const std::optional<Plan::Question> question = askedQuestion(job, extras)) {
        const bool hasPlan = question->plan.has_value();
        card.kind = TaskCard::Kind::question;
        card.identity = question->text;
        card.spec.kind = ChatRuns::promptTitle(QStringLiteral("question"), hasPlan);
        card.spec.title = question->text;
        card.spec.plan = question->plan;
        card.spec.options = cardOptions(*question);
        card.keyboard = inputs.box;
        if (inputs.box)
            card.spec.hint = taskDecisionTr("Or answer in your own words below");
        return card;
    }
    // From here on the job waits for neither a permission nor an answer; without a next step after
    // an interruption there is no card at all.
    const std::optional<QString> next = interruptedNextStep(job);
    if (!next)
        return std::nullopt;
    const QString stamp = finishStamp(job);
    const bool runsElsewhere = extras && extras->runsOn;
    if (runsElsewhere) {
        const QString line = statusLine(job);
        // Splits the status line at its first full stop and space. "It stopped. Try later." is cut
        // at 10, giving the title "It stopped" and the text "Try later."; a line without such a
        // break becomes the title whole.
        const qsizetype cut = line.indexOf(QLatin1StringView(". "));
        card.kind = TaskCard::Kind::cameBack;
        card.identity = job.id + u'-' + stamp;
        card.spec.kind = taskDecisionTr("Came back");
        card.spec.title = cut < 0 ? line : line.left(cut);
        if (cut >= 0)
            card.spec.happened = line.mid(cut + 2);
        card.spec.options = optionsFromChoices(
            {runHereOption(), taskDecisionTr("Wait for %1’s Mac").arg(capitalised(extras->runsOn->owner))}, 0);
        return card;
    }
    // Needs both a reset time and a share. The list is taken as given, because filtering is the
    // work of usableShares(), and only its first share is offered.
    if (job.resumesAt && !inputs.shares.isEmpty()) {
        const RunnerShares::Share &share = inputs.shares.constFirst();
        card.kind = TaskCard::Kind::share;
        // The infix keeps this identity apart from that of the interrupted card for the same
        // finish, so a share turning up later makes a new card.
        card.identity = job.id + QLatin1StringView("-share-") + stamp;
        card.share = share;
        card.spec.kind = taskDecisionTr("Out of usage");
        card.spec.title = fullUntilText(job, *job.resumesAt, inputs.locale, inputs.zone);
        card.spec.happened = shareText(share);
        card.spec.options = optionsFromChoices({shareLabel(share), waitForResetOption()}, 0);
        return card;
    }
    card.kind = TaskCard::Kind::interrupted;
    card.identity = job.id + u'-' + stamp;
    card.spec.kind = interruptedTitle(job);
    card.spec.title = statusLine(job);
    card.spec.happened = retryText(job, inputs.locale);
    // Dereferenced untested: this relies on retryLabel() having a value whenever
    // interruptedNextStep() has one.
    card.spec.options = optionsFromChoices({*retryLabel(job)}, 0);
    return card;
}

// Repeats the three tests that chooseCard() starts its branches with, without building a card. A
// new kind of card there needs its test here too.
bool TaskDecision::isPending(const Job &job, const RunnerJobExtras *extras)
{
    return permissionPending(job, extras) || askedQuestion(job, extras).has_value()
        || interruptedNextStep(job).has_value();
}

TaskDecision::Answer TaskDecision::answer(const TaskCard &card, const CardOption &option)
{
    using Kind = Answer::Kind;
    switch (card.kind) {
    case TaskCard::Kind::permission:
        if (option.answer == QLatin1StringView("allow"))
            return {Kind::permission, RunnerPermission::Decision::allow, {}};
        if (option.answer == QLatin1StringView("always"))
            return {Kind::permission, RunnerPermission::Decision::always, {}};
        if (option.answer == QLatin1StringView("deny"))
            return {Kind::permission, RunnerPermission::Decision::deny, {}};
        // An unrecognised answer gives a default Answer and never falls back to allowing or
        // denying.
        return {};
    case TaskCard::Kind::question:
        return {Kind::message, {}, option.answer};
    // Both options end in the retry message; the first also brings the job back to this runner
    // beforehand.
    case TaskCard::Kind::cameBack:
        if (option.answer == runHereOption())
            return {Kind::runHereThenRetry, {}, retryMessage()};
        return {Kind::message, {}, retryMessage()};
    case TaskCard::Kind::share:
        if (card.share && option.answer == shareLabel(*card.share))
            return {Kind::useShareThenRetry, {}, retryMessage()};
        // Waiting for the reset sends the agent nothing; the card is only put off.
        return {Kind::later, {}, {}};
    case TaskCard::Kind::interrupted:
        return {Kind::message, {}, retryMessage()};
    }
    return {};
}

QString TaskDecision::shareLabel(const RunnerShares::Share &share)
{
    return taskDecisionTr("Use %1’s share").arg(capitalised(share.owner));
}

QString TaskDecision::fullUntilText(const Job &job, const QDateTime &until, const QLocale &locale,
                                    const QTimeZone &zone)
{
    // Stays in place for any agent id other than the two tested below.
    QString agent = QStringLiteral("Claude");
    if (job.agent == QLatin1StringView("codex"))
        agent = QStringLiteral("Codex");
    else if (job.agent == QLatin1StringView("cursor"))
        agent = QStringLiteral("Cursor");
    return taskDecisionTr("Your %1 is full until %2").arg(agent, Usage::dateText(until, locale, zone));
}

// The percentage left is held between 0 and the share itself, with an unknown one read as 0. The
// upper bound is raised to at least 0 because std::clamp is undefined when its bounds are
// reversed.
QString TaskDecision::shareText(const RunnerShares::Share &share)
{
    // A share whose arithmetic overflows is never offered; the sentence still reads sanely.
    const qint64 left = std::clamp<qint64>(shareLeft(share).value_or(0), 0, std::max<qint64>(share.share, 0));
    const QString owner = capitalised(share.owner);
    // All four values go into a single arg() call, so a "%1" inside an owner's or account's name
    // is not taken for a placeholder.
    return taskDecisionTr("%1 shares %2% of %3’s month with you, and %4% is left. It would run on %1’s Mac, on that "
                          "account, and you get the pull request.")
        .arg(owner, QString::number(share.share), share.account, QString::number(left));
}

// The part of the lent percentage still unused. With a limit of 20000 cents, 5000 used and a share
// of 20, the room is 15000, the product 300000 and the result 15. Multiplying comes first because
// 15000 / 20000 in whole numbers would already be 0. An overspent limit gives a negative result.
std::optional<qint64> TaskDecision::shareLeft(const RunnerShares::Share &share)
{
    if (share.limitCents == 0)
        return std::nullopt;
    qint64 room = 0;
    qint64 product = 0;
    // The builtins return true on overflow, and the result then counts as unknown instead of being
    // a wrapped number.
    if (__builtin_sub_overflow(share.limitCents, share.usedCents, &room)
        || __builtin_mul_overflow(share.share, room, &product))
        return std::nullopt;
    // The one quotient that leaves the range: the lowest value divided by −1.
    if (product == std::numeric_limits<qint64>::min() && share.limitCents == -1)
        return std::nullopt;
    return product / share.limitCents;
}

QList<RunnerShares::Share> TaskDecision::usableShares(const QList<RunnerShares::Share> &shares, const Job &job)
{
    QList<RunnerShares::Share> usable;
    for (const RunnerShares::Share &share : shares) {
        const std::optional<qint64> left = shareLeft(share);
        // Left out are shares of unknown size, overspent ones and those under one whole percent:
        // 10 cents of room in 10000 at a share of 20 gives 200 / 10000, which is 0. The order of
        // the rest is kept.
        if (share.agent == job.agent && left && *left > 0)
            usable.append(share);
    }
    return usable;
}

} // namespace talvo
