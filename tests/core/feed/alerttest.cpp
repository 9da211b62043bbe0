/*
 * Checks the alerts built from three sources: a job notice through forNotice, an inbox item
 * through forItem and a conversation turn through forTurn. The makers at the top fill the records
 * with fixed ids and titles, so a case names just what it varies and the expected strings can be
 * written out whole. Tables of named rows then compare category, buttons and reply, and after that
 * body, thread and info, with the row's name streamed into a failure. The tests share constants
 * and makers but no mutable state, so they can run alone and in any order.
 */
#include "core/feed/alert.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/turn.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// One hard line more than the banner takes, so a row using it is too long whatever the font or
// column width.
const QString fourLines = QStringLiteral("one\ntwo\nthree\nfour");
// Joins the option titles onto a category id, as in "inbox.question", unit, "a", unit, "b".
// Questions with different options therefore get different category ids.
const QChar unit(0x1F);
// A single character, not three dots: a text cut at 200 is 199 letters plus this one.
const QChar ellipsis(0x2026);

// The fixed values come back in expected strings: the id as "job-j1" and as the alert's own id,
// the default agent as the end of "permission.once.claude", and the title in "Needs your OK:
// Upload retry". Changing one here means changing those too.
Job makeJob(Job::Status status = Job::Status::running, const QString &agent = QStringLiteral("claude"))
{
    Job job;
    job.id = QStringLiteral("j1");
    job.agent = agent;
    job.title = QStringLiteral("Upload retry");
    job.summary = QStringLiteral("Retries uploads");
    job.status = status;
    return job;
}

// Takes the permission by value so that it can fill the gaps in its own copy. Just an empty id or
// tool is replaced; a blank rule or a missing detail stays as the row gave it, because those are
// what the rows test.
Job asking(Permission permission)
{
    Job job = makeJob();
    if (permission.id.isEmpty())
        permission.id = QStringLiteral("p1");
    // The tool has a say in the result: "ExitPlanMode" with a short title is offered Deny without
    // Allow, while a short title with this default gets both.
    if (permission.tool.isEmpty())
        permission.tool = QStringLiteral("Bash");
    job.permission = permission;
    return job;
}

// Passes no conversation, so a test that looks at the thread of a permission alert with one has to
// call forNotice itself.
Alert permissionAlert(Permission permission)
{
    return Alert::forNotice(Notice::permission, asking(std::move(permission)), std::nullopt);
}

// The id, "i1" unless a test overwrites it, is what the expected info maps hold under "inbox".
InboxItem makeItem(InboxItem::Kind kind, const QString &text, const QList<QString> &options = {})
{
    InboxItem item;
    item.id = QStringLiteral("i1");
    item.kind = kind;
    item.title = QStringLiteral("Deploy web");
    item.text = text;
    item.options = options;
    return item;
}

// The record's own kind stays question in each row, while the string handed to forItem varies. The
// expected category therefore follows from the string, not from the enum. carriesWords is passed
// straight through; a confirmation with it set loses its Confirm button.
Alert itemAlert(const QString &kind, const QString &text, const QList<QString> &options = {},
                const QString &title = QStringLiteral("Deploy web"), bool carriesWords = false)
{
    InboxItem item = makeItem(InboxItem::Kind::question, text, options);
    item.title = title;
    return Alert::forItem(item, kind, std::nullopt, carriesWords);
}

// The text is fixed because the turn test looks for "Which branch?" in the body and in the info;
// callers vary the options alone.
Plan::Question question(const QList<QString> &options)
{
    Plan::Question asked;
    asked.text = QStringLiteral("Which branch?");
    asked.options = options;
    return asked;
}

// Flattens each button to "id:title", for example "allow:Allow", so one comparison covers ids,
// titles and their order, and a failure prints a readable list.
QStringList buttonsOf(const Alert::Category &category)
{
    QStringList buttons;
    for (const Alert::Button &button : category.buttons)
        buttons << button.id + u':' + button.title;
    return buttons;
}

// Many rows come in near pairs that differ in one property, so a failing row points at the rule
// behind it. A permission of three lines can be allowed and one of four cannot; a rule of
// "Bash(npm test)" adds an Always button and a rule of two spaces does not.
TEST(AlertTest, EveryBuilderOffersTheCategoryItsCaseCallsFor)
{
    // The agent id "claude" is shown as "Claude Code". The row with the agent "zed" shows the
    // fallback: an id without a known name is used as it stands, giving "Tell zed" and the
    // ellipsis.
    const QString tell = QStringLiteral("Tell Claude Code") + ellipsis;
    const QString talvo = QStringLiteral("Reply to Talvo") + ellipsis;
    // Open closes each expected list, also after option buttons, so there is a way into the app
    // whatever else is offered.
    const QStringList open{QStringLiteral("open:Open")};
    const QStringList allowDeny{QStringLiteral("allow:Allow"), QStringLiteral("deny:Deny"),
                                QStringLiteral("open:Open")};
    // Left when the request cannot be shown whole or needs more than a yes: refusing stays
    // possible from the alert, while granting has to happen in the app. Four lines, a hidden
    // character, a permission that asks a question and leaving plan mode all end here.
    const QStringList deny{QStringLiteral("deny:Deny"), QStringLiteral("open:Open")};
    const QStringList cancel{QStringLiteral("cancel:Cancel"), QStringLiteral("open:Open")};
    // A confirmation counts its title as a line: "Deploy web" over "to production" is two lines
    // and keeps Confirm, while the same title over "a\nb\nc" is four and keeps just Cancel. A line
    // that starts with ">" also removes Confirm, but "  > ship" does not, since the mark has to be
    // the line's first character. A blank title removes it as well.
    const QStringList confirm{QStringLiteral("confirm:Confirm"), QStringLiteral("cancel:Cancel"),
                              QStringLiteral("open:Open")};

    Job ready = makeJob(Job::Status::done);
    // Interrupted rather than failed, so its category names the agent ("job.zed"); the failed job
    // in the table gets "job.ended" instead and is asked for a follow-up.
    Job stranger = makeJob(Job::Status::interrupted, QStringLiteral("zed"));

    // The two permission rows near the limit show how lines are counted. Title "one\ntwo" with
    // detail "three" fills three lines, so the always line would be a fourth: the Always button
    // goes, but Allow stays and the category is "permission.once.claude". With detail
    // "three\nfour" the words alone make four lines, so Allow goes too and the category becomes
    // "permission.deny.claude".
    const struct
    {
        const char *name;
        Alert alert;
        // Permission ids and those of interrupted jobs end in the agent, whose name also appears
        // in the reply text. Inbox ids carry no agent.
        QString category;
        // Option buttons are numbered from zero and stop at three: the options a to e give
        // option.0 to option.2 for a, b and c, and the category id lists the same three.
        QStringList buttons;
        // The prompt of a written reply; nullopt expects the category to offer none, as for inbox
        // permissions and confirmations.
        std::optional<QString> reply;
    } cases[] = {
        {"ready",
         Alert::forNotice(Notice::ready, ready, std::nullopt),
         QStringLiteral("ready"),
         {QStringLiteral("publish:Publish"), QStringLiteral("open:Open")},
         std::nullopt},
        {"an ended job", Alert::forNotice(Notice::failed, makeJob(Job::Status::failed), std::nullopt),
         QStringLiteral("job.ended"), open, QStringLiteral("Ask for a follow-up") + ellipsis},
        {"an interrupted job is not ended",
         Alert::forNotice(Notice::interrupted, makeJob(Job::Status::interrupted), {}), QStringLiteral("job.claude"),
         open, tell},
        {"an agent without a name", Alert::forNotice(Notice::interrupted, stranger, std::nullopt),
         QStringLiteral("job.zed"), open, QStringLiteral("Tell zed") + ellipsis},
        {"a permission that fits", permissionAlert({.title = QStringLiteral("Run npm test")}),
         QStringLiteral("permission.once.claude"), allowDeny, tell},
        {"a permission with a rule",
         permissionAlert({.title = QStringLiteral("Run npm test"), .rule = QStringLiteral("Bash(npm test)")}),
         QStringLiteral("permission.rule.claude"),
         {QStringLiteral("allow:Allow"), QStringLiteral("always:Always allow"), QStringLiteral("deny:Deny"),
          QStringLiteral("open:Open")},
         tell},
        {"a rule of spaces has no always line",
         permissionAlert({.title = QStringLiteral("Run npm test"),
                          .rule = QStringLiteral("  "),
                          .always = QStringLiteral("Always run tests")}),
         QStringLiteral("permission.once.claude"), allowDeny, tell},
        {"an always line that makes four lines",
         permissionAlert({.title = QStringLiteral("one\ntwo"),
                          .detail = QStringLiteral("three"),
                          .rule = QStringLiteral("Bash(*)")}),
         QStringLiteral("permission.once.claude"), allowDeny, tell},
        {"a permission of four lines",
         permissionAlert({.title = QStringLiteral("one\ntwo"), .detail = QStringLiteral("three\nfour")}),
         QStringLiteral("permission.deny.claude"), deny, tell},
        {"leaving plan mode",
         permissionAlert({.tool = QStringLiteral("ExitPlanMode"), .title = QStringLiteral("Plan")}),
         QStringLiteral("permission.deny.claude"), deny, tell},
        {"a permission that asks", permissionAlert({.title = QStringLiteral("Ok?"), .question = Permission::Asked{}}),
         QStringLiteral("permission.deny.claude"), deny, tell},
        {"a permission with a hidden character", permissionAlert({.title = QStringLiteral("Run \u202etset mpn")}),
         QStringLiteral("permission.deny.claude"), deny, tell},
        {"an inbox permission that fits", itemAlert(QStringLiteral("permission"), QStringLiteral("Push to main")),
         QStringLiteral("inbox.permission"), allowDeny, std::nullopt},
        {"an inbox permission too long", itemAlert(QStringLiteral("permission"), fourLines),
         QStringLiteral("inbox.deny"), deny, std::nullopt},
        {"a start request that fits",
         itemAlert(QStringLiteral("start"), QStringLiteral("Fix issue 12")),
         QStringLiteral("inbox.start"),
         {QStringLiteral("start:Start"), QStringLiteral("open:Open")},
         std::nullopt},
        {"a start request too long", itemAlert(QStringLiteral("start"), fourLines), QStringLiteral("inbox.open"), open,
         std::nullopt},
        {"a confirmation", itemAlert(QStringLiteral("confirm"), QStringLiteral("to production")),
         QStringLiteral("inbox.confirm"), confirm, std::nullopt},
        {"a confirmation quoting", itemAlert(QStringLiteral("confirm"), QStringLiteral("as said:\n> ship it")),
         QStringLiteral("inbox.cancel"), cancel, std::nullopt},
        {"spaces before > do not quote", itemAlert(QStringLiteral("confirm"), QStringLiteral("as said:\n  > ship")),
         QStringLiteral("inbox.confirm"), confirm, std::nullopt},
        {"a confirmation with a blank title",
         itemAlert(QStringLiteral("confirm"), QStringLiteral("to production"), {}, QStringLiteral(" \n ")),
         QStringLiteral("inbox.cancel"), cancel, std::nullopt},
        {"a confirmation carrying words",
         itemAlert(QStringLiteral("confirm"), QStringLiteral("to production"), {}, QStringLiteral("Deploy"), true),
         QStringLiteral("inbox.cancel"), cancel, std::nullopt},
        {"a confirmation too long for the banner", itemAlert(QStringLiteral("confirm"), QStringLiteral("a\nb\nc")),
         QStringLiteral("inbox.cancel"), cancel, std::nullopt},
        {"a question of five options",
         itemAlert(
             QStringLiteral("question"), QStringLiteral("Which?"),
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}),
         QStringLiteral("inbox.question") + unit + u'a' + unit + u'b' + unit + u'c',
         {QStringLiteral("option.0:a"), QStringLiteral("option.1:b"), QStringLiteral("option.2:c"),
          QStringLiteral("open:Open")},
         talvo},
        {"a question without options", itemAlert(QStringLiteral("question"), QStringLiteral("Which?")),
         QStringLiteral("inbox.question"), open, talvo},
        {"an agent's question",
         itemAlert(QStringLiteral("agentQuestion"), QStringLiteral("Which?"), {QStringLiteral("x")}),
         QStringLiteral("inbox.agentQuestion") + unit + u'x',
         {QStringLiteral("option.0:x"), QStringLiteral("open:Open")},
         QStringLiteral("Your answer") + ellipsis},
        {"another inbox kind", itemAlert(QStringLiteral("review"), QStringLiteral("Look")),
         QStringLiteral("inbox.open"), open, std::nullopt},
        {"an answer",
         Alert::forTurn(QStringLiteral("Done."), QStringLiteral("c1"), QStringLiteral("Chat"), std::nullopt),
         QStringLiteral("answer"), open, talvo},
        {"an answer that asks",
         Alert::forTurn(
             QStringLiteral("Sure."), QStringLiteral("c1"), QStringLiteral("Chat"),
             Alert::Asked{QStringLiteral("ship it"), question({QStringLiteral("main"), QStringLiteral("dev")})}),
         QStringLiteral("talk") + unit + QStringLiteral("main") + unit + QStringLiteral("dev"),
         {QStringLiteral("option.0:main"), QStringLiteral("option.1:dev"), QStringLiteral("open:Open")},
         talvo},
    };
    // Expectations rather than assertions, so one wrong row does not hide the rows after it.
    for (const auto &test : cases) {
        EXPECT_EQ(test.alert.category.id, test.category) << test.name;
        EXPECT_EQ(buttonsOf(test.alert.category), test.buttons) << test.name;
        EXPECT_EQ(test.alert.category.reply, test.reply) << test.name;
    }
}

// The body is what the user reads before pressing Allow, so these rows fix which words reach it
// and in what order: title, detail, then the always line.
TEST(AlertTest, APermissionBodyShowsWhatIsAllowed)
{
    // The rule " Bash(npm *) " is trimmed before it is set after "Always allow". In the row that
    // leaves the line out, "one\n\ntwo" loses its blank line and with "three" fills three lines,
    // so the always line would be the fourth. The 250 letters become 199 and an ellipsis, 200
    // characters in all.
    const struct
    {
        const char *name;
        // Designated initializers have to follow the order in which Permission declares its
        // members, so a new row keeps title, detail, rule, always in that order.
        Permission permission;
        QString body;
    } cases[] = {
        {"a detail already in the title is not repeated",
         {.title = QStringLiteral("Run npm test in web"), .detail = QStringLiteral("npm test")},
         QStringLiteral("Run npm test in web")},
        {"the always line follows the words",
         {.title = QStringLiteral("Run npm test"),
          .detail = QStringLiteral("in web/"),
          .rule = QStringLiteral(" Bash(npm *) ")},
         QStringLiteral("Run npm test\nin web/\nAlways allow Bash(npm *)")},
        {"the runner's always text stands as it is",
         {.title = QStringLiteral("Run npm test"),
          .rule = QStringLiteral("Bash(npm *)"),
          .always = QStringLiteral("Always run npm")},
         QStringLiteral("Run npm test\nAlways run npm")},
        {"an always line that does not fit is left out",
         {.title = QStringLiteral("one\n\ntwo"), .detail = QStringLiteral("three"), .rule = QStringLiteral("Bash(*)")},
         QStringLiteral("one\ntwo\nthree")},
        {"a permission that may not be allowed is cut", {.title = QString(250, u'a')}, QString(199, u'a') + ellipsis},
    };
    for (const auto &test : cases)
        EXPECT_EQ(permissionAlert(test.permission).body, test.body) << test.name;
}

// The id, thread and info have to be enough to find the job, the notice and the permission again
// once the alert is all that is left of them.
TEST(AlertTest, AJobAlertLeadsBackToItsJobAndNotice)
{
    // Gives its own id, so that a "p7" in the info can have come from the permission alone and not
    // from the default in asking.
    Job job = asking({.id = QStringLiteral("p7"), .title = QStringLiteral("Run it")});
    const Alert alert = Alert::forNotice(Notice::permission, job, QStringLiteral("c9"));
    EXPECT_EQ(alert.id, QStringLiteral("j1"));
    EXPECT_EQ(alert.title, QStringLiteral("Needs your OK: Upload retry"));
    EXPECT_EQ(alert.thread, QStringLiteral("conversation-c9"));
    // Compares the whole map, so an extra key fails as well as a missing one. The notice key joins
    // the kind of notice and the permission's id, which keeps two permissions of one job apart.
    const QMap<QString, QString> info{{QStringLiteral("job"), QStringLiteral("j1")},
                                      {QStringLiteral("notice"), QStringLiteral("permission:p7")},
                                      {QStringLiteral("permission"), QStringLiteral("p7")}};
    EXPECT_EQ(alert.info, info);
    // Without a conversation the thread falls back to the job's own.
    EXPECT_EQ(Alert::forNotice(Notice::done, makeJob(Job::Status::done), std::nullopt).thread,
              QStringLiteral("job-j1"));
}

// The rows run from the strongest place to the weakest: the item's job, the conversation passed
// in, the conversation read from a shell id, and at last the window, whose thread is "talvo".
TEST(AlertTest, AnInboxAlertLeadsToItsPlace)
{
    // Sets just the id and the job on the record; the conversation is a separate argument of
    // forItem, so the rows can let the three compete.
    const auto alertFor = [](const QString &id, const QString &job, const std::optional<QString> &conversation) {
        InboxItem item = makeItem(InboxItem::Kind::question, QStringLiteral("Which?"));
        item.id = id;
        item.job = job;
        return Alert::forItem(item, QStringLiteral("question"), conversation, false);
    };
    // The first row passes both j1 and c1: the job wins, and c1 appears nowhere in the info. The
    // second has c2 in its id but is given c1, and c1 wins for the thread as well as the info.
    // With nothing passed, "shell-c12-7" yields c12.
    const struct
    {
        const char *name;
        Alert alert;
        QString thread;
        QMap<QString, QString> info;
    } cases[] = {
        {"its job",
         alertFor(QStringLiteral("i1"), QStringLiteral("j1"), QStringLiteral("c1")),
         QStringLiteral("job-j1"),
         {{QStringLiteral("job"), QStringLiteral("j1")}, {QStringLiteral("inbox"), QStringLiteral("i1")}}},
        {"the words' conversation",
         alertFor(QStringLiteral("shell-c2-1"), {}, QStringLiteral("c1")),
         QStringLiteral("conversation-c1"),
         {{QStringLiteral("conversation"), QStringLiteral("c1")},
          {QStringLiteral("inbox"), QStringLiteral("shell-c2-1")}}},
        {"the conversation in a shell id",
         alertFor(QStringLiteral("shell-c12-7"), {}, std::nullopt),
         QStringLiteral("conversation-c12"),
         {{QStringLiteral("conversation"), QStringLiteral("c12")},
          {QStringLiteral("inbox"), QStringLiteral("shell-c12-7")}}},
        {"the window",
         alertFor(QStringLiteral("i1"), {}, std::nullopt),
         QStringLiteral("talvo"),
         {{QStringLiteral("inbox"), QStringLiteral("i1")}}},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(test.alert.thread, test.thread) << test.name;
        EXPECT_EQ(test.alert.info, test.info) << test.name;
    }
}

// Cutting at the last dash lets a conversation id hold dashes itself: "shell-a-b-9" gives "a-b",
// not "a".
TEST(AlertTest, TheConversationOfAShellItemIDLiesBetweenThePrefixAndTheLastDash)
{
    const struct
    {
        QString id;
        // An empty conversation and none are different results. "shell--9" has nothing between the
        // prefix and the last dash and gives an empty string, while in "shell-c12" the one dash
        // belongs to the prefix, so there is no conversation at all.
        std::optional<QString> conversation;
    } cases[] = {
        {QStringLiteral("shell-c12-7"), QStringLiteral("c12")},
        {QStringLiteral("shell-a-b-9"), QStringLiteral("a-b")},
        {QStringLiteral("shell--9"), QString()},
        {QStringLiteral("shell-c12"), std::nullopt},
        {QStringLiteral("shell-"), std::nullopt},
        {QStringLiteral("chat-c12-7"), std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(AlertPlace::conversationInItemID(test.id), test.conversation) << test.id.toStdString();
}

// The alert's title becomes the fixed question, so the item's own title moves to the first line of
// the body. That is why it counts towards the banner's three lines.
TEST(AlertTest, AConfirmationIsTitledAsOneAndShowsItsTitleOverItsWords)
{
    const Alert alert = itemAlert(QStringLiteral("confirm"), QStringLiteral("to production"));
    EXPECT_EQ(alert.title, QStringLiteral("Confirm it?"));
    EXPECT_EQ(alert.body, QStringLiteral("Deploy web\nto production"));
}

TEST(AlertTest, AConversationAnswerAddsTheQuestionItDoesNotAlreadyHold)
{
    // Four options, one more than an alert offers, to show that the alert's own list is cut to a,
    // b and c like the buttons.
    const Alert::Asked asked{
        QStringLiteral("ship it"),
        question({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")})};
    const Alert alert = Alert::forTurn(QStringLiteral("Ready."), QStringLiteral("c1"), QStringLiteral("Chat"), asked);
    EXPECT_EQ(alert.id, QStringLiteral("turn-c1"));
    EXPECT_EQ(alert.title, QStringLiteral("Talvo asks"));
    EXPECT_EQ(alert.subtitle, QStringLiteral("Chat"));
    // The question is added on a line of its own because "Ready." does not contain it.
    EXPECT_EQ(alert.body, QStringLiteral("Ready.\nWhich branch?"));
    EXPECT_EQ(alert.options, (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // What the user said and what was asked travel with the alert, so both can be read back from
    // its info.
    EXPECT_EQ(alert.info.value(QStringLiteral("said")), QStringLiteral("ship it"));
    EXPECT_EQ(alert.info.value(QStringLiteral("question")), QStringLiteral("Which branch?"));

    // Here the answer is already the question, so it is not added a second time.
    EXPECT_EQ(Alert::forTurn(QStringLiteral("Which branch?"), {}, {}, asked).body, QStringLiteral("Which branch?"));

    // A turn without a conversation takes the fixed id "turn-talk" and the window's thread, and
    // with no question either there is nothing to put in the info.
    const Alert talk = Alert::forTurn(QStringLiteral("Done."), std::nullopt, QStringLiteral("Talk"), std::nullopt);
    EXPECT_EQ(talk.id, QStringLiteral("turn-talk"));
    EXPECT_EQ(talk.thread, QStringLiteral("talvo"));
    EXPECT_TRUE(talk.info.isEmpty());
}

} // namespace
} // namespace talvo
