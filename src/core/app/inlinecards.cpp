/*
 * Builds the cards that ask or tell the user something, giving inbox items, permission records and
 * watch notices one common CardSpec. For an inbox item, the kind is settled first, then which
 * permission and question to show, and the title, detail, options and hint follow from those. The
 * permission on the card can differ from the one the job waits on now, and that difference decides
 * which answers are offered. Notices take a simpler path: their source names the card and their
 * link becomes the hint. The functions only read their inputs and hand back a new value.
 */
#include "core/app/inlinecards.h"

#include "core/records/characters.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/jobrules.h"

#include <QSet>
#include <QStringList>

namespace talvo {

namespace {

bool takesWords(InboxItem::Kind kind)
{
    return kind == InboxItem::Kind::question || kind == InboxItem::Kind::permission
        || kind == InboxItem::Kind::agentQuestion;
}

// The kinds drawn as a failure.
bool isFailure(const QString &kind)
{
    // Lists the kinds that are not failures, so a kind missing here, a newly added one included,
    // is drawn as a failure.
    static const QSet<QString> fine{QStringLiteral("question"),       QStringLiteral("agentQuestion"),
                                    QStringLiteral("permission"),     QStringLiteral("review"),
                                    QStringLiteral("limit"),          QStringLiteral("start"),
                                    QStringLiteral("audit"),          QStringLiteral("confirm"),
                                    QStringLiteral("review_request"), QStringLiteral("host_approval")};
    return !fine.contains(kind);
}

// Hosts compared on their encoded, lower-case form; a subdomain counts.
bool onHost(const QString &host, QStringView domain)
{
    // The dot before the domain is what limits this to real subdomains: "eu.sentry.io" counts,
    // "notsentry.io" does not.
    return host == domain || host.endsWith(u'.' + domain.toString());
}

} // namespace

QString decisionKind(const InboxItem &item, const std::optional<InboxWords> &words)
{
    // The order matters: a confirm wins over a talvi type, and both win over the item's own kind.
    // Other talvi types fall through to the item's kind.
    if (words && words->confirm)
        return QStringLiteral("confirm");
    if (words && words->talvi && (words->talvi->type == u"review_request" || words->talvi->type == u"host_approval"))
        return words->talvi->type;
    return rawValue(item.kind);
}

ShownPermission shownPermission(const InboxItem &item, const RunnerJobExtras *extras,
                                const std::optional<RunnerPermission> &snapshot)
{
    if (item.kind != InboxItem::Kind::permission)
        return {};
    const std::optional<RunnerPermission> live = extras && extras->permission ? extras->permission
                                                                              : std::optional<RunnerPermission>();
    // With no snapshot, the job's current request is shown, even on a closed item, but it counts
    // as live only while the item is open.
    if (!snapshot)
        return {live, live.has_value() && item.isOpen()};
    // The snapshot stays on the card even after the job has moved on. With snapshot "a" and
    // current request "b", the card shows "a" and is not live, so an answer cannot be taken for
    // one to "b".
    return {snapshot, item.isOpen() && live && live->id == snapshot->id};
}

CardSpec decisionCard(const InboxItem &item, const DecisionInputs &inputs)
{
    const InboxWords words = inputs.words.value_or(InboxWords());
    const QString kind = decisionKind(item, inputs.words);
    const bool confirm = kind == u"confirm";
    const ShownPermission permission = shownPermission(item, inputs.extras, inputs.permissionSnapshot);
    // The reverse of the permission rule: the question in the extras replaces the snapshot, which
    // serves only when the extras have none.
    std::optional<Plan::Question> question = inputs.questionSnapshot;
    if (inputs.extras && inputs.extras->question)
        question = *inputs.extras->question;

    CardSpec card;
    card.kind = ChatRuns::promptTitle(kind, question && question->plan);
    card.failed = isFailure(kind);
    if (inputs.job)
        card.task = taskTitle(*inputs.job);
    // Without a head, the card itself has to say where it comes from. A confirm already has the
    // item's title as its own title, so it names the task instead, or nothing when there is no
    // job.
    if (!inputs.hasHead) {
        if (!confirm)
            card.source = item.title;
        else if (inputs.job)
            card.source = taskTitle(*inputs.job);
    }
    if (words.talvi)
        card.shown = words.talvi->promptText();
    const std::optional<QString> headline = trimmedNonBlank(words.headline);
    // Holds when decisionKind found words->confirm set, which is what allows the dereference in
    // this branch. Keep the two conditions in step.
    if (confirm) {
        card.title = item.title;
        card.happened = trimmedNonBlank(item.text);
        // What is signed is shown, never only the word "Confirm".
        const RunnerConfirm &asked = *words.confirm;
        // An action "deploy" with target "web" gives the line "deploy web", and a blank target
        // leaves "deploy" alone. The payload's words go on a line of their own, and with no lines
        // the detail stays unset.
        QStringList lines;
        if (!asked.action.trimmed().isEmpty())
            lines.append(asked.target.trimmed().isEmpty() ? asked.action.trimmed()
                                                          : asked.action.trimmed() + u' ' + asked.target.trimmed());
        if (const std::optional<QString> typed = RunnerConfirm::payloadWords(asked.payload))
            lines.append(*typed);
        if (!lines.isEmpty())
            card.detail = lines.join(u'\n');
    } else {
        // A headline pushes the item's text behind the details. Without one the text is the title
        // itself, and behindDetails stays empty so the same words are not shown twice.
        card.title = headline ? *headline : item.text;
        card.happened = trimmedNonBlank(words.happened);
        if (headline)
            card.behindDetails = trimmedNonBlank(item.text);
        // Only a permission item can have one here, as shownPermission returns nothing for other
        // kinds.
        if (permission.shown)
            card.detail = permission.shown->detail;
    }
    if (question)
        card.plan = question->plan;

    CardOption::InboxCard source{item.options, kind,         question,  permission.shown,
                                 inputs.words, item.details, item.title};
    card.options = CardOption::inboxOptions(source);
    // A request other than the live one cannot be answered "always": the rule is not the
    // one the runner would save.
    if (item.kind == InboxItem::Kind::permission && permission.shown && !permission.live)
        card.options.removeIf([](const CardOption &option) { return option.answer == u"Always allow"; });
    // Cut after the removal above, so a dropped "Always allow" leaves its place to the next
    // option. The options at the end are the ones lost.
    if (card.options.size() > CardOption::maximumCount)
        card.options.resize(CardOption::maximumCount);

    card.answered = !item.isOpen();
    card.receipt = item.receiptText(permission.shown);
    // Free text is offered only while the item is open, the caller can pass it on, and the kind
    // takes words. A review or a failure gets no hint even when canTell is true.
    if (item.isOpen() && inputs.canTell && takesWords(item.kind))
        card.hint = item.kind == InboxItem::Kind::permission
            ? QStringLiteral("No, and tell the agent what to do differently")
            : QStringLiteral("Answer in your own words…");
    card.later = item.isOpen();
    // The link to the task is left out when there is a head, just like the source line.
    if (!item.job.isEmpty() && !inputs.hasHead)
        card.openJob = item.job;
    return card;
}

CardSpec permissionCard(const PermissionRecord &record, const Job *job, bool canTell)
{
    CardSpec card;
    card.kind = QStringLiteral("Permission");
    // A null job is allowed and leaves the card without a task name.
    if (job)
        card.task = taskTitle(*job);
    card.title = record.permission.title;
    card.detail = record.permission.detail;
    card.options = cardOptions(record.permission);
    // The done value alone decides this, and with it the hint and the "later" choice: an answered
    // record offers neither. No time is checked here, so an expired record must be filtered out by
    // the caller.
    card.answered = record.done.has_value();
    card.receipt = record.receiptText();
    if (!card.answered && canTell)
        card.hint = QStringLiteral("No, and tell the agent what to do differently");
    card.later = !card.answered;
    return card;
}

QString sourceName(const WatchNotice &notice)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("github"), QStringLiteral("GitHub")},
        {QStringLiteral("slack"), QStringLiteral("Slack")},
        {QStringLiteral("sentry"), QStringLiteral("Sentry")},
        {QStringLiteral("alertmanager"), QStringLiteral("Prometheus")},
        {QStringLiteral("grafana"), QStringLiteral("Grafana")},
        {QStringLiteral("pagerduty"), QStringLiteral("PagerDuty")},
        {QStringLiteral("datadog"), QStringLiteral("Datadog")},
    };
    const auto known = names.constFind(notice.source);
    if (known != names.constEnd())
        return *known;
    // Asked only after the table, so a plug-in event whose source is "github" is still called
    // "GitHub", while one from "tides" reads "From the tides plug-in".
    if (notice.kind == u"pluginEvent")
        return QStringLiteral("From the %1 plug-in").arg(notice.source);
    // A service outside the table is named by its own word, never by another service.
    return notice.source.isEmpty() ? QStringLiteral("Slack") : notice.source;
}

std::optional<QString> brandMark(const WatchNotice &notice)
{
    // Narrower than the name table: sources such as "grafana" get a name but no mark.
    if (notice.source == u"github" || notice.source == u"slack")
        return notice.source;
    return std::nullopt;
}

QString noticeLinkLabel(const QUrl &url)
{
    // The encoded host is plain ASCII, with other letters in their xn-- form, so the Latin-1 step
    // loses nothing. Lower case is needed because onHost compares case-sensitively. A link without
    // a host ends at "Open link".
    const QString host = QString::fromLatin1(url.host(QUrl::FullyEncoded).toLatin1()).toLower();
    if (onHost(host, u"sentry.io"))
        return QStringLiteral("Open in Sentry");
    if (onHost(host, u"github.com"))
        return QStringLiteral("Open on GitHub");
    if (onHost(host, u"slack.com"))
        return QStringLiteral("Open in Slack");
    return QStringLiteral("Open link");
}

QList<CardOption> noticeOptions(const WatchNotice &notice)
{
    QList<CardOption> options;
    for (const QString &word : notice.options) {
        CardOption option{word, word, std::nullopt, false, CardOption::Role::plain};
        // Only this exact word gets an explanation; other options show without a detail.
        if (word == u"Approve")
            option.detail = QStringLiteral(
                "Posts the review above on the pull request with Talvo's verdict, from your GitHub login.");
        options.append(option);
    }
    return options;
}

CardSpec noticeCard(const WatchNotice &notice)
{
    CardSpec card;
    card.kind = sourceName(notice);
    card.brand = brandMark(notice);
    card.shown = notice.review;
    card.title = notice.title;
    card.happened = notice.text;
    card.options = noticeOptions(notice);
    // Here the hint is the label of the link, not an invitation to type as on the other cards.
    if (notice.url)
        card.hint = noticeLinkLabel(*notice.url);
    card.later = true;
    // A notice with a non-empty review does not offer its task. An empty review counts as none, so
    // the task is still offered.
    if (!notice.job.isEmpty() && !(notice.review && !notice.review->isEmpty()))
        card.openJob = notice.job;
    return card;
}

} // namespace talvo
