/*
 * Drives a ConversationPageController through its public actions and checks which requests it
 * makes and in what order. A test builds the page from `Fixture::make()`, whose lambdas answer
 * from the fixture's fields and write requests to `calls`; it then steers the page by changing
 * fields and compares that list. The lambdas hold the fixture's address, so the fixture is
 * declared before the page and outlives it. Replies run as coroutines: `awaitTask` waits until one
 * has ended, while `holdAnswer` keeps one suspended so that a test can act in the middle of a
 * send.
 */
#include "core/app/conversationpagecontroller.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using test::awaitTask;
using test::waitUntil;

// The calls the page makes, written down; a held answer waits until released.
struct Fixture
{
    // Handed out by value whenever the page asks, so a change made after the page was built is
    // seen at its next question.
    DeskTalk talk;
    bool stepRunning = false;
    bool listening = false;
    QStringList calls;
    QHash<QString, QString> pending; // job -> the request it waits on
    QSet<QString> held; // jobs the feed holds
    QSet<QString> failing; // jobs whose fetch fails
    std::optional<QString> answerFails; // the next answer fails with this sentence
    bool holdAnswer = false;
    // Shared, because a waiting `answered` holds its own copy of the pointer and can go on reading
    // the flag whatever happens to the fixture's member.
    std::shared_ptr<bool> released = std::make_shared<bool>(false);

    // Writes the call down first, then waits, then fails, so a held or failing answer still counts
    // as a call made. The text is taken by value because the coroutine frame has to own it across
    // the sleeps.
    QCoro::Task<> answered(QString call)
    {
        calls.append(call);
        if (holdAnswer) {
            const auto released = this->released;
            while (!*released)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
        if (answerFails) {
            // Taking the sentence also empties the field, so exactly one answer fails and the
            // attempt after it goes through.
            const QString sentence = *std::exchange(answerFails, std::nullopt);
            throw RunnerError(sentence, 500);
        }
    }

    ConversationPageController::Calls make()
    {
        ConversationPageController::Calls c;
        c.talk = [this] { return talk; };
        c.stepRunning = [this] { return stepRunning; };
        c.listening = [this] { return listening; };
        // Keeps the first 20 characters only: a test can compare how a long text starts, not how
        // long it was.
        c.send = [this](const QString &text) { calls.append(u"send "_s + text.left(20)); };
        c.answer = [this](const QString &option, const QString &said, const QString &question) {
            calls.append(u"answer "_s + option + u" to "_s + question + u" after "_s + said);
        };
        c.cancelTalk = [this] { calls.append(u"cancel"_s); };
        c.resend = [this](const QString &turn, const QString &text) {
            calls.append(u"resend "_s + turn + u' ' + text);
        };
        c.clearEchoProblem = [this](const QString &turn) { calls.append(u"clear "_s + turn); };
        c.removeEcho = [this](const QString &turn) { calls.append(u"remove "_s + turn); };
        c.back = [this] { calls.append(u"back"_s); };
        // The lone `co_return` is what makes this lambda a coroutine. It ends without suspending,
        // so nothing has to be released for it.
        c.stopTurn = [this]() -> QCoro::Task<> {
            calls.append(u"stop turn"_s);
            co_return;
        };
        c.stopJob = [this](QString job) -> QCoro::Task<> {
            calls.append(u"stop "_s + job);
            co_return;
        };
        c.holdsJob = [this](const QString &job) { return held.contains(job); };
        // The load is noted before it can fail, so a failing job still shows as asked for.
        c.loadJob = [this](QString job) -> QCoro::Task<> {
            calls.append(u"load "_s + job);
            if (failing.contains(job))
                throw RunnerError(u"The runner answered 500."_s, 500);
            co_return;
        };
        c.answerInbox = [this](QString item, QString answer) {
            return answered(u"inbox "_s + item + u": "_s + answer);
        };
        // An empty result means that the job waits on nothing. The page compares the id with that
        // of the request it was given in `replyTo`, and sends a denial only when the two agree.
        c.pendingPermission = [this](const QString &job) -> std::optional<QString> {
            if (!pending.contains(job))
                return std::nullopt;
            return pending.value(job);
        };
        c.answerPermission = [this](QString job, RunnerPermission::Decision decision, QString message) {
            return answered(u"permission "_s + job + u' ' + rawValue(decision) + u": "_s + message);
        };
        // Offers one follow-up for whatever job it is asked about and ignores the set it is given,
        // so an empty result can only be the page's own decision.
        c.followUps = [](const QString &job, const QSet<QString> &) {
            Job next;
            next.id = job + u"-next"_s;
            return QList<Job>{next};
        };
        c.turnEnded = [](const QString &turn) { return turn == u"ended"_s; };
        return c;
    }
};

// The id shows up in `calls` as `inbox i1` and in the composer's target as the key `runner/i1`;
// the job is what a denial names instead.
InboxItem item(InboxItem::Kind kind)
{
    InboxItem made;
    made.id = u"i1"_s;
    made.kind = kind;
    made.job = u"j1"_s;
    made.title = u"Push to main?"_s;
    return made;
}

// Its title differs from the one `item` gives, so a test can tell which of the two the composer's
// target was made from.
RunnerPermission request(const QString &id)
{
    RunnerPermission made;
    made.id = id;
    made.title = u"Run git push"_s;
    return made;
}

// A talk in which Talvo waits for an answer: typed text then goes to `answer` rather than `send`,
// unless a reply target is set.
DeskTalk asking()
{
    Plan::Question question;
    question.text = u"Which branch?"_s;
    return {DeskTalk::QuestionCase{u"I can push."_s, question}};
}

// 2,000 characters, one of them a family emoji joined by ZWJs (one user-perceived character).
QString limitText(qsizetype extra)
{
    // The family is three emoji and two joiners, eight UTF-16 units in a QString. With `extra` 0
    // the text is 1 + 1999 = 2,000 perceived characters but 8 + 1999 = 2,007 units, so a limit
    // measured with `size()` would refuse text that must pass.
    return u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s + QString(1999 + extra, u'a');
}

// Crosses the three places a text can go with blank text, text at the limit and text one over it.
// The outcome is checked three ways: the call made, the problem shown and whether the box was
// emptied.
TEST(ConversationActions, SendGoesToTheTargetTheQuestionOrANewMessage)
{
    enum class Where { target, question, none };
    const struct
    {
        Where where;
        QString text;
        const char *call; // what reaches the runner; empty: nothing
        std::optional<QString> problem;
    } cases[] = {
        {Where::target, u" \n "_s, "", std::nullopt},
        {Where::question, u" \n "_s, "", std::nullopt},
        {Where::none, u" \n "_s, "", std::nullopt},
        {Where::target, limitText(0), "inbox i1: ", std::nullopt},
        {Where::question, limitText(0), "answer ", std::nullopt},
        {Where::none, limitText(0), "send ", std::nullopt},
        {Where::target, limitText(1), "", tooLongSentence()},
        {Where::question, limitText(1), "", tooLongSentence()},
        {Where::none, limitText(1), "send ", std::nullopt}, // a new message has no limit of its own
    };
    for (const auto &c : cases) {
        Fixture f;
        ConversationPageController page(f.make());
        // Set after the page was built, so the case passes only if the page asks for the talk
        // later and does not rely on what it was at construction.
        if (c.where == Where::question)
            f.talk = asking();
        if (c.where == Where::target)
            page.replyTo(item(InboxItem::Kind::question));
        page.composer().setText(c.text);
        awaitTask(page.send());
        const QString call = QString::fromLatin1(c.call);
        if (call.isEmpty())
            EXPECT_TRUE(f.calls.isEmpty()) << f.calls.join(u'|').toStdString();
        else
            EXPECT_TRUE(f.calls.size() == 1 && f.calls.at(0).startsWith(call)) << f.calls.join(u'|').toStdString();
        EXPECT_EQ(page.composer().problem(), c.problem);
        // Refused or blank text stays; sent text leaves the box.
        EXPECT_EQ(page.composer().text().isEmpty(), !call.isEmpty());
    }
}

// Both claims on the text are present at once: Talvo waits on a question and an inbox item is the
// target. The text must reach the inbox alone, and with the target gone the placeholder falls back
// to the one the caller passes in.
TEST(ConversationActions, AReplyTargetWinsOverTalvosQuestion)
{
    Fixture f;
    f.talk = asking();
    ConversationPageController page(f.make());
    page.replyTo(item(InboxItem::Kind::question));
    EXPECT_EQ(page.composerFocus(), 1) << "the composer takes the keyboard";
    EXPECT_EQ(page.composer().placeholder(u"Reply to Talvo"_s), u"Your answer…"_s);
    page.composer().setText(u"staging"_s);
    awaitTask(page.send());
    EXPECT_EQ(f.calls, QStringList{u"inbox i1: staging"_s});
    EXPECT_FALSE(page.composer().target());
    EXPECT_EQ(page.composer().placeholder(u"Reply to Talvo"_s), u"Reply to Talvo"_s);
}

// The text and the target have to survive the failure, because trying again is a plain second
// `send()` with nothing set up anew.
TEST(ConversationActions, AFailedReplyKeepsTextAndTargetAndTryAgainSendsTheSame)
{
    Fixture f;
    f.answerFails = u"Nope"_s;
    ConversationPageController page(f.make());
    page.replyTo(item(InboxItem::Kind::agentQuestion));
    page.composer().setText(u"Use the replica"_s);
    awaitTask(page.send());
    EXPECT_EQ(page.composer().problem(), u"Nope"_s);
    EXPECT_EQ(page.composer().text(), u"Use the replica"_s);
    ASSERT_TRUE(page.composer().target());
    // A failure must end the sending state too, or the next `send()` would be ignored as a second
    // one under way.
    EXPECT_FALSE(page.composer().sending());

    awaitTask(page.send()); // "Try again"
    EXPECT_EQ(f.calls, (QStringList{u"inbox i1: Use the replica"_s, u"inbox i1: Use the replica"_s}));
    EXPECT_EQ(page.composer().problem(), std::nullopt);
    EXPECT_FALSE(page.composer().target());
}

TEST(ConversationActions, WhileAReplyIsOnItsWayATellIsIgnoredAndNewTextStays)
{
    Fixture f;
    f.holdAnswer = true;
    ConversationPageController page(f.make());
    page.replyTo(item(InboxItem::Kind::question));
    page.composer().setText(u"first"_s);
    // Kept rather than awaited: the task stops at the first sleep in `answered`, so everything up
    // to the release happens during the send.
    QCoro::Task<> sending = page.send();
    ASSERT_TRUE(page.composer().sending());

    InboxItem other = item(InboxItem::Kind::question);
    other.id = u"i2"_s;
    page.replyTo(other);
    EXPECT_EQ(page.composer().target()->key, u"runner/i1"_s) << "a tell during a send is ignored";
    awaitTask(page.send());
    EXPECT_EQ(f.calls.size(), 1) << "a second send while one is on its way does nothing";
    // The box no longer holds what was sent, so emptying it on success would lose the added words.
    page.composer().setText(u"first, and more"_s);

    *f.released = true;
    awaitTask(std::move(sending));
    EXPECT_EQ(page.composer().text(), u"first, and more"_s) << "text typed meanwhile stays";
    EXPECT_FALSE(page.composer().target());
}

TEST(ConversationActions, WordsToAPermissionDenyTheRequestTheCardShowed)
{
    Fixture f;
    // The waiting request has the same id as the ones handed to `replyTo` below; without that
    // match nothing would be sent.
    f.pending.insert(u"j1"_s, u"p1"_s);
    ConversationPageController page(f.make());

    // An inbox item for a permission: "allow" is words, not an allowance.
    page.replyTo(item(InboxItem::Kind::permission), u"p1"_s);
    page.composer().setText(u"allow"_s);
    awaitTask(page.send());
    // A record of the thread.
    page.replyTo(u"j1"_s, request(u"p1"_s));
    EXPECT_EQ(page.composer().target()->title, u"Run git push"_s);
    page.composer().setText(u"Push to a branch instead"_s);
    awaitTask(page.send());
    EXPECT_EQ(f.calls,
              (QStringList{u"permission j1 deny: allow"_s, u"permission j1 deny: Push to a branch instead"_s}));

    // Answered elsewhere, or replaced by another request: nothing is sent.
    for (const std::optional<QString> &waiting : {std::optional<QString>(), std::optional<QString>(u"p2"_s)}) {
        // Removed in both rounds: the first leaves the job with no request, the second puts `p2`
        // where the card still shows `p1`.
        f.pending.remove(u"j1"_s);
        if (waiting)
            f.pending.insert(u"j1"_s, *waiting);
        page.replyTo(u"j1"_s, request(u"p1"_s));
        page.composer().setText(u"No"_s);
        awaitTask(page.send());
        EXPECT_EQ(page.composer().problem(), u"This request has already been answered."_s);
        EXPECT_EQ(f.calls.size(), 2);
        // The refusal leaves the target and the problem in place; cancelling the reply has to
        // clear both, so the next round starts without them.
        page.cancelReply();
        EXPECT_FALSE(page.composer().target());
        EXPECT_EQ(page.composer().problem(), std::nullopt);
    }
}

TEST(ConversationActions, StopAndEscape)
{
    Fixture f;
    ConversationPageController page(f.make());
    EXPECT_FALSE(page.stopIfBusy()) << "nothing runs";
    EXPECT_TRUE(f.calls.isEmpty());

    f.talk = {DeskTalk::ThinkingCase{u"pushing"_s}};
    f.stepRunning = true;
    EXPECT_TRUE(page.stopIfBusy());
    // Stopping the turn is a task, so the test waits until both lines are there before it compares
    // their order.
    ASSERT_TRUE(waitUntil([&] { return f.calls.size() == 2; }));
    EXPECT_EQ(f.calls, (QStringList{u"cancel"_s, u"stop turn"_s}));

    // Escape while thinking cancels; while a talk is heard it is the talk key's, and leaves
    // nothing; from a waiting card it never leaves; once the talk is gone, the next Escape
    // leaves.
    f.calls.clear();
    page.escape();
    // `stepRunning` is still true from above, so the `back` at the end also shows that a running
    // step does not keep Escape from leaving.
    f.talk = {};
    f.listening = true;
    page.escape();
    f.listening = false;
    page.escape(false);
    page.escape();
    EXPECT_EQ(f.calls, (QStringList{u"cancel"_s, u"back"_s}));
}

// Words are trimmed before they are resent under the same turn id, a cancel phrase cancels instead
// of being sent again, and blank text resends nothing.
TEST(ConversationActions, RetryAndTakeBack)
{
    Fixture f;
    ConversationPageController page(f.make());
    Turn failed;
    failed.id = u"t1"_s;
    failed.text = u"  push it \n"_s;
    page.retry(failed);
    failed.text = u"stop"_s; // a cancel phrase
    page.retry(failed);
    failed.text = u"  "_s;
    page.retry(failed);
    EXPECT_EQ(f.calls, (QStringList{u"resend t1 push it"_s, u"clear t1"_s, u"cancel"_s, u"clear t1"_s}));

    // Taking back keeps what is typed now, after the failed words.
    f.calls.clear();
    page.composer().setText(u"and the tags"_s);
    failed.text = u"push it\n"_s;
    page.edit(failed);
    EXPECT_EQ(f.calls, QStringList{u"remove t1"_s});
    // The failed words end in one newline and two more part them from what was typed, hence three
    // in a row.
    EXPECT_EQ(page.composer().text(), u"push it\n\n\nand the tags"_s);
    page.composer().setText(QString());
    page.edit(failed);
    EXPECT_EQ(page.composer().text(), u"push it\n"_s) << "untrimmed";
}

TEST(ConversationActions, MissingJobsAreFetchedInOrderAndAFailureGoesOn)
{
    Fixture f;
    f.held.insert(u"a"_s);
    f.failing.insert(u"b"_s);
    ConversationPageController page(f.make());
    // `a` is held already and is skipped, `b` is asked for and throws, and `c` must be asked for
    // all the same.
    awaitTask(page.loadMissingJobs({u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(f.calls, (QStringList{u"load b"_s, u"load c"_s}));

    // The row gone, no further job is asked for.
    f.calls.clear();
    const CancellationToken gone;
    gone.cancel();
    // The token is cancelled before the call, so it has to be looked at ahead of the first load
    // and not just between loads.
    awaitTask(page.loadMissingJobs({u"d"_s}, gone));
    EXPECT_TRUE(f.calls.isEmpty());

    EXPECT_TRUE(page.followUps(u"j1"_s, u"ended"_s, {}).isEmpty()) << "an ended turn shows no follow-ups";
    EXPECT_EQ(page.followUps(u"j1"_s, u"t1"_s, {}).size(), 1);
}

} // namespace
} // namespace talvo
