/*
 * Builds the notifications for a job's notice, an inbox item and a turn of the talk, and finds
 * those whose item is no longer open. Each builder fills in the words, the thread that groups the
 * alert, the info that leads back to its source, and a category holding the buttons and the reply
 * field. The rule they share is that a button granting something is offered only when the body
 * shows the whole text; otherwise the text is cut and the granting button is left out. Category
 * ids change with the buttons, so one id doesn't stand for two sets.
 */
#include "core/feed/alert.h"

#include "core/records/agentnames.h"
#include "core/records/conversation/chatruns.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/turn.h"

#include <algorithm>

namespace talvo {

namespace {

// Used only for bodies that get cut. Which buttons are offered depends on fitsBanner(), not on
// this number.
constexpr qsizetype bodyLimit = 200;
const QChar ellipsis(0x2026);

using Button = Alert::Button;

Button openButton() { return {QStringLiteral("open"), QStringLiteral("Open"), false, true}; }
Button publishButton() { return {QStringLiteral("publish"), QStringLiteral("Publish"), false, true}; }
Button allowButton() { return {QStringLiteral("allow"), QStringLiteral("Allow")}; }
Button alwaysButton() { return {QStringLiteral("always"), QStringLiteral("Always allow")}; }
Button denyButton() { return {QStringLiteral("deny"), QStringLiteral("Deny"), true}; }
Button startButton() { return {QStringLiteral("start"), QStringLiteral("Start")}; }
Button confirmButton() { return {QStringLiteral("confirm"), QStringLiteral("Confirm")}; }
Button cancelButton() { return {QStringLiteral("cancel"), QStringLiteral("Cancel"), true}; }

// The prefixes must stay the same as those forNotice() writes out itself, or a job's notices would
// no longer share a thread with the other alerts of their conversation.
QString threadOf(const AlertPlace &place)
{
    switch (place.kind) {
    case AlertPlace::Kind::job:
        return QStringLiteral("job-") + place.id;
    case AlertPlace::Kind::conversation:
        return QStringLiteral("conversation-") + place.id;
    case AlertPlace::Kind::window:
        break;
    }
    return QStringLiteral("talvo");
}

QList<QString> firstThree(const QList<QString> &options) { return options.mid(0, 3); }

// Quoted words must be read in full in the window, never confirmed from a banner.
bool hasQuotedLine(const QString &words)
{
    const QList<QString> lines = words.split(u'\n', Qt::SkipEmptyParts);
    return std::any_of(lines.begin(), lines.end(), [](const QString &line) { return line.startsWith(u'>'); });
}

// Picks the widest set of buttons the text permits: allow, always allow and deny when the words
// and the rule's line fit together; allow and deny when only the words fit; otherwise deny alone,
// beside Open. It replaces the category's id and buttons but leaves the reply forNotice() has set.
void applyPermission(Alert &alert, const Permission &permission, const QString &agent)
{
    alert.info.insert(QStringLiteral("permission"), permission.id);

    QString words = permission.title;
    // The detail is added only when the title doesn't already contain it, which saves room in the
    // banner.
    if (!permission.detail.isEmpty() && !permission.title.contains(permission.detail))
        words += u'\n' + permission.detail;
    words = Alert::withoutBlankLines(words);

    // Leaving plan mode and answering a question can't be allowed from the banner, however short
    // the words are.
    const bool mayAllow = permission.tool != u"ExitPlanMode" && !permission.question && Alert::fitsBanner(words);

    std::optional<QString> alwaysLine;
    // A rule of spaces alone counts as none, and then `permission.always` isn't used either.
    const QString rule = permission.rule.value_or(QString()).trimmed();
    if (!rule.isEmpty())
        alwaysLine = permission.always ? *permission.always : QStringLiteral("Always allow ") + rule;

    // The rule's line is measured together with the words, since both are shown. If it is what
    // makes the text too long, "Always allow" goes but "Allow" stays.
    if (mayAllow && alwaysLine && Alert::fitsBanner(words + u'\n' + *alwaysLine)) {
        alert.body = words + u'\n' + *alwaysLine;
        alert.category.id = QStringLiteral("permission.rule.") + agent;
        alert.category.buttons = {allowButton(), alwaysButton(), denyButton(), openButton()};
    } else if (mayAllow) {
        alert.body = words;
        alert.category.id = QStringLiteral("permission.once.") + agent;
        alert.category.buttons = {allowButton(), denyButton(), openButton()};
    } else {
        alert.body = Alert::truncated(words, bodyLimit);
        alert.category.id = QStringLiteral("permission.deny.") + agent;
        alert.category.buttons = {denyButton(), openButton()};
    }
}

} // namespace

// The options become part of the id, so different lists get different categories: "talk" with Yes
// and No becomes "talk", Yes and No joined by the separator U+001F. The reply isn't part of the
// id, so a base must go with one reply text, as it does for the callers here.
Alert::Category Alert::Category::withOptions(const QString &base, const QList<QString> &options,
                                             const std::optional<QString> &reply)
{
    Category category;
    category.id = base;
    for (qsizetype n = 0; n < options.size(); ++n) {
        // The number is a position in the list passed in. Callers store that same list in
        // `alert.options`, so "option.1" leads back to its second entry.
        category.buttons.append({QStringLiteral("option.") + QString::number(n), options.at(n)});
        category.id += QChar(0x1F) + options.at(n);
    }
    category.buttons.append(openButton());
    category.reply = reply;
    return category;
}

// Every notice of a job carries the job's own id. The general category is set first, then replaced
// whole for a ready job or narrowed by applyPermission(); a permission notice whose job holds no
// permission keeps the general one.
Alert Alert::forNotice(Notice notice, const Job &job, const std::optional<QString> &conversation)
{
    const bool ended = job.status == Job::Status::done || job.status == Job::Status::failed
        || job.status == Job::Status::stopped;
    const QString reply = ended ? QStringLiteral("Ask for a follow-up") + ellipsis
                                : QStringLiteral("Tell ") + agentDisplayName(job.agent) + ellipsis;

    Alert alert;
    alert.id = job.id;
    alert.title = noticeTitle(notice, job);
    alert.body = noticeBody(notice, job);
    // The reply text of a running job names its agent, so the id does too; ended jobs share one
    // text and one id.
    alert.category = {ended ? QStringLiteral("job.ended") : QStringLiteral("job.") + job.agent, {openButton()}, reply};
    alert.thread = conversation ? QStringLiteral("conversation-") + *conversation : QStringLiteral("job-") + job.id;
    alert.info = {{QStringLiteral("job"), job.id}, {QStringLiteral("notice"), noticeKey(notice, job)}};

    if (notice == Notice::ready)
        alert.category = {QStringLiteral("ready"), {publishButton(), openButton()}, std::nullopt};
    else if (notice == Notice::permission && job.permission)
        applyPermission(alert, *job.permission, job.agent);
    return alert;
}

// `kind` selects the buttons, and an unknown kind gets Open alone. `carriesWords` matters only for
// "confirm", where it rules out confirming from the banner.
Alert Alert::forItem(const InboxItem &item, const QString &kind, const std::optional<QString> &conversation,
                     bool carriesWords)
{
    const AlertPlace place = AlertPlace::forItem(item, conversation);
    const QString words = withoutBlankLines(item.text);
    const bool wordsFit = fitsBanner(words);

    Alert alert;
    alert.id = item.id;
    alert.title = item.title;
    alert.body = wordsFit ? words : truncated(words, bodyLimit);
    alert.thread = threadOf(place);
    alert.info = place.info();
    alert.info.insert(QStringLiteral("inbox"), item.id);

    if (kind == u"permission") {
        alert.category = wordsFit
            ? Category{QStringLiteral("inbox.permission"), {allowButton(), denyButton(), openButton()}, {}}
            : Category{QStringLiteral("inbox.deny"), {denyButton(), openButton()}, {}};
    } else if (kind == u"start") {
        // A start has no refusing button, so when the words don't fit only Open remains.
        alert.category = wordsFit ? Category{QStringLiteral("inbox.start"), {startButton(), openButton()}, {}}
                                  : Category{QStringLiteral("inbox.open"), {openButton()}, {}};
    } else if (kind == u"confirm") {
        // The alert's title becomes the general prompt, so the item's own title moves into the
        // body above its text and the fit is measured again over both.
        alert.title = ChatRuns::promptTitle(kind, false);
        const QString head = withoutBlankLines(item.title);
        const QString text = words.isEmpty() ? head : head + u'\n' + words;
        const bool quoted = carriesWords || hasQuotedLine(words);
        const bool textFits = fitsBanner(text);
        alert.body = textFits ? text : truncated(text, bodyLimit);
        // Confirm needs a title that isn't empty, no quoted words and a text shown in full;
        // failing any of these, only Cancel and Open are offered.
        alert.category = !quoted && !head.isEmpty() && textFits
            ? Category{QStringLiteral("inbox.confirm"), {confirmButton(), cancelButton(), openButton()}, {}}
            : Category{QStringLiteral("inbox.cancel"), {cancelButton(), openButton()}, {}};
    } else if (kind == u"question" || kind == u"agentQuestion") {
        alert.options = firstThree(item.options);
        const bool agent = kind == u"agentQuestion";
        alert.category = Category::withOptions(
            agent ? QStringLiteral("inbox.agentQuestion") : QStringLiteral("inbox.question"), alert.options,
            agent ? QStringLiteral("Your answer") + ellipsis : QStringLiteral("Reply to Talvo") + ellipsis);
    } else {
        alert.category = {QStringLiteral("inbox.open"), {openButton()}, {}};
    }
    return alert;
}

// Without `asked` the alert offers Open and a reply; with it, the question's first three options
// come as buttons too, and the info carries what the answer refers to.
Alert Alert::forTurn(const QString &turnText, const std::optional<QString> &conversation, const QString &title,
                     const std::optional<Asked> &asked)
{
    const QString reply = QStringLiteral("Reply to Talvo") + ellipsis;
    const AlertPlace place = conversation ? AlertPlace::conversation(*conversation) : AlertPlace::window();

    Alert alert;
    alert.id = QStringLiteral("turn-") + conversation.value_or(QStringLiteral("talk"));
    alert.title = asked ? QStringLiteral("Talvo asks") : QStringLiteral("Talvo answered");
    alert.subtitle = title;
    alert.body = truncated(turnText, bodyLimit);
    alert.thread = threadOf(place);
    alert.info = place.info();

    if (asked) {
        const QString &question = asked->question.text;
        // The question is added only when the turn doesn't already contain it: "Done." and "Ship
        // it?" become two lines, while an empty turn shows the question alone, without a blank
        // line above it.
        if (!turnText.contains(question)) {
            QList<QString> parts;
            for (const QString &part : {turnText, question}) {
                if (!part.isEmpty())
                    parts.append(part);
            }
            alert.body = truncated(parts.join(u'\n'), bodyLimit);
        }
        alert.options = firstThree(asked->question.options);
        alert.category = Category::withOptions(QStringLiteral("talk"), alert.options, reply);
        alert.info.insert(QStringLiteral("said"), asked->said);
        alert.info.insert(QStringLiteral("question"), question);
    } else {
        alert.category = Category::withOptions(QStringLiteral("answer"), {}, reply);
    }
    return alert;
}

// Gives the id forTurn() uses for the same conversation, so a user's turn there can be matched to
// its alert; the two prefixes must change together. Turns by others, or outside a conversation,
// give none.
std::optional<QString> Alert::turnID(const Turn &turn)
{
    if (turn.who != Turn::Who::user || !turn.conversation)
        return std::nullopt;
    return QStringLiteral("turn-") + *turn.conversation;
}

// Each pair holds an alert's id and its item's id. With (a, 1) and (b, 2) delivered and only 2
// open, the result is a; the order of delivery is kept.
QList<QString> Alert::staleIDs(const QList<std::pair<QString, QString>> &delivered, const QSet<QString> &open)
{
    QList<QString> stale;
    for (const auto &[id, item] : delivered) {
        if (!open.contains(item))
            stale.append(id);
    }
    return stale;
}

} // namespace talvo
