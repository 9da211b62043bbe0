/*
 * Decoding a GitHub snapshot and choosing between two snapshots are checked here. Decoding
 * forgives odd values inside items and counts but refuses a wrong type in the fields that shape
 * the answer, and the test edits one path of a shared fixture at a time to find that border. The
 * second test pairs each kind of answer with a current snapshot and states which one is kept.
 * Login names label its snapshots, so a failed comparison shows which one won.
 */
#include "core/records/github/githubwork.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;
using List = GitHubWork::Item::List;

TEST(GitHubWork, ReadsLenientlyAroundItsShape)
{
    const QJsonValue answer = fixture("github-work.json");
    const auto work = fromJson<GitHubWork>(answer);
    EXPECT_TRUE(work.signedIn);
    EXPECT_EQ(work.login, QStringLiteral("ada"));
    EXPECT_EQ(work.checkedAt, std::nullopt);
    // 4294967296 is 2^32, one more than 32 bits can hold, so a narrower type would lose it.
    EXPECT_EQ(work.counts, (QMap<List, qint64>{{List::reviews, 12}, {List::assigned, 4294967296LL}}));

    QStringList ids;
    for (const auto &item : work.items)
        ids << item.id;
    // The indexes used below rely on this order, so a mismatch here explains failures further
    // down.
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("r1"), QStringLiteral("r4"), QStringLiteral("a1"), QStringLiteral("m1"),
                           QStringLiteral("m2")}));
    const auto &draft = work.items[0];
    EXPECT_FALSE(draft.draft); // "yes" is not a flag
    EXPECT_TRUE(draft.known);
    EXPECT_EQ(draft.board, (GitHubWork::Item::Board{QStringLiteral("Roadmap"), std::nullopt}));
    EXPECT_EQ(draft.updated, std::nullopt);
    EXPECT_EQ(work.items[1].board, std::nullopt);
    EXPECT_EQ(work.items[1].updated, utc(2026, 3, 1, 12));
    EXPECT_EQ(work.items[3].list, List::assigned); // the item's own list, not the one it arrived in
    EXPECT_FALSE(work.items[3].known);
    EXPECT_EQ(work.items[4].milestone, std::nullopt);

    // A null list reads like a missing one, so only the required signedIn has to be given and the
    // result equals a default snapshot.
    const auto bare = fromJson<GitHubWork>(json(R"({"signedIn":false,"reviews":null})"));
    EXPECT_EQ(bare, GitHubWork{});
    // One count written as text discards the whole map, the readable counts included; a wrong type
    // for counts itself does the same. Neither fails the snapshot.
    EXPECT_TRUE(fromJson<GitHubWork>(edited(answer, "counts.mine", QJsonValue(QStringLiteral("3")))).counts.isEmpty());
    EXPECT_TRUE(fromJson<GitHubWork>(edited(answer, "counts", QJsonArray())).counts.isEmpty());

    // These fields are strict: a number for login or an object where a list belongs fails
    // decoding, and the error names that key.
    const struct
    {
        const char *path;
        std::optional<QJsonValue> value;
        const char *failure;
    } failures[] = {
        {"signedIn", std::nullopt, "signedIn"},
        {"signedIn", QJsonValue(QStringLiteral("true")), "signedIn"},
        {"login", QJsonValue(1), "login"},
        {"error", QJsonValue(QJsonObject()), "error"},
        {"assigned", QJsonValue(QJsonObject()), "assigned"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(decodeFailure<GitHubWork>(edited(answer, c.path, c.value)), c.failure);
    }
}

TEST(GitHubWork, NewerSnapshotsWin)
{
    auto snapshot = [](const char *login, std::optional<QDateTime> checked) {
        GitHubWork work;
        work.login = QString::fromLatin1(login);
        work.checkedAt = checked;
        return work;
    };
    // The cases are measured against 9 o'clock: 10 is later, 8 is older.
    const GitHubWork current = snapshot("current", utc(2026, 3, 2, 9));
    // The current snapshot survives a feed only if both are dated and the feed is older. An equal
    // time or a missing date on either side lets the feed win. Keep leaves things as they are,
    // while a feed without a snapshot clears the current one.
    const struct
    {
        GitHubWork::Answer answer;
        std::optional<GitHubWork> current;
        std::optional<GitHubWork> kept;
    } cases[] = {
        {GitHubWork::Answer::keep(), current, current},
        {GitHubWork::Answer::keep(), std::nullopt, std::nullopt},
        {GitHubWork::Answer::feed(std::nullopt), current, std::nullopt},
        {GitHubWork::Answer::feed(snapshot("later", utc(2026, 3, 2, 10))), current,
         snapshot("later", utc(2026, 3, 2, 10))},
        {GitHubWork::Answer::feed(snapshot("same", utc(2026, 3, 2, 9))), current, snapshot("same", utc(2026, 3, 2, 9))},
        {GitHubWork::Answer::feed(snapshot("older", utc(2026, 3, 2, 8))), current, current},
        {GitHubWork::Answer::feed(snapshot("undated", std::nullopt)), current, snapshot("undated", std::nullopt)},
        {GitHubWork::Answer::feed(snapshot("older", utc(2026, 3, 2, 8))), snapshot("undated", std::nullopt),
         snapshot("older", utc(2026, 3, 2, 8))},
        {GitHubWork::Answer::feed(snapshot("first", utc(2026, 3, 2, 8))), std::nullopt,
         snapshot("first", utc(2026, 3, 2, 8))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitHubWork::newer(c.answer, c.current), c.kept);

    // Once an answer says keep, the snapshot it carries doesn't matter for equality.
    EXPECT_EQ(GitHubWork::Answer::keep(), (GitHubWork::Answer{true, current}));
    // The two must stay distinct, because one preserves the current snapshot and the other removes
    // it.
    EXPECT_NE(GitHubWork::Answer::keep(), GitHubWork::Answer::feed(std::nullopt));
}

} // namespace
} // namespace talvo
