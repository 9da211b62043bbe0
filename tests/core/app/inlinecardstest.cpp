/*
 * Checks how an inbox item, a permission record or a watch notice becomes the CardSpec that is
 * shown for it. The functions under test take plain records and return values, so no feed, runner
 * or event loop takes part. What an inbox item does not say itself reaches decisionCard through
 * DecisionInputs, and the tests often change one input and build the card again to see its effect.
 * The inputs refer to extras and job by pointer, so those locals must live as long as the inputs
 * are used.
 */
#include "core/app/inlinecards.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using Kind = InboxItem::Kind;

// Leaving `done` unset makes the item open. Tests that depend on particular options or a title
// replace these.
InboxItem openItem(Kind kind)
{
    InboxItem item;
    item.id = u"i1"_s;
    item.kind = kind;
    item.job = u"j1"_s;
    item.title = u"talvo/app"_s;
    item.text = u"The build broke"_s;
    item.options = {u"Retry"_s, u"Dismiss"_s};
    return item;
}

// These are the labels the user reads; the answer sent to the runner can differ from them and is
// checked separately.
QStringList labels(const QList<CardOption> &options)
{
    QStringList out;
    for (const CardOption &option : options)
        out.append(option.label);
    return out;
}

// A confirmation overrides the kind: a question and a failed item both become "Confirm it?", and
// the failed one loses its failure mark. The label of a start item comes from the teammate's ask
// type instead, so one kind gives three labels.
TEST(InlineCards, EachKindHasItsLabelFailureHintAndOpenTask)
{
    const struct
    {
        Kind kind;
        const char *talvi; // a teammate's ask type, or none
        bool confirm;
        const char *label;
        bool failed;
        // Only the question and permission kinds invite a typed reply. An empty string here stands
        // for a card without a hint.
        const char *hint; // with a tell action
    } cases[] = {
        {Kind::question, nullptr, false, "Question", false, "Answer in your own words…"},
        {Kind::agentQuestion, nullptr, false, "Question", false, "Answer in your own words…"},
        {Kind::permission, nullptr, false, "Permission", false, "No, and tell the agent what to do differently"},
        {Kind::question, nullptr, true, "Confirm it?", false, "Answer in your own words…"},
        {Kind::start, "review_request", false, "Review request", false, ""},
        {Kind::start, "host_approval", false, "Approve on GitHub?", false, ""},
        {Kind::start, "run_request", false, "Start it?", false, ""},
        {Kind::review, nullptr, false, "Out of reviews", false, ""},
        {Kind::limit, nullptr, false, "Out of usage", false, ""},
        {Kind::audit, nullptr, false, "Issue audit", false, ""},
        {Kind::merge, nullptr, false, "Not merged", true, ""},
        {Kind::failure, nullptr, false, "Talvo failure", true, ""},
        {Kind::failed, nullptr, false, "Failed", true, ""},
        {Kind::failed, nullptr, true, "Confirm it?", false, ""}, // a confirmation is never a failure
    };
    for (const auto &c : cases) {
        const InboxItem item = openItem(c.kind);
        DecisionInputs inputs;
        InboxWords words;
        if (c.talvi)
            words.talvi = TalviAsk{QString::fromLatin1(c.talvi), std::nullopt, std::nullopt};
        if (c.confirm)
            words.confirm = RunnerConfirm{u"merge"_s, u"#12"_s, std::nullopt};
        // The words are set even when they hold neither an ask nor a confirmation, so the plain
        // cases also show that empty words change nothing.
        inputs.words = words;
        inputs.canTell = true;
        const CardSpec card = decisionCard(item, inputs);
        const QString name = QString::fromUtf8(c.label);
        EXPECT_EQ(card.kind, name);
        EXPECT_EQ(card.failed, c.failed) << c.label;
        // value_or turns a missing hint into an empty string, which is what lets the table write
        // "no hint" as "".
        EXPECT_EQ(card.hint.value_or(QString()), QString::fromUtf8(c.hint)) << c.label;
        EXPECT_EQ(card.openJob, std::optional<QString>(u"j1"_s)) << c.label;
        EXPECT_TRUE(card.later);

        // Without a tell action, on the home page's heading, or answered: no hint, no task.
        inputs.canTell = false;
        inputs.hasHead = true;
        // The card is built from the same item and words, so the lost hint, task and source come
        // from the two flags alone.
        const CardSpec home = decisionCard(item, inputs);
        EXPECT_EQ(home.hint, std::nullopt);
        EXPECT_EQ(home.openJob, std::nullopt);
        EXPECT_EQ(home.source, std::nullopt);
    }
}

// The index is zero-based, so 4 picks "5". It moves to the front, followed by the first three of
// the rest in their own order, 1, 2 and 3; "4" and "6" are left out.
TEST(InlineCards, SixOptionsKeepTheRecommendedOneFirstAndThreeMore)
{
    InboxItem item = openItem(Kind::question);
    item.options = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    DecisionInputs inputs;
    inputs.words = InboxWords();
    inputs.words->recommended = 4;
    inputs.words->why = u"It is the safest."_s;
    const CardSpec card = decisionCard(item, inputs);
    EXPECT_EQ(labels(card.options), (QStringList{u"5"_s, u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_TRUE(card.options.at(0).recommended);
    // The reason for the recommendation is shown as the detail of the recommended option, not of
    // the card.
    EXPECT_EQ(card.options.at(0).detail, u"It is the safest."_s);
}

TEST(InlineCards, APermissionItemOffersAlwaysOnlyForTheLiveRequestWithARule)
{
    InboxItem item = openItem(Kind::permission);
    item.options = {u"Allow"_s, u"Always allow"_s, u"Deny"_s};
    RunnerJobExtras extras;
    extras.permission = RunnerPermission{u"p1"_s,      std::nullopt, u"Run a command"_s, u"git push"_s,
                                         std::nullopt, std::nullopt, std::nullopt};
    DecisionInputs inputs;
    // The inputs point at `extras`, so the rule added to it further down reaches the next card
    // without setting this again.
    inputs.extras = &extras;
    // The item itself offers "Always allow", but the option is dropped while the request has no
    // rule that it could apply to.
    EXPECT_EQ(labels(decisionCard(item, inputs).options), (QStringList{u"Allow once"_s, u"Deny"_s})) << "no rule";
    // The label is reworded for the user, while the answer keeps the text from the item's options.
    EXPECT_EQ(decisionCard(item, inputs).options.at(0).answer, u"Allow"_s) << "the runner's own word is sent";

    extras.permission->rule = u"Bash(git push:*)"_s;
    EXPECT_EQ(labels(decisionCard(item, inputs).options), (QStringList{u"Allow once"_s, u"Always allow"_s, u"Deny"_s}));

    // The card froze the first request; the job now waits on another one.
    inputs.permissionSnapshot = extras.permission;
    // This is a separate copy, so `extras` and the snapshot keep p1 while the job's current
    // request becomes p2.
    RunnerJobExtras moved = extras;
    moved.permission->id = u"p2"_s;
    moved.permission->detail = u"rm -rf build"_s;
    inputs.extras = &moved;
    const CardSpec card = decisionCard(item, inputs);
    EXPECT_EQ(card.detail, u"git push"_s) << "the request the user read";
    // The request shown still has its rule, yet "Always allow" is gone, because the option also
    // requires that request to be the one the job waits on now.
    EXPECT_EQ(labels(card.options), (QStringList{u"Allow once"_s, u"Deny"_s}));
    EXPECT_FALSE(shownPermission(item, &moved, inputs.permissionSnapshot).live);

    // Answered: the receipt names the request shown.
    item.done = QDateTime(QDate(2026, 3, 9), QTime(9, 5), QTimeZone::utc());
    // The lower-case answer differs from the option "Deny" and still gives a "Denied" receipt.
    item.answer = u"deny"_s;
    const CardSpec done = decisionCard(item, inputs);
    EXPECT_TRUE(done.answered);
    EXPECT_FALSE(done.later);
    EXPECT_TRUE(done.receipt->startsWith(u"Denied: git push"_s));
    // A blank answer on a closed item counts as no answer. There is nothing to put on a receipt,
    // so the card hides.
    item.answer = u" "_s;
    EXPECT_TRUE(decisionCard(item, inputs).hidden());
}

TEST(InlineCards, AConfirmationShowsWhatIsSigned)
{
    InboxItem item = openItem(Kind::question);
    item.options = {u"Confirm"_s, u"Cancel"_s};
    item.title = u"Merge the pull request"_s;
    DecisionInputs inputs;
    inputs.words = InboxWords();
    // The card's detail joins the action and its target, then adds the trimmed words on a line of
    // their own: "merge talvo/app#12", then "squash".
    inputs.words->confirm =
        RunnerConfirm{u"merge"_s, u"talvo/app#12"_s, QMap<QString, QString>{{u"words"_s, u" squash "_s}}};
    Job job;
    job.id = u"j1"_s;
    job.title = u"Fix the login"_s;
    // The job's title fills both source and task, while the card's own title stays the item's.
    // Without the job there is no source to name.
    inputs.job = &job;
    const CardSpec card = decisionCard(item, inputs);
    EXPECT_EQ(card.detail, u"merge talvo/app#12\nsquash"_s);
    EXPECT_EQ(card.source, u"Fix the login"_s);
    EXPECT_EQ(card.task, u"Fix the login"_s);
    EXPECT_EQ(card.title, u"Merge the pull request"_s);
    // The confirming option repeats the item's title, so what is being agreed to stands next to
    // the choice.
    EXPECT_EQ(card.options.at(0).detail, u"Merge the pull request"_s);
    inputs.job = nullptr;
    EXPECT_EQ(decisionCard(item, inputs).source, std::nullopt) << "a job the feed does not list";
}

TEST(InlineCards, PermissionRecordCard)
{
    PermissionRecord record;
    record.job = u"j1"_s;
    // The fifth member holds only spaces, and the card offers no "Always allow" for it.
    record.permission =
        RunnerPermission{u"p1"_s, std::nullopt, u"Run a command"_s, u"git push"_s, u"  "_s, std::nullopt, std::nullopt};
    CardSpec card = permissionCard(record, nullptr, true);
    EXPECT_EQ(labels(card.options), (QStringList{u"Allow once"_s, u"Deny"_s}));
    EXPECT_EQ(card.hint, u"No, and tell the agent what to do differently"_s);
    // The last argument decides whether the hint for a typed refusal appears, as canTell does for
    // decisions.
    EXPECT_EQ(permissionCard(record, nullptr, false).hint, std::nullopt);
    EXPECT_EQ(card.task, std::nullopt) << "a job the feed does not list";
    Job job;
    job.id = u"j1"_s;
    job.title = u"Fix the login"_s;
    EXPECT_EQ(permissionCard(record, &job, true).task, u"Fix the login"_s);
    // Only the presence of the time matters here, so the current time does no harm. A record
    // closed without an answer hides, and the answer set below brings it back as a card with no
    // hint and no way to put it off.
    record.done = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(permissionCard(record, nullptr, true).hidden()) << "closed without an answer";
    record.answer = u"Denied"_s;
    card = permissionCard(record, nullptr, true);
    EXPECT_FALSE(card.hidden());
    EXPECT_EQ(card.hint, std::nullopt);
    EXPECT_FALSE(card.later);
}

TEST(InlineCards, NoticeNamesLinksAndOptions)
{
    // Known sources get a display name, and alertmanager is shown as Prometheus. For an unknown
    // source the kind decides: acme as a pluginEvent reads "From the acme plug-in", while linear
    // as a watch keeps its raw name. A source can have a name and no brand mark, as Sentry does.
    const struct
    {
        const char *source;
        const char *kind;
        const char *name;
        const char *brand;
    } names[] = {
        {"alertmanager", "watch", "Prometheus", ""},
        {"sentry", "pluginEvent", "Sentry", ""},
        {"acme", "pluginEvent", "From the acme plug-in", ""},
        {"github", "pluginEvent", "GitHub", "github"},
        {"slack", "listen", "Slack", "slack"},
        {"linear", "watch", "linear", ""},
    };
    for (const auto &c : names) {
        WatchNotice notice;
        notice.source = QString::fromLatin1(c.source);
        notice.kind = QString::fromLatin1(c.kind);
        EXPECT_EQ(sourceName(notice), QString::fromUtf8(c.name));
        EXPECT_EQ(brandMark(notice).value_or(QString()), QString::fromLatin1(c.brand)) << c.source;
    }

    // The host is compared without regard to case, and subdomains match at a dot: x.sentry.io is
    // Sentry, notsentry.io is not. A file URL has no host and gets the general label.
    const struct
    {
        const char *url;
        const char *label;
    } links[] = {
        {"https://SENTRY.IO/issues/1", "Open in Sentry"},
        {"https://x.sentry.io/issues/1", "Open in Sentry"},
        {"https://notsentry.io/", "Open link"},
        {"https://api.github.com/x", "Open on GitHub"},
        {"https://team.slack.com/archives/C1", "Open in Slack"},
        {"file:///tmp/x", "Open link"},
    };
    for (const auto &c : links)
        EXPECT_EQ(noticeLinkLabel(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.label)) << c.url;

    WatchNotice notice;
    notice.source = u"github"_s;
    notice.job = u"j1"_s;
    notice.options = {u"Approve"_s, u"Skip"_s};
    CardSpec card = noticeCard(notice);
    // On a notice card the hint carries the label of the link button, so without a URL it is
    // absent.
    EXPECT_EQ(card.hint, std::nullopt) << "no link, no link button";
    EXPECT_EQ(card.openJob, u"j1"_s);
    // Approve explains what it will do, while Skip has no detail. Neither this nor the missing
    // recommendation depends on a review being present, since none is set yet.
    EXPECT_TRUE(card.options.at(0).detail->startsWith(u"Posts the review"_s));
    EXPECT_EQ(card.options.at(1).detail, std::nullopt);
    EXPECT_FALSE(card.options.at(0).recommended);
    // The job is still set at this point, so the review alone is what removes openJob.
    notice.review = u"Looks fine."_s;
    notice.url = QUrl(u"https://github.com/talvo/app/pull/3"_s);
    card = noticeCard(notice);
    EXPECT_EQ(card.openJob, std::nullopt) << "a notice with a review opens no task";
    EXPECT_EQ(card.hint, u"Open on GitHub"_s);
}

} // namespace
} // namespace talvo
