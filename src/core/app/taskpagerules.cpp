/*
 * Turns a job record, its optional extras and the account states into plain value structs, each
 * filled from the arguments and returned with no state kept between calls. The functions don't
 * call one another, except that the section choice uses the open-failure test, so a job's result
 * gives way to its failure card. That choice also needs the caller to say whether a decision is
 * pending, since a pending one takes the failure card's place. Optional inputs are tested before
 * they are read, and a missing one leaves its line, section or button out.
 */
#include "core/app/taskpagerules.h"

#include "core/composer/usage.h"
#include "core/records/agentnames.h"
#include "core/records/api/runnerphrases.h"
#include "core/records/coding/enumnames.h"
#include "core/records/jobrules.h"
#include "core/records/modeldefaults.h"
#include "core/records/teamtexts.h"
#include "core/records/transcript/jobfacts.h"

#include <QCoreApplication>

namespace talvo::TaskPageRules {

namespace {

// The fixed context keeps these texts under one translation heading, although they are used from
// free functions with no class of their own.
QString taskPageTr(const char *text) { return QCoreApplication::translate("TaskPageRules", text); }

const QString separator = QStringLiteral(" · ");

// The runner's own word wins when there is one, even a "no" for an account that has a label. Only
// without it does having a label count as signed in.
bool signedIn(const AccountState &state) { return state.runnerSignedIn.value_or(state.label.has_value()); }

} // namespace

bool isOpenFailure(const Job &job)
{
    return (job.status == Job::Status::failed || job.status == Job::Status::interrupted) && !job.dismissed;
}

Header header(const Job &job, const std::optional<RunnerJobExtras> &extras, const QString &place,
              const std::optional<QString> &account, bool canChangeMode)
{
    Header header;
    header.title = displayTitle(job);
    QStringList who;
    // Empty parts are dropped before joining, so a job without a place reads "Claude · Work" with
    // no separator left hanging.
    for (const QString &part : {agentDisplayName(job.agent), account.value_or(job.account), place})
        if (!part.isEmpty())
            who.append(part);
    header.whoWhere = who.join(separator);
    header.badge = statusBadge(job);
    // An interrupted job did not fail: its badge says it needs the user.
    header.failedAge = job.status == Job::Status::failed && !job.dismissed;
    // A mode is set only while it can still matter: the actions can change it, the job isn't done
    // and the extras carry one. Otherwise the field stays empty, which hides the menu.
    if (canChangeMode && job.status != Job::Status::done && extras && extras->mode)
        header.mode = enumFromRaw<RunnerMode>(*extras->mode);
    // From here the order of the blocks is the order of the lines on the page.
    if (job.status == Job::Status::queued && job.waiting)
        header.lines.append(statusLine(job));
    if (const std::optional<QString> review = reviewText(job))
        header.lines.append(*review);
    if (const std::optional<QString> moved = moveText(job))
        header.lines.append(*moved);
    if (extras && extras->routine)
        header.lines.append(taskPageTr("From routine: ") + extras->routine->name);
    if (extras && extras->teammates)
        if (const std::optional<QString> clash = clashText(extras->teammates->prs))
            header.lines.append(*clash);
    return header;
}

CardSpec failedCard(const Job &job, const std::optional<RunnerJobExtras> &extras, bool canOpenSession)
{
    CardSpec card;
    card.kind = taskPageTr("Failed");
    card.failed = true;
    // The summary's first line titles the card; the rest says what happened.
    QString summary = job.summary;
    // Leading line breaks would make the first line, and so the title, empty. "\n\nBuild
    // broke\nSee the log" gives the title "Build broke" and "See the log" as what happened.
    while (summary.startsWith(u'\n'))
        summary.remove(0, 1);
    const qsizetype newline = summary.indexOf(u'\n');
    card.title = newline < 0 ? summary : summary.left(newline);
    if (newline >= 0)
        card.happened = summary.mid(newline + 1);
    // Without a summary the runner's reason titles the card; beside a one-line summary it says
    // what happened. The status line ("Failed") would only repeat the kind.
    const QString reason = job.reason.value_or(QString()).trimmed();
    // The title is empty here only when the whole summary was, because leading breaks are gone;
    // what happened is then unset too. A reason equal to the title is not shown twice.
    if (card.title.isEmpty() && !reason.isEmpty())
        card.title = reason;
    else if (!reason.isEmpty() && !card.happened && reason != card.title)
        card.happened = reason;
    // Last resort with neither summary nor reason, so that the card still has a title to show.
    if (card.title.isEmpty())
        card.title = statusLine(job);
    // The list must be known to be non-empty before its last entry is taken. Only that last check
    // counts; failures listed by earlier ones are not shown.
    if (extras && extras->facts && extras->facts->checks && !extras->facts->checks->isEmpty()) {
        const auto &failing = extras->facts->checks->constLast().failing;
        if (failing) {
            QStringList entries;
            // A test with a message takes two lines, its name and then the message indented by two
            // spaces; one without takes just its name.
            for (const FailingTest &test : *failing)
                entries.append(test.message ? test.test + QStringLiteral("\n  ") + *test.message : test.test);
            card.detail = entries.join(u'\n');
        }
    }
    // The label is translated, while the answer string is a fixed key, so code that handles a pick
    // should compare the key and never the label.
    CardOption round;
    round.label = taskPageTr("Give it another round");
    round.answer = QStringLiteral("round");
    round.recommended = true;
    card.options.append(round);
    if (canOpenSession)
        card.options.append(CardOption{taskPageTr("Open the session"), QStringLiteral("session"), {}, false, {}});
    card.options.append(CardOption{taskPageTr("Stop here"), QStringLiteral("dismiss"), {}, false, {}});
    return card;
}

Sections sections(const Job &job, const std::optional<RunnerJobExtras> &extras, bool decisionPending, bool hasResult,
                  bool hasFollowUps)
{
    Sections shown;
    const bool failedCardShown = isOpenFailure(job) && !decisionPending;
    // An active job shows its result only once it has been published; one that is no longer active
    // shows it unless the failure card stands.
    shown.result = hasResult && !failedCardShown && (!isActive(job) || job.published);
    if (extras && extras->facts) {
        const JobFacts &facts = *extras->facts;
        // A usage record alone is not enough: it must hold tokens or a cost. A window share brings
        // the section up without either.
        shown.usage = (facts.usage && (facts.usage->tokens() || facts.usage->costUsd)) || facts.windowShare;
    }
    shown.plexum = extras && extras->plexum && !extras->plexum->isEmpty();
    shown.followUps = hasFollowUps;
    return shown;
}

std::optional<QString> commitLine(const Job &job)
{
    // An unknown count and a count below one both give no line, so "0 commits" never appears.
    if (!job.commits || *job.commits < 1)
        return std::nullopt;
    const QString count = QString::number(*job.commits);
    // Both values go in with one call, which replaces the markers in a single pass. A branch name
    // that itself contains "%1" therefore stays as it is.
    return (*job.commits == 1 ? taskPageTr("%1 commit on %2") : taskPageTr("%1 commits on %2")).arg(count, job.branch);
}

Waiting waiting(const Job &job, bool scheduled, bool needsUser, const QList<AccountState> &accounts, bool canMove,
                const QDateTime &now)
{
    Waiting shown;
    shown.startNow = scheduled;
    // Lifting a reserve is offered only for a queued job that has a start condition. In other
    // cases the account list stays empty and adds nothing to whether the waiting box shows.
    if (job.status == Job::Status::queued && job.startWhen)
        shown.accounts = Usage::reservedAccounts(job.waiting ? job.waiting->reserved : std::optional<QList<QString>>(),
                                                 accounts, now);
    shown.move = canMove;
    shown.dismiss = needsUser;
    return shown;
}

Publish publish(const Job &job, bool canPublish, const std::optional<QString> &action, bool busy)
{
    Publish shown;
    shown.error = job.publishError;
    // Being unable to publish comes first, even when an action is given, and leaves the button
    // text empty. The error is copied before this, so it goes with each of the three faces.
    if (!canPublish) {
        shown.face = Publish::Face::phone;
    } else if (action) {
        shown.face = Publish::Face::asking;
        shown.button = busy ? taskPageTr("Publishing…") : taskPageTr("Publish");
    } else {
        shown.face = Publish::Face::ready;
        shown.button = job.published ? taskPageTr("Publish the new commits") : taskPageTr("Publish");
    }
    return shown;
}

Move move(const Job &job, const QList<AccountState> &accounts, const QMap<QString, QStringList> &models,
          const MoveChoice &choice)
{
    Move panel;
    const std::pair<const char *, const char *> agents[] = {
        {"claude", "Claude Code"}, {"codex", "Codex"}, {"cursor", "Cursor"}};
    for (const auto &[id, label] : agents)
        panel.agents.append(
            {QString::fromLatin1(id), QString::fromLatin1(label), choice.agent == QLatin1StringView(id), false, true});

    // The empty id stands for no account chosen. Its label depends on the agent: staying with the
    // job's agent keeps the account, while switching agents needs a new one to be picked.
    panel.accounts.append(
        {QString(), choice.agent == job.agent ? taskPageTr("Keep its account") : taskPageTr("Least busy with room"),
         !choice.account, false, true});
    for (const AccountState &state : accounts) {
        if (state.account.agent != choice.agent || !signedIn(state))
            continue;
        // The fuller of the two windows decides the warning, and an unknown one counts as empty.
        // With 0.35 of five hours and 0.82 of seven days used, the chip warns, since 0.82 is at
        // least 0.8. It stays enabled all the same.
        const double most = std::max(state.fiveHour.value_or(0), state.sevenDay.value_or(0));
        panel.accounts.append({state.account.id,
                               state.account.name + separator + usageLine(true, state.fiveHour, state.sevenDay),
                               choice.account == state.account.id, most >= 0.8, true});
    }

    // No model chosen and the literal "default" are different choices: the first leaves the job's
    // model alone, the second asks for the one in the settings.
    panel.models.append({QString(), taskPageTr("As it is"), !choice.model, false, true});
    panel.models.append({QStringLiteral("default"), taskPageTr("Settings default"),
                         choice.model == QLatin1StringView("default"), false, true});
    // An agent without an entry in the map yields an empty list, so only the two fixed chips
    // remain.
    for (const QString &model : models.value(choice.agent))
        panel.models.append({model, modelDisplayName(model), choice.model == model, false, true});

    // The text follows the job's status alone, not the choice made in the panel.
    switch (job.status) {
    case Job::Status::running:
        panel.consequence = taskPageTr("Its agent stops, and the round starts over there with the work so far.");
        break;
    case Job::Status::queued:
        panel.consequence = taskPageTr("It starts there.");
        break;
    default:
        panel.consequence = taskPageTr("Its next round runs there: tell it something, or Try again.");
    }
    return panel;
}

} // namespace talvo::TaskPageRules
