// The conversation list against a runner on the loopback: which conversation it shows,
// adopting the conversation made for a first message, deleting the shown conversation,
// renaming, searching, and the thread it loads.

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/drafts.h"

#include "conversationpages.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using namespace test::pages;
using test::FakeAnswer;
using namespace Qt::StringLiterals;

// activeAt counts seconds from the shared t0 and may be negative for a time before it. Without a
// value lastActivity stays unset, which is how an undated conversation is made.
RunnerConversation conversation(const QString &id, const QString &title, std::optional<qint64> activeAt,
                                bool pinned = false)
{
    RunnerConversation c;
    c.id = id;
    c.title = title;
    c.pinned = pinned;
    if (activeAt)
        c.lastActivity = t0.addSecs(*activeAt);
    return c;
}

// The texts are pasted in without escaping, so an id or title given here must not hold a quote or
// a backslash. The time is written in whole seconds, which loses nothing because activeAt is in
// seconds.
QByteArray conversationJson(const QString &id, const QString &title, qint64 activeAt)
{
    return QStringLiteral(R"({"id":"%1","title":"%2","lastActivity":"%3"})")
        .arg(id, title, t0.addSecs(activeAt).toString(Qt::ISODate))
        .toUtf8();
}

// Keeps the list's order, so the comparisons check sorting too.
QStringList itemIds(const QList<RunnerConversation> &items)
{
    QStringList list;
    for (const RunnerConversation &c : items)
        list.append(c.id);
    return list;
}

class ConversationListTest : public testing::Test
{
protected:
    ConversationListTest()
    {
        // The thread loads whichever conversation the list shows at the moment it asks.
        model.setPage([this, runner = fake.runner()](std::optional<QString> before, qint64 limit) {
            // With nothing shown the loader gets an empty id. The lambda reads list through this,
            // which works because list is already constructed when the constructor's body runs.
            return loadTurns(runner, list.shown().value_or(QString()), std::move(before), limit);
        });
        list.setRunner([runner = fake.runner()] { return std::optional<Runner>(runner); });
        // The two conversations answer with different turns, t1 and t2 for a and t10 to t12 for b,
        // so a test can tell from the loaded turns whose page arrived.
        fake.on("GET", "/v1/conversation?limit=50&id=a", FakeAnswer::json(200, page(turnRange(1, 2))));
        fake.on("GET", "/v1/conversation?limit=50&id=b", FakeAnswer::json(200, page(turnRange(10, 3))));
    }

    // Counts exact matches of the whole target, so the query's parameters and their order have to
    // be written just as they are sent.
    qsizetype requestsTo(const QByteArray &method, const QByteArray &target) const
    {
        return std::count_if(fake.requests().cbegin(), fake.requests().cend(),
                             [&](const test::RecordedRequest &r) { return r.method == method && r.target == target; });
    }

    // The order of the members matters: list is built from model, so model has to come first, and
    // the runner, declared before both, is destroyed after them.
    test::FakeRunner fake;
    ConversationModel model;
    ConversationList list{model};
};

TEST_F(ConversationListTest, AnAppliedListShowsTheLatestConversationUnlessTheUserStartsAFreshOne)
{
    // An empty list is still an answer: it counts as served, which differs from no list having
    // arrived yet.
    list.apply(QList<RunnerConversation>{});
    EXPECT_TRUE(list.served());
    EXPECT_FALSE(list.shown());
    EXPECT_EQ(list.title(), QStringLiteral("New conversation"));

    // Given the latest activity of the four, so it would be the one shown if deleted conversations
    // were not left out.
    RunnerConversation deleted = conversation(QStringLiteral("d"), QStringLiteral("Gone"), 900);
    deleted.deleted = true;
    const QList<RunnerConversation> runners{conversation(QStringLiteral("a"), QStringLiteral("Older"), 10), deleted,
                                            conversation(QStringLiteral("p"), QStringLiteral("Pinned"), 5, true),
                                            conversation(QStringLiteral("b"), QStringLiteral("Newer"), 20)};
    list.apply(runners);
    // The pinned conversation leads in spite of its activity of 5; the others follow from newest
    // to oldest, 20 before 10.
    EXPECT_EQ(itemIds(list.items()), (QStringList{u"p"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(list.shown(), QStringLiteral("b")); // pins play no part in the choice
    EXPECT_EQ(list.title(), QStringLiteral("Newer"));

    // The shown conversation is gone from the next list: the latest one is shown instead.
    list.apply(QList<RunnerConversation>{runners.at(0), runners.at(2)});
    // What remains is a at 10 and the pinned p at 5, so activity decides here as well.
    EXPECT_EQ(list.shown(), QStringLiteral("a"));

    // From here on an applied list no longer picks a conversation, although b is there again and
    // is the latest.
    list.startNew();
    list.apply(runners);
    EXPECT_FALSE(list.shown());
    EXPECT_TRUE(list.starting());
}

TEST_F(ConversationListTest, TheLatestConversationBreaksTiesByIdAndCountsUndatedAsOldest)
{
    // In the tie the smallest id stands in the middle, so neither taking the first nor taking the
    // last would pass. In the undated row v lies 99999 seconds before t0 and still beats u, which
    // has no time at all.
    const struct
    {
        const char *name;
        QList<RunnerConversation> conversations;
        std::optional<QString> latest;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"tie",
         {conversation(u"y"_s, {}, 5), conversation(u"x"_s, {}, 5), conversation(u"z"_s, {}, 5)},
         QStringLiteral("x")},
        {"undated", {conversation(u"u"_s, {}, std::nullopt), conversation(u"v"_s, {}, -99999)}, QStringLiteral("v")},
        {"pinned", {conversation(u"p"_s, {}, 1, true), conversation(u"q"_s, {}, 2)}, QStringLiteral("q")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RunnerConversation> latest = ConversationList::latest(c.conversations);
        EXPECT_EQ(latest ? std::optional(latest->id) : std::nullopt, c.latest);
    }
}

// While the first message of a new conversation is on its way, a conversation the runner
// reports is taken as the one made for it only when it is new and its title matches.
TEST_F(ConversationListTest, AdoptsTheConversationMadeForTheFirstMessage)
{
    // The message's trimmed first line, "Fix the login page", is compared without regard to case,
    // and a title ending in an ellipsis may match as its beginning. "Login" fails though the word
    // occurs in the message. In the last row the title fits, but a was already listed before
    // creating began.
    const struct
    {
        const char *name;
        QString id;
        QString title;
        bool adopted;
    } cases[] = {
        {"first line in capitals", QStringLiteral("b"), QStringLiteral("FIX THE LOGIN PAGE"), true},
        {"shortened title", QStringLiteral("b"), QStringLiteral("fix the login…"), true},
        {"another title", QStringLiteral("b"), QStringLiteral("Login"), false},
        {"listed when creating began", QStringLiteral("a"), QStringLiteral("Fix the login page"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's one list, so what the row before adopted has to be cleared
        // first.
        list.reset();
        list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
        list.startNew();
        EXPECT_EQ(list.beginCreating(QStringLiteral("  Fix the login page\nand the sign-up page")),
                  ConversationList::Target()); // a new conversation
        EXPECT_TRUE(list.creating());
        RunnerConversation made = conversation(c.id, c.title, 50);
        // Arrives as an update from the runner would, before the send has been answered. The
        // conversation joins the items in either case; the match decides just whether it is shown.
        list.merge(made);

        EXPECT_EQ(list.shown(), c.adopted ? std::optional(c.id) : std::nullopt);
        EXPECT_EQ(list.starting(), !c.adopted);
        EXPECT_TRUE(list.creating()); // until the send comes back
        EXPECT_TRUE(list.items().contains(made));
        if (c.adopted) {
            // The thread loads the adopted conversation by itself.
            ASSERT_TRUE(test::waitUntil([&] { return model.loaded(); }));
            // These are the turns of b, the id in both adopting rows, and the test never asks for
            // them itself.
            EXPECT_EQ(ids(model.runnerTurns()), (QStringList{u"t10"_s, u"t11"_s, u"t12"_s}));
            EXPECT_TRUE(list.isShowing(c.id));
        } else {
            EXPECT_FALSE(list.isShowing(c.id)); // its turns wait for the conversation to be shown
        }
    }
}

TEST_F(ConversationListTest, TheAnswerToTheSendShowsItsConversationUnlessOneWasAdopted)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
    list.startNew();
    list.beginCreating(QStringLiteral("Hello"));
    // The answer names the conversation, and awaiting the task includes loading its turns, so they
    // can be checked right after without another wait.
    test::awaitTask(list.created(QStringLiteral("b")));
    EXPECT_FALSE(list.creating());
    EXPECT_EQ(list.shown(), QStringLiteral("b"));
    EXPECT_EQ(ids(model.runnerTurns()), (QStringList{u"t10"_s, u"t11"_s, u"t12"_s}));
    // b was never in an applied list; the answer to the send alone makes it known.
    EXPECT_TRUE(list.known().contains(QStringLiteral("b")));

    // Adopted first: the answer only ends creating.
    list.startNew();
    list.beginCreating(QStringLiteral("Another"));
    // The title matches "Another" apart from its case, so c is adopted before the answer to the
    // send arrives.
    list.merge(conversation(QStringLiteral("c"), QStringLiteral("another"), 60));
    ASSERT_EQ(list.shown(), QStringLiteral("c"));
    test::awaitTask(list.created(QStringLiteral("c")));
    EXPECT_FALSE(list.creating());
    ASSERT_TRUE(test::waitUntil([&] { return model.loaded(); }));
    ASSERT_TRUE(fake.passLaterRequest()); // a second load would have reached the runner by now
    EXPECT_EQ(requestsTo("GET", "/v1/conversation?limit=50&id=c"), 1); // loaded once, by the adoption
}

// A target has three forms. Target() asks for a new conversation, one built from an empty optional
// leaves the choice to the runner, and one built from an id names the conversation. Without
// startNew the first form does not occur here.
TEST_F(ConversationListTest, ChoosesTheTargetOfEachMessage)
{
    // Before the list is known, the runner chooses.
    EXPECT_EQ(list.beginCreating(QStringLiteral("x")), ConversationList::Target(std::optional<QString>()));
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
    // With a list applied, the message goes to the shown conversation, a.
    EXPECT_EQ(list.beginCreating(QStringLiteral("x")), ConversationList::Target(QStringLiteral("a")));
    // Holds for one message: the next target leaves the choice to the runner, and the one after it
    // is a again.
    list.setNextToLatest(true);
    EXPECT_EQ(list.beginCreating(QStringLiteral("x")), ConversationList::Target(std::optional<QString>()));
    EXPECT_EQ(list.beginCreating(QStringLiteral("x")), ConversationList::Target(QStringLiteral("a")));
    // None of these messages was to make a new conversation, so there is nothing to adopt and
    // creating stays off.
    EXPECT_FALSE(list.creating());
}

TEST_F(ConversationListTest, APageOfAConversationNoLongerShownIsDropped)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("A"), 1),
                                         conversation(QStringLiteral("b"), QStringLiteral("B"), 2)});
    // a's page comes back only once b is shown.
    const auto bShown = std::make_shared<bool>(false);
    // Takes the place of the fixture's answer for a, and holds it back until the flag is set. The
    // flag is shared by pointer because the answer outlives this statement and keeps its own copy
    // of the lambda.
    fake.on("GET", "/v1/conversation?limit=50&id=a",
            FakeAnswer::json(200, page(turnRange(1, 2))).delayUntil([bShown] { return *bShown; }));
    // The task is kept instead of awaited, so that b can be opened while a is still loading.
    QCoro::Task<> slow = list.open(QStringLiteral("a"));
    // Makes sure a's request has reached the runner before b is opened; otherwise there might be
    // no late page to drop.
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("GET", "/v1/conversation?limit=50&id=a") == 1; }));
    test::awaitTask(list.open(QStringLiteral("b")));
    *bShown = true;
    // Waits until the late page has been dealt with; checking earlier would pass before it had a
    // chance to do harm.
    test::awaitTask(std::move(slow));
    EXPECT_EQ(list.shown(), QStringLiteral("b"));
    EXPECT_EQ(ids(model.runnerTurns()), (QStringList{u"t10"_s, u"t11"_s, u"t12"_s}));
    // The dropped page must not leave the thread marked as loading either.
    EXPECT_FALSE(model.loading());
}

TEST_F(ConversationListTest, DeletingTheShownConversationTurnsToAFreshOneAndDropsItsDraft)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("A"), 1),
                                         conversation(QStringLiteral("b"), QStringLiteral("B"), 2)});
    // Loads the turns of b, the latest and so the shown conversation, so that there is something
    // to clear later; the assertion below confirms it.
    test::awaitTask(model.refresh(false));
    ASSERT_FALSE(model.runnerTurns().isEmpty());
    // Two drafts, so the test can tell dropping the one of b from dropping them all.
    saveDraft(QStringLiteral("half a thought"), Drafts::conversationKey(QStringLiteral("b")));
    saveDraft(QStringLiteral("kept"), Drafts::conversationKey(QStringLiteral("a")));

    // The refusal comes first: the list, the shown conversation and its place stay as they were,
    // and the runner's own words become the problem.
    fake.on("DELETE", "/v1/conversations/b", FakeAnswer::json(500, R"({"error":"Not now."})"));
    test::awaitTask(list.deleteConversation(QStringLiteral("b")));
    EXPECT_EQ(list.problem(), QStringLiteral("Not now."));
    EXPECT_EQ(list.items().size(), 2);
    EXPECT_EQ(list.shown(), QStringLiteral("b"));

    fake.on("DELETE", "/v1/conversations/b", FakeAnswer(204));
    // The same call again, now accepted. It also clears the problem left by the first attempt.
    test::awaitTask(list.deleteConversation(QStringLiteral("b")));
    EXPECT_FALSE(list.problem());
    EXPECT_EQ(itemIds(list.items()), (QStringList{u"a"_s}));
    // Although a is still listed, it is not shown in place of b. This differs from a shown
    // conversation that is missing from an applied list, where the latest one takes over.
    EXPECT_FALSE(list.shown());
    EXPECT_TRUE(list.starting());
    EXPECT_TRUE(model.runnerTurns().isEmpty());
    EXPECT_EQ(draftText(Drafts::conversationKey(QStringLiteral("b"))), QString());
    EXPECT_EQ(draftText(Drafts::conversationKey(QStringLiteral("a"))), QStringLiteral("kept"));
}

TEST_F(ConversationListTest, RenamingTrimsTheTitleAndChangesTheListOnlyWhenTheRunnerAnswers)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
    const auto answering = std::make_shared<bool>(false);
    // Holds the answer back, so the test can look at the list between the request and the reply.
    fake.on("PATCH", "/v1/conversations/a",
            FakeAnswer::json(200, conversationJson(QStringLiteral("a"), QStringLiteral("New name"), 1))
                .delayUntil([answering] { return *answering; }));
    QCoro::Task<> renaming = list.rename(QStringLiteral("a"), QStringLiteral("  New name\n"));
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("PATCH", "/v1/conversations/a") == 1; }));
    // The request is out but unanswered, so the old title still stands; a failure then has nothing
    // to undo.
    EXPECT_EQ(list.items().at(0).title, QStringLiteral("Old"));
    *answering = true;
    test::awaitTask(std::move(renaming));
    // The body holds the title and no other field, already trimmed from "  New name\n".
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests().constLast().body).object(),
              (QJsonObject{{u"title"_s, u"New name"_s}}));
    EXPECT_EQ(list.items().at(0).title, QStringLiteral("New name"));
}

TEST_F(ConversationListTest, RenamingSendsNothingForABlankOrUnchangedTitleOrAnUnlistedConversation)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
    // One row for each reason to send nothing: a title of white space, " Old " which equals the
    // present title once trimmed, and an id that is not in the list.
    const struct
    {
        QString id;
        QString title;
    } cases[] = {{u"a"_s, u" \t\n "_s}, {u"a"_s, u" Old "_s}, {u"zz"_s, u"Name"_s}};
    for (const auto &c : cases)
        test::awaitTask(list.rename(c.id, c.title));
    EXPECT_EQ(fake.requests().size(), 0);
    // Doing nothing is not a failure, so no problem is reported.
    EXPECT_FALSE(list.problem());
}

TEST_F(ConversationListTest, AFailedRenameSaysWhyAndTheNextSuccessClearsIt)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
    fake.on("PATCH", "/v1/conversations/a", FakeAnswer::json(409, R"({"error":"That name is taken."})"));
    // The runner's error text becomes the problem, and the title keeps its old value because the
    // list waits for a good answer.
    test::awaitTask(list.rename(QStringLiteral("a"), QStringLiteral("Taken")));
    EXPECT_EQ(list.problem(), QStringLiteral("That name is taken."));
    EXPECT_EQ(list.items().at(0).title, QStringLiteral("Old"));

    fake.on("PATCH", "/v1/conversations/a",
            FakeAnswer::json(200, R"({"id":"a","title":"Old","pinned":true,"lastActivity":"2026-03-10T12:00:01Z"})"));
    // A different kind of change than the one that failed: its success clears the problem too, so
    // the message does not outlast it.
    test::awaitTask(list.setPinned(QStringLiteral("a"), true));
    EXPECT_EQ(QJsonDocument::fromJson(fake.requests().constLast().body).object(), (QJsonObject{{u"pinned"_s, true}}));
    EXPECT_TRUE(list.items().at(0).pinned);
    EXPECT_FALSE(list.problem());
}

TEST_F(ConversationListTest, SearchesTheRunnerWithTheTrimmedQueryAndKeepsFailuresQuiet)
{
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("Old"), 1)});
    // A query of white space gives no result at all, rather than an empty one, and the runner is
    // not asked.
    EXPECT_FALSE(test::awaitTask(list.search(QStringLiteral(" \t "))));
    EXPECT_EQ(fake.requests().size(), 0);

    // The answer is registered under the exact target, so it is found only if the query was
    // trimmed and its space sent as %20.
    fake.on("GET", "/v1/conversations?limit=200&q=fix%20login",
            FakeAnswer::json(200, "[" + conversationJson(QStringLiteral("z"), QStringLiteral("Fix login"), 3) + "]"));
    const auto found = test::awaitTask(list.search(QStringLiteral("  fix login\t")));
    ASSERT_TRUE(found);
    EXPECT_EQ(itemIds(*found), (QStringList{u"z"_s}));

    fake.on("GET", "/v1/conversations?limit=200&q=fix%20login", FakeAnswer::json(500, R"({"error":"Down."})"));
    // Gives the same empty result as a blank query, and unlike a failed rename it leaves the
    // problem unset.
    EXPECT_FALSE(test::awaitTask(list.search(QStringLiteral("fix login"))));
    EXPECT_FALSE(list.problem());
}

TEST_F(ConversationListTest, TurnsBelongToTheShownThreadOnceTheListIsKnown)
{
    // No list has been applied yet, so there is nothing to judge by and any id counts as shown.
    EXPECT_TRUE(list.isShowing(QStringLiteral("anything")));
    list.apply(QList<RunnerConversation>{conversation(QStringLiteral("a"), QStringLiteral("A"), 1)});
    // A turn that names no conversation counts as part of the shown thread even once the list is
    // known.
    EXPECT_TRUE(list.isShowing(std::nullopt));
    EXPECT_TRUE(list.isShowing(QStringLiteral("a")));
    EXPECT_FALSE(list.isShowing(QStringLiteral("b")));
}

TEST_F(ConversationListTest, FilterKeepsTitlesHoldingTheQueryInAnyCase)
{
    // The titles differ in case from the query, and the pinned one is given last, to show that it
    // is sorted into its own group.
    const QList<RunnerConversation> all{conversation(u"a"_s, u"Fix LOGIN"_s, 1), conversation(u"b"_s, u"Other"_s, 2),
                                        conversation(u"p"_s, u"login flow"_s, 0, true)};
    const PinnedAndRecent some = ConversationList::filter(all, QStringLiteral(" login "));
    EXPECT_EQ(itemIds(some.pinned), (QStringList{u"p"_s}));
    EXPECT_EQ(itemIds(some.recent), (QStringList{u"a"_s}));
    // A blank query keeps everything, still split and sorted: b with activity 2 comes before a
    // with 1, although a is given first.
    const PinnedAndRecent every = ConversationList::filter(all, QStringLiteral("  "));
    EXPECT_EQ(itemIds(every.recent), (QStringList{u"b"_s, u"a"_s}));
}

TEST_F(ConversationListTest, ReportsAFieldOnlyWhenItChanges)
{
    const QList<RunnerConversation> runners{conversation(QStringLiteral("a"), QStringLiteral("A"), 1)};
    list.apply(runners);
    // The spies are attached after the first apply, whose changes are real, so the counts cover
    // just the repeated list and the merge of an unchanged conversation.
    QSignalSpy items(&list, &ConversationList::itemsChanged);
    QSignalSpy shown(&list, &ConversationList::shownChanged);
    QSignalSpy served(&list, &ConversationList::servedChanged);
    list.apply(runners);
    list.merge(runners.at(0));
    EXPECT_EQ(items.count() + shown.count() + served.count(), 0);

    // When the signals go out, the whole change is in place.
    std::optional<QString> shownWhenItemsChanged = QStringLiteral("unset");
    // Reads the shown conversation from inside the signal. Had the items been announced before the
    // shown id was cleared, this would see "a"; had no signal come, "unset" would remain. Either
    // fails the check.
    QObject::connect(&list, &ConversationList::itemsChanged, &list, [&] { shownWhenItemsChanged = list.shown(); });
    list.apply(QList<RunnerConversation>{});
    EXPECT_EQ(shownWhenItemsChanged, std::nullopt);
}

} // namespace
} // namespace talvo
