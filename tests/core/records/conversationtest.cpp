/*
 * Checks how JSON decodes into plan results, turns, steps and conversations, and how lists of
 * conversations and jobs are then ordered, changed and matched. Many decoding cases take a valid
 * fixture value, change one place in it with edited(), and compare either the decoded record or
 * the key path of the failure. Two outcomes are kept apart throughout: some keys make the whole
 * value fail when they are missing or have the wrong type, while others just read as absent. The
 * list tests build their records in code through small helpers and compare ids in order.
 */
#include "core/records/api/conversation.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/runnerturn.h"
#include "core/records/api/turnstep.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

// A key that the fixture lacks gives an undefined value instead of an error here, so a misspelt
// key shows up only later, when the value is decoded or compared.
QJsonValue conversationData(const char *key) { return fixture("api-conversation.json").value(QLatin1StringView(key)); }

TEST(PlanResult, KindsTable)
{
    const QJsonObject job = fixture("job-required.json");
    const QString jobText = QString::fromUtf8(serializeJson(job));
    // The same job with a number as its creation date, so it fails at "created". Placed second in
    // a list, it must be reported as jobs[1].created, which shows that the index and the outer key
    // are added to the path.
    const QString badJob = QString::fromUtf8(serializeJson(edited(job, "created", QJsonValue(5))));
    // "none" stands for a value that decodes but gives an empty result, and "fails" for one that
    // throws.
    enum Expect { asking, reply, none, fails };
    // The kind is matched exactly: "reply" and "plan" both give a reply and "question" gives a
    // question, while "Reply" and "chat" give an empty result. For such an unknown kind the other
    // keys are not checked, so the number in "text" does no harm there, though the same number
    // fails under "reply". A missing or null text or job list counts as empty.
    const struct
    {
        QString text;
        Expect expect;
        QString said = {}; // the reply's text or the question's said text
        qsizetype jobs = 0;
        const char *failure = "";
    } cases[] = {
        {QStringLiteral(R"({"kind":"reply"})"), reply},
        {QStringLiteral(R"({"kind":"reply","text":null,"jobs":null})"), reply},
        {QStringLiteral(R"({"kind":"plan","text":"On it","jobs":[]})"), reply, QStringLiteral("On it")},
        {QStringLiteral(R"({"kind":"reply","text":"Started","jobs":[%1,%1]})").arg(jobText), reply,
         QStringLiteral("Started"), 2},
        {QStringLiteral(R"({"kind":"question","said":"Which one?","question":{"text":"Repo?","options":["a","b"]}})"),
         asking, QStringLiteral("Which one?")},
        {QStringLiteral(R"({"kind":"Reply","text":"x"})"), none},
        {QStringLiteral(R"({"kind":"chat","text":5,"jobs":"none"})"), none},
        {QStringLiteral(R"({"kind":"question","said":"Which one?"})"), fails, {}, 0, "question"},
        {QStringLiteral(R"({"kind":"question","question":{"text":"Repo?","options":[]}})"), fails, {}, 0, "said"},
        {QStringLiteral(R"({"kind":"question","said":"?","question":{"text":"Repo?"}})"),
         fails,
         {},
         0,
         "question.options"},
        {QStringLiteral(R"({"kind":"reply","text":5})"), fails, {}, 0, "text"},
        {QStringLiteral(R"({"kind":"reply","jobs":[%1,%2]})").arg(jobText, badJob), fails, {}, 0, "jobs[1].created"},
        {QStringLiteral(R"({"text":"no kind"})"), fails, {}, 0, "kind"},
        {QStringLiteral(R"({"kind":7})"), fails, {}, 0, "kind"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QJsonValue value = parseJson(c.text.toUtf8());
        // A planned turn must report the same path as the plain result, so it may not put a key of
        // its own in front. The loop then moves on, because decoding this value again below would
        // throw.
        if (c.expect == fails) {
            EXPECT_EQ(decodeFailure<PlanResult>(value), c.failure);
            EXPECT_EQ(decodeFailure<PlannedTurn>(value), c.failure);
            continue;
        }
        const auto result = fromJson<PlanResult>(value);
        switch (c.expect) {
        case asking:
            // A fatal assertion, because the lines after it dereference the pointer.
            ASSERT_NE(result.asking(), nullptr);
            EXPECT_EQ(result.asking()->said, c.said);
            EXPECT_EQ(result.asking()->question.options, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
            break;
        case reply:
            ASSERT_NE(result.reply(), nullptr);
            EXPECT_EQ(result.reply()->text, c.said);
            EXPECT_EQ(result.reply()->started.size(), c.jobs);
            break;
        // Reached for "none" alone, as failing cases have already left the loop.
        default:
            EXPECT_EQ(result, PlanResult{});
        }
    }
}

TEST(PlannedTurn, TheConversationIsReadLeniently)
{
    const auto into = fromJson<PlannedTurn>(json(R"({"kind":"reply","text":"Hi","conversation":"c9"})"));
    EXPECT_EQ(into.conversation, QStringLiteral("c9"));
    // A number is no conversation id, but it costs only that one field: the reply beside it must
    // still be read.
    const auto number = fromJson<PlannedTurn>(json(R"({"kind":"reply","text":"Hi","conversation":42})"));
    EXPECT_EQ(number.conversation, std::nullopt);
    EXPECT_EQ(number.result.reply()->text, QStringLiteral("Hi"));
}

// One unreadable turn makes the whole page fail instead of being skipped, and the path starts with
// the index of that turn.
TEST(RunnerTurn, APageWithOneBadTurnFailsWithTheTurnsKey)
{
    const QJsonValue page = conversationData("page");
    ASSERT_EQ(fromJson<QList<RunnerTurn>>(page).size(), 3);

    // A value of nullopt removes the key, while a default QJsonValue puts null there. A path such
    // as "1.at" means key "at" of the second turn and comes back as "[1].at". The second case has
    // a date without a zone, which is refused; the last replaces a whole turn, so the path is just
    // the index.
    const struct
    {
        const char *path;
        std::optional<QJsonValue> value;
        const char *failure;
    } cases[] = {
        {"1.at", std::nullopt, "[1].at"},
        {"1.at", QJsonValue(QStringLiteral("2026-03-02 09:00:05")), "[1].at"},
        {"2.jobs", QJsonValue(QStringLiteral("j1")), "[2].jobs"},
        {"0.who", QJsonValue(), "[0].who"},
        {"2.details", QJsonValue(3), "[2].details"},
        {"2", QJsonValue(7), "[2]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        try {
            fromJson<QList<RunnerTurn>>(edited(page, c.path, c.value));
            // Reached only if the changed page decodes, which is the failure being looked for. An
            // exception of another type is not caught here and fails the test through the
            // framework.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath().toStdString(), c.failure);
            EXPECT_FALSE(error.sentence().isEmpty());
        }
    }
}

TEST(RunnerTurn, MakesTheTurnAndItsExtras)
{
    const auto page = fromJson<QList<RunnerTurn>>(conversationData("page"));

    const Turn user = page[0].turn();
    EXPECT_EQ(user.who, Turn::Who::user);
    EXPECT_EQ(user.jobs, std::nullopt); // an empty job list is no list
    EXPECT_EQ(user.voice, std::nullopt);
    EXPECT_EQ(user.conversation, QStringLiteral("c1"));
    EXPECT_EQ(page[0].extras(), TurnExtras{}); // "ended" was text: absent, so false

    const Turn assistant = page[1].turn();
    EXPECT_EQ(assistant.id, QStringLiteral("t2"));
    EXPECT_EQ(assistant.who, Turn::Who::talvo);
    EXPECT_EQ(assistant.date, utc(2026, 3, 2, 8, 0, 5));
    // The job list is present here, unlike in the first turn, and keeps its order.
    EXPECT_EQ(assistant.jobs, (QList<QString>{QStringLiteral("j1"), QStringLiteral("j2")}));
    EXPECT_EQ(assistant.details, QStringLiteral("**Plan**"));
    EXPECT_EQ(page[1].extras(), (TurnExtras{{ArtifactRef{QStringLiteral("a1"), 2}}, true, true}));

    // Any word but "user" is the assistant; a list with one bad reference and a routine
    // mark that does not read are both absent.
    EXPECT_EQ(page[2].turn().who, Turn::Who::talvo);
    EXPECT_EQ(page[2].artifacts, std::nullopt);
    EXPECT_EQ(page[2].extras(), TurnExtras{});
}

// The state inside a step is forgiving: a wrong case, an unknown word, a number, null or no key at
// all gives done. The strict reading of a state on its own is checked after the loop, so the
// fallback must belong to the step.
TEST(TurnStep, UnknownStatesFallBackToDone)
{
    const QJsonValue step = conversationData("step");
    const struct
    {
        std::optional<QJsonValue> state;
        TurnStep::State expected;
    } cases[] = {
        {QJsonValue(QStringLiteral("running")), TurnStep::State::running},
        {QJsonValue(QStringLiteral("failed")), TurnStep::State::failed},
        {QJsonValue(QStringLiteral("done")), TurnStep::State::done},
        {QJsonValue(QStringLiteral("Running")), TurnStep::State::done},
        {QJsonValue(QStringLiteral("paused")), TurnStep::State::done},
        {QJsonValue(7), TurnStep::State::done},
        {QJsonValue(), TurnStep::State::done},
        {std::nullopt, TurnStep::State::done},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state ? compact(*c.state) : "missing");
        EXPECT_EQ(fromJson<TurnStep>(edited(step, "state", c.state)).state, c.expected);
    }
    // On its own, a state reads only from its three words (the failure has no key).
    EXPECT_EQ(decodeFailure<TurnStep::State>(json(R"("paused")")), "");
}

TEST(TurnStep, RoundTripsAndNamesItself)
{
    const QJsonValue step = conversationData("step");
    const auto read = fromJson<TurnStep>(step);
    // The id is not a key in the JSON but is put together from the turn, a # and the index: turn
    // t2 and index 3 give t2#3.
    EXPECT_EQ(read.id(), QStringLiteral("t2#3"));
    EXPECT_EQ(encodeJson(read), step);

    // The number in "tool" and the unreadable "at" are dropped while reading, so writing the step
    // back leaves both keys out. The missing state comes back as an explicit "done", so such a
    // step is not written as it was read.
    const auto bare = fromJson<TurnStep>(json(R"({"turn":"t","index":0,"text":"x","tool":5,"at":"soon"})"));
    EXPECT_EQ(encodeJson(bare), json(R"({"turn":"t","index":0,"text":"x","state":"done"})"));
    // The index has no fallback: a missing one fails, and so does the text "3", which is not
    // converted to a number.
    EXPECT_EQ(decodeFailure<TurnStep>(edited(step, "index", std::nullopt)), "index");
    EXPECT_EQ(decodeFailure<TurnStep>(edited(step, "index", QJsonValue(QStringLiteral("3")))), "index");
}

// The creation date defaults to absent, so a call with nullopt for the last activity alone gives a
// conversation with no date at all.
RunnerConversation conversation(const char *id, bool pinned, std::optional<QDateTime> last,
                                std::optional<QDateTime> created = std::nullopt)
{
    RunnerConversation c;
    c.id = QString::fromLatin1(id);
    c.pinned = pinned;
    c.lastActivity = last;
    c.created = created;
    return c;
}

QStringList ids(const QList<RunnerConversation> &list)
{
    QStringList result;
    for (const auto &c : list)
        result << c.id;
    return result;
}

TEST(Conversations, PinnedFirstThenLatestActivityStably)
{
    // The two undated and the two equally dated entries are placed apart, so that only a stable
    // sort brings each pair out in the given order.
    const QList<RunnerConversation> list = {
        conversation("undated", false, std::nullopt),
        conversation("old", false, utc(2026, 3, 1)),
        conversation("pinned-old", true, utc(2026, 2, 1)),
        conversation("created-only", false, std::nullopt, utc(2026, 3, 5)),
        conversation("new", false, utc(2026, 3, 4)),
        conversation("undated-2", false, std::nullopt),
        conversation("old-twin", false, utc(2026, 3, 1)),
        conversation("pinned-new", true, utc(2026, 3, 3)),
    };
    // Within each part the newest comes first. "created-only" has no activity and is placed by its
    // creation on March 5, ahead of "new" on March 4; entries with neither date go last.
    const auto split = pinnedAndRecent(list);
    EXPECT_EQ(ids(split.pinned), (QStringList{QStringLiteral("pinned-new"), QStringLiteral("pinned-old")}));
    EXPECT_EQ(ids(split.recent),
              (QStringList{QStringLiteral("created-only"), QStringLiteral("new"), QStringLiteral("old"),
                           QStringLiteral("old-twin"), QStringLiteral("undated"), QStringLiteral("undated-2")}));

    // "old" and "old-twin" have the same date, so neither may come before the other. The standard
    // sorting algorithms need this of a comparison, and it is what lets a stable sort keep their
    // order.
    EXPECT_FALSE(conversationOrder(list[1], list[6]));
    EXPECT_FALSE(conversationOrder(list[6], list[1]));
}

TEST(Conversations, UpsertReplacesRemovesAndSorts)
{
    QList<RunnerConversation> list = {conversation("a", false, utc(2026, 3, 2)),
                                      conversation("b", false, utc(2026, 3, 1))};
    // The new b is dated March 3 and overtakes a (March 2), so the list is sorted again after the
    // old b (March 1) is replaced.
    list = upsertConversation(conversation("b", false, utc(2026, 3, 3)), list);
    EXPECT_EQ(ids(list), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Being pinned outweighs having no date: c goes ahead of both dated conversations.
    list = upsertConversation(conversation("c", true, std::nullopt), list);
    EXPECT_EQ(ids(list), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    // The deleted mark takes b out of the list whatever its date; March 9 would otherwise make it
    // the newest of the unpinned ones. Applied to an empty list, it adds nothing.
    RunnerConversation gone = conversation("b", false, utc(2026, 3, 9));
    gone.deleted = true;
    list = upsertConversation(gone, list);
    EXPECT_EQ(ids(list), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(ids(upsertConversation(gone, {})), QStringList());
}

// The words are trimmed, cut at the first line break and compared with the title without regard to
// case. A title ending in an ellipsis needs to match only the start of that line, after any space
// before the ellipsis is dropped; if nothing is left of the title, it matches nothing. Without an
// ellipsis the line must match in full, so "Fix the upload test please" does not match "Fix the
// upload test". Deleted conversations and empty words do not match.
TEST(Conversations, WordsMatchTheTitle)
{
    const struct
    {
        const char *words;
        const char *title;
        bool deleted;
        bool matches;
    } cases[] = {
        {"Fix the upload test", "fix the UPLOAD test", false, true},
        {"  \n Fix the upload test\n\nand more  ", "Fix the upload test", false, true},
        {"Fix the upload test please", "Fix the upload test", false, false},
        {"Fix the upload test please", "Fix the upload\u2026", false, true},
        {"Fix the upload test please", "FIX THE  \t\u2026", false, true},
        {"Fixing", "Fix the upload\u2026", false, false},
        {"anything", "\u2026", false, false},
        {"anything", " \t\u2026", false, false},
        {"Fix the upload test", "Fix the upload test", true, false},
        {"", "", false, false},
        {"Fix it\r\nplease", "fix it", false, true},
        {"Fix it\u2028please", "fix it", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        RunnerConversation target = conversation("c", false, std::nullopt);
        // The ellipsis is several bytes long in UTF-8; reading the title as Latin-1 would turn it
        // into other characters, and the shortened titles would no longer be recognised.
        target.title = QString::fromUtf8(c.title);
        target.deleted = c.deleted;
        EXPECT_EQ(wordsMatchConversation(QString::fromUtf8(c.words), target), c.matches);
    }
}

TEST(Conversations, ReadsAConversationLeniently)
{
    const auto read = fromJson<RunnerConversation>(conversationData("conversation"));
    EXPECT_TRUE(read.pinned);
    EXPECT_EQ(read.lastActivity, utc(2026, 3, 2, 9, 10));
    EXPECT_EQ(read.turn, (RunnerConversation::Match{QStringLiteral("user"), QStringLiteral("upload")}));

    // Only the id is needed. A turn that has "who" but lacks its other part is dropped as a whole,
    // so the result equals a conversation that never had one.
    RunnerConversation bare;
    bare.id = QStringLiteral("c2");
    EXPECT_EQ(fromJson<RunnerConversation>(json(R"({"id":"c2"})")), bare);
    EXPECT_EQ(fromJson<RunnerConversation>(json(R"({"id":"c2","turn":{"who":"user"}})")), bare);
    EXPECT_EQ(decodeFailure<RunnerConversation>(json(R"({"title":"x"})")), "id");
}

TEST(Turns, ListedJobsFollowTheTurnsOrder)
{
    const QJsonObject required = fixture("job-required.json");
    auto job = [&](const char *id, const char *summary) {
        Job made = fromJson<Job>(required);
        made.id = QString::fromLatin1(id);
        made.summary = QString::fromLatin1(summary);
        return made;
    };
    // Two jobs share the id a, so their summaries tell which of them was picked.
    const QList<Job> jobs = {job("a", "first a"), job("b", "b"), job("a", "second a")};
    Turn turn;
    EXPECT_TRUE(listedJobs(turn, jobs).isEmpty());
    // The result follows this list, not the order of the jobs: b, then the first job with id a,
    // then b again, as repeats are kept. The unknown x is skipped, which leaves three.
    turn.jobs = QList<QString>{QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b")};
    const QList<Job> listed = listedJobs(turn, jobs);
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, QStringLiteral("b"));
    EXPECT_EQ(listed[1].summary, QStringLiteral("first a"));
    EXPECT_EQ(listed[2].id, QStringLiteral("b"));
}

} // namespace
} // namespace talvo
