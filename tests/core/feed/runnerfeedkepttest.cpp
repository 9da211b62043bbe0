/*
 * Checks how the runner's last answers (jobs, inbox, conversations) are kept in a private JSON
 * file and shown at the next launch until the runner replies. Tests fill the file through keep()
 * or with raw bytes, restore it with loadKeptAnswers(), then look at the feed's state:
 * showingKept, the job store, the inbox and the conversations. Others connect to the fake runner
 * first, to see what a late restore or a later event does to the screen and the file. Where
 * point() is called, it comes before the load. Keeping and restoring are tasks, so a test awaits
 * them or polls before it reads their result.
 */
#include "connectanswers.h"
#include "core/feed/feedfollow.h"
#include "feedfixture.h"

#include "core/feed/conversationlist.h"
#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/runner/runnerevent.h"
#include "support/awaittask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// The tests that use this address never call follow(): it serves as the key that the url in the
// file has to match.
const QString url = QStringLiteral("http://runner.example:7777");

// j-2 stands before j-1, and the restore tests expect the same order back.
QByteArray jobsBytes()
{
    return arrayBytes({jobObject(QStringLiteral("j-2"), 11), jobObject(QStringLiteral("j-1"), 10)});
}

QByteArray inboxBytes() { return arrayBytes({inboxObject(QStringLiteral("i-1"), 9, QStringLiteral("Pick a branch"))}); }

QByteArray conversationsBytes()
{
    return arrayBytes({conversationObject(QStringLiteral("c-1"), QStringLiteral("Upload retry"))});
}

// All three answers are present here; tests about absent ones build their own Kept with
// std::nullopt.
KeptAnswers::Kept fullKept() { return KeptAnswers::Kept{url, jobsBytes(), inboxBytes(), conversationsBytes()}; }

// A failed stat gives -1, which equals no real mode, so a missing path fails the comparison
// instead of passing by chance.
int modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // st_mode also carries the file type: a regular file reads as 0100600, and the mask leaves
    // 0600.
    return int(status.st_mode & 07777);
}

QByteArray b64(const QByteArray &bytes) { return bytes.toBase64(); }

// Bypasses keep(), so a test can put bytes on disk that keep() itself would not produce. The
// folder is made first, because a feed that has kept nothing may not have one yet.
void writeKeptFile(FeedFixture &f, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(f.feed.following().keptAnswers().file()).path());
    writePrivateFileAtomically(bytes, f.feed.following().keptAnswers().file());
}

TEST(RunnerFeedKept, RoundTripRestoresTheAnswersIntoAnotherFeed)
{
    FeedFixture writer;
    awaitTask(writer.feed.following().keptAnswers().keep(fullKept()));
    const QString file = writer.feed.following().keptAnswers().file();
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(QFileInfo(file).path()), 0700);

    // Compact, with the bytes as padded Base64.
    const QJsonObject written = parseJson(readPrivateFile(file, 1 << 20)->bytes).toObject();
    EXPECT_EQ(written.value(QStringLiteral("url")).toString(), url);
    EXPECT_EQ(written.value(QStringLiteral("jobs")).toString(), QString::fromLatin1(jobsBytes().toBase64()));

    FeedFixture reader;
    // The second feed shares nothing with the first but this file, so whatever it shows must have
    // come from disk.
    reader.feed.following().keptAnswers().setFile(file);
    // The true decides whether conversations are restored: with false the same file still gives
    // jobs and inbox but no conversations, as ConversationsAreIgnoredForARunnerElsewhere checks.
    reader.feed.following().point(reader.feed.followed().url(), true);
    awaitTask(reader.feed.following().loadKeptAnswers(url));
    EXPECT_EQ(ids(reader.feed.store().jobs()), (QList<QString>{QStringLiteral("j-2"), QStringLiteral("j-1")}));
    // The mode is held beside the Job record, in the extras. It survives because the file holds
    // the runner's own bytes, not records written out again.
    EXPECT_EQ(reader.feed.state().permissions.extras.value(QStringLiteral("j-1")).mode, QStringLiteral("plan"));
    ASSERT_EQ(reader.feed.state().inbox.items.size(), 1);
    EXPECT_EQ(reader.feed.state().inbox.items.first().id, QStringLiteral("i-1"));
    EXPECT_EQ(reader.feed.state().inbox.words.value(QStringLiteral("i-1")).headline, QStringLiteral("Pick a branch"));
    ASSERT_EQ(reader.feed.conversations().items().size(), 1);
    EXPECT_EQ(reader.feed.conversations().items().first().title, QStringLiteral("Upload retry"));
    EXPECT_TRUE(reader.feed.state().runner.showingKept);
    EXPECT_TRUE(QFile::exists(file)); // a restore keeps the file for the next launch
}

TEST(RunnerFeedKept, AbsentAnswersAreLeftOutAndRestoreAsAbsent)
{
    FeedFixture f;
    awaitTask(f.feed.following().keptAnswers().keep(
        KeptAnswers::Kept{QString(), QByteArrayLiteral("[]"), std::nullopt, std::nullopt}));
    const QJsonObject written =
        parseJson(readPrivateFile(f.feed.following().keptAnswers().file(), 1 << 20)->bytes).toObject();
    // QJsonObject lists its keys sorted, so this checks which keys exist, not the order they have
    // in the file. No inbox or conversations key may appear, not even as null.
    EXPECT_EQ(written.keys(), (QStringList{QStringLiteral("jobs"), QStringLiteral("url")}));

    // Null stands for absent too; keys nobody knows are passed over.
    writeKeptFile(f, R"({"url":"","jobs":")" + b64(jobsBytes()) + R"(","inbox":null,"conversations":null,"new":1})");
    awaitTask(f.feed.following().loadKeptAnswers(QString()));
    EXPECT_TRUE(f.feed.state().runner.showingKept);
    EXPECT_EQ(f.feed.store().jobs().size(), 2);
    EXPECT_TRUE(f.feed.state().inbox.items.isEmpty());
}

TEST(RunnerFeedKept, AWriteNarrowsAWiderFolder)
{
    FeedFixture f;
    const QString folder = QFileInfo(f.feed.following().keptAnswers().file()).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    // An existing folder keeps its mode when mkpath() finds it, so the write itself has to take it
    // from 0755 down to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    awaitTask(f.feed.following().keptAnswers().keep(fullKept()));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(f.feed.following().keptAnswers().file()), 0600);
}

TEST(RunnerFeedKept, AFailedWriteIsLoggedAndChangesNothing)
{
    FeedFixture f;
    // A file where the folder should be.
    const QString blocker = f.folder.filePath(QStringLiteral("blocker"));
    writePrivateFileAtomically("x", blocker);
    // The path runs through a regular file, so the folder can't be created and the write has to
    // fail.
    f.feed.following().keptAnswers().setFile(blocker + QStringLiteral("/Talvo/runner-feed.json"));
    const qsizetype before = recentLogLines().size();
    // The task ends normally although the write failed: an error escaping from it would fail the
    // test here.
    awaitTask(f.feed.following().keptAnswers().keep(fullKept()));
    const QList<RecentLogLine> lines = recentLogLines();
    // Also guards lines.last() below, which needs a list that isn't empty.
    ASSERT_GT(lines.size(), before);
    EXPECT_TRUE(lines.last().line.contains(QStringLiteral("keeping the runner's answers for the next launch failed: ")))
        << lines.last().line.toStdString();
    EXPECT_FALSE(f.feed.state().runner.showingKept);
}

// Writes run on a worker thread: whatever order they end in, the file holds what was asked
// for last.
TEST(RunnerFeedKept, TheLastKeepOrForgetAskedForWins)
{
    // Both share url and jobs and differ only in the inbox, so comparing the file with one of them
    // tells which write came last.
    const KeptAnswers::Kept first{url, jobsBytes(), std::nullopt, std::nullopt};
    const KeptAnswers::Kept second{url, jobsBytes(), inboxBytes(), std::nullopt};
    const struct
    {
        const char *name;
        bool keepAgain; // a second keep follows the first before either ended
        bool forgetLast; // a forget follows them
        // What the file must hold at the end; nullopt means that no file may be left.
        std::optional<KeptAnswers::Kept> onDisk;
    } cases[] = {
        {"a keep", false, false, first},
        {"a second keep", true, false, second},
        {"a forget after a keep", false, true, std::nullopt},
        {"a forget after two keeps", true, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        KeptAnswers &kept = f.feed.following().keptAnswers();
        // A QCoro task starts running when it is called, not when it is awaited. Holding the tasks
        // lets the second keep and the forget be asked for while the first may still be writing.
        QCoro::Task<> firstKeep = kept.keep(first);
        std::optional<QCoro::Task<>> secondKeep;
        if (c.keepAgain)
            secondKeep.emplace(kept.keep(second));
        // forget() hands back no task. It is called before either keep is awaited, so a write that
        // ends later must not bring the file back.
        if (c.forgetLast)
            kept.forget();
        // Each started keep has to end before the file is read, or a late write could still change
        // the outcome.
        awaitTask(std::move(firstKeep));
        if (secondKeep)
            awaitTask(std::move(*secondKeep));

        const std::optional<PrivateFile> file = readPrivateFile(kept.file(), 1 << 20);
        ASSERT_EQ(file.has_value(), c.onDisk.has_value());
        if (c.onDisk) {
            EXPECT_EQ(fromJson<KeptAnswers::Kept>(file->bytes), *c.onDisk);
        }
    }
}

TEST(RunnerFeedKept, NoFileRestoresNothing)
{
    FeedFixture f;
    awaitTask(f.feed.following().loadKeptAnswers(url));
    EXPECT_FALSE(f.feed.state().runner.showingKept);
    EXPECT_TRUE(f.feed.store().jobs().isEmpty());
}

// Damage falls into two groups. If the outer object, the url, the jobs or any Base64 text is bad,
// nothing is restored and the file goes. If the inbox or conversations decode from Base64 but hold
// the wrong JSON, the jobs are still restored and the file stays.
TEST(RunnerFeedKept, DamagedFilesAreDeletedOrPartlyRestored)
{
    const QByteArray goodJobs = b64(jobsBytes());
    // The first job is good and the second has only an id. The case expects no jobs at all, so one
    // bad entry rejects the whole listing.
    const QByteArray badJob = b64(
        arrayBytes({jobObject(QStringLiteral("j-1"), 9), QJsonObject{{QStringLiteral("id"), QStringLiteral("j-2")}}}));
    // Ends inside the jobs string: each case that uses it adds the text and the closing quote
    // itself.
    const QByteArray wrap = R"({"url":")" + url.toUtf8() + R"(","jobs":")";
    const struct
    {
        const char *name;
        // For the padding case, Base64 text comes in groups of four characters, so cutting the
        // padding leaves a short group: "QQ==" would become "QQ". The decoder has to be strict to
        // refuse that.
        QByteArray file;
        bool restored;
        bool fileStays;
    } cases[] = {
        {"not JSON", "{\"url\":", false, false},
        {"not an object", "[1,2]", false, false},
        {"missing url", R"({"jobs":")" + goodJobs + "\"}", false, false},
        {"url not text", R"({"url":7,"jobs":")" + goodJobs + "\"}", false, false},
        {"url differs in white space", R"({"url":" )" + url.toUtf8() + R"(","jobs":")" + goodJobs + "\"}", false,
         false},
        {"missing jobs", R"({"url":")" + url.toUtf8() + "\"}", false, false},
        {"jobs not Base64", wrap + "not*base64\"}", false, false},
        {"jobs without padding", wrap + goodJobs.chopped(goodJobs.endsWith("==") ? 2 : 1) + "\"}", false, false},
        {"inbox not Base64", wrap + goodJobs + R"(","inbox":"%%%"})", false, false},
        {"a job that does not decode", wrap + badJob + "\"}", false, false},
        {"inbox not an array", wrap + goodJobs + R"(","inbox":")" + b64("{\"id\":\"i\"}") + "\"}", true, true},
        {"inbox not JSON", wrap + goodJobs + R"(","inbox":")" + b64("nope") + "\"}", true, true},
        {"conversations not a list", wrap + goodJobs + R"(","conversations":")" + b64("{}") + "\"}", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.feed.following().point(f.feed.followed().url(), true);
        // An item is held beforehand, so an inbox left alone can be told from one that was emptied
        // or replaced.
        f.feed.inbox().applyListing({fromJson<InboxItem>(inboxObject(QStringLiteral("held"), 8))}, {});
        writeKeptFile(f, c.file);
        awaitTask(f.feed.following().loadKeptAnswers(url));
        EXPECT_EQ(f.feed.state().runner.showingKept, c.restored);
        EXPECT_EQ(QFile::exists(f.feed.following().keptAnswers().file()), c.fileStays);
        // The two are j-2 and j-1 from jobsBytes().
        EXPECT_EQ(f.feed.store().jobs().size(), c.restored ? 2 : 0);
        // The inbox is never touched by a damaged file.
        ASSERT_EQ(f.feed.state().inbox.items.size(), 1);
        EXPECT_EQ(f.feed.state().inbox.items.first().id, QStringLiteral("held"));
        EXPECT_FALSE(f.feed.conversations().served());
    }
}

TEST(RunnerFeedKept, ConversationsAreIgnoredForARunnerElsewhere)
{
    FeedFixture f;
    awaitTask(f.feed.following().keptAnswers().keep(fullKept()));
    f.feed.following().point(f.feed.followed().url(), false);
    awaitTask(f.feed.following().loadKeptAnswers(url));
    EXPECT_TRUE(f.feed.state().runner.showingKept);
    EXPECT_EQ(f.feed.store().jobs().size(), 2);
    EXPECT_EQ(f.feed.state().inbox.items.size(), 1);
    // served() tells conversations that were never provided from a list that was provided but is
    // empty.
    EXPECT_FALSE(f.feed.conversations().served());
    EXPECT_TRUE(f.feed.conversations().items().isEmpty());
}

// The kept answers are read while the connect is under way; once the runner has answered,
// a restore that ends late drops what it read, and keeps the file the connect wrote.
TEST(RunnerFeedKept, ARestoreEndingAfterTheRunnerAnsweredChangesNothing)
{
    using namespace std::chrono_literals;
    const struct
    {
        const char *name;
        bool live; // the connect finished, or it still waits for the job listing
        bool damaged;
    } cases[] = {
        {"mid-connect", false, false},
        {"live", true, false},
        {"live, damaged file", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.serveEmptyRunner();
        f.useRemoteRunner();
        const QByteArray liveJobs = arrayBytes({jobObject(QStringLiteral("live-1"), 12)});
        // In the mid-connect case the listing comes 300 ms late. The status has then been
        // answered, which sets the version, while the connection isn't live yet, and the restore
        // runs in that gap.
        f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, liveJobs).delay(c.live ? 0ms : 300ms));
        f.feed.follow(false);
        if (c.live)
            ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));
        else
            ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.version.has_value(); }));

        if (c.damaged)
            writeKeptFile(f, "{\"url\":");
        else
            awaitTask(f.feed.following().keptAnswers().keep(
                KeptAnswers::Kept{f.fake.base().toString(), jobsBytes(), inboxBytes(), std::nullopt}));
        // The address matches the one in the file, so for the undamaged cases only the runner's
        // having answered can stop the restore.
        awaitTask(f.feed.following().loadKeptAnswers(f.fake.base().toString()));
        EXPECT_FALSE(f.feed.state().runner.showingKept);
        EXPECT_TRUE(f.feed.state().inbox.items.isEmpty());
        // The same damaged bytes are deleted when no runner has answered. Here the file stays,
        // since by now it may be the one the connect wrote.
        EXPECT_TRUE(QFile::exists(f.feed.following().keptAnswers().file()));

        // Returns at once in the live cases; mid-connect it waits for the delayed listing, which
        // must win over the kept jobs.
        ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));
        EXPECT_EQ(ids(f.feed.store().jobs()), QList<QString>{QStringLiteral("live-1")});
        EXPECT_FALSE(f.feed.state().runner.showingKept);
    }
}

// The kept answers follow the records held now: an unchanged object stays as the runner wrote
// it, a changed one keeps what lies beside its record's fields (a job's mode), a field the record
// has dropped goes, a new record is written whole, a gone one is left out; in the held order.
TEST(RunnerFeedKept, BroughtAnswersFollowTheRecordsHeldNow)
{
    QJsonObject unchanged = jobObject(QStringLiteral("j-1"), 10);
    // Decoding into a Job loses this key, so finding it in the result proves that the original
    // object was reused rather than written again from the record.
    unchanged.insert(QStringLiteral("futureKey"), 7); // the runner's, unknown here
    QJsonObject renamed = jobObject(QStringLiteral("j-2"), 11);
    renamed.insert(QStringLiteral("title"), QStringLiteral("Old name"));
    const KeptAnswers::Kept base{url, arrayBytes({renamed, unchanged, jobObject(QStringLiteral("gone"), 9)}),
                                 arrayBytes({inboxObject(QStringLiteral("i-1"), 9, QStringLiteral("Pick a branch")),
                                             inboxObject(QStringLiteral("i-gone"), 8)}),
                                 arrayBytes({conversationObject(QStringLiteral("c-1"), QStringLiteral("Old"))})};

    Job j1 = fromJson<Job>(QJsonValue(unchanged));
    Job j2 = fromJson<Job>(QJsonValue(renamed));
    j2.title.reset(); // the rename took the title away: the task reads as its request again
    j2.status = Job::Status::failed;
    Job j3 = makeJob(Job::Status::running);
    j3.id = QStringLiteral("j-3");
    // Held as j-3, j-1, j-2, while the base lists j-2, j-1, gone. The indexes checked below follow
    // the held order.
    const JobRows held =
        FeedStore::prepare(fromJson<JobRows>(serializeJson(QJsonArray{toJson(j3), toJson(j1), toJson(j2)}))).rows;
    const QList<InboxItem> inbox =
        InboxItem::decodeList(arrayBytes({inboxObject(QStringLiteral("i-1"), 9, QStringLiteral("Pick a branch"))}));
    RunnerConversation conversation;
    conversation.id = QStringLiteral("c-1");
    conversation.title = QStringLiteral("New");

    const KeptAnswers::Kept brought = KeptAnswers::brought(base, held, inbox, {conversation});
    const QJsonArray jobs = parseJson(brought.jobs).toArray();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0].toObject(), toJson(j3).toObject()) << "new: written whole";
    EXPECT_EQ(jobs[1].toObject(), unchanged) << "unchanged: as the runner wrote it";
    const QJsonObject changed = jobs[2].toObject();
    EXPECT_FALSE(changed.contains(QStringLiteral("title"))) << "a dropped field goes";
    EXPECT_EQ(changed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    // The held record has no mode to give, so "plan" can only have come from the base object.
    EXPECT_EQ(changed.value(QStringLiteral("mode")).toString(), QStringLiteral("plan")) << "the extras stay";

    const QJsonArray items = parseJson(*brought.inbox).toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject(), inboxObject(QStringLiteral("i-1"), 9, QStringLiteral("Pick a branch")));
    const QJsonArray conversations = parseJson(*brought.conversations).toArray();
    ASSERT_EQ(conversations.size(), 1);
    EXPECT_EQ(conversations[0].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("New"));

    // The held inbox and conversation are passed in again, but the base has neither answer, so
    // neither is added.
    const KeptAnswers::Kept noInbox = KeptAnswers::brought(
        KeptAnswers::Kept{url, base.jobs, std::nullopt, std::nullopt}, held, inbox, {conversation});
    EXPECT_FALSE(noInbox.inbox) << "only what the connect kept";
    EXPECT_FALSE(noInbox.conversations);
}

// A task deleted or renamed while live is kept that way for the next launch: within the
// delay, and at the latest as the application quits.
TEST(RunnerFeedKept, ChangesWhileLiveAreKeptAgainForTheNextLaunch)
{
    FeedFixture f;
    f.serveEmptyRunner();
    f.useRemoteRunner();
    // Set after serveEmptyRunner(), so that this listing replaces the empty one.
    f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, jobsBytes()));
    f.feed.follow(false);
    ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));
    const QString file = f.feed.following().keptAnswers().file();
    // Being live doesn't mean the file is written yet, so the test waits for it before reading.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    // Gives each kept job as id:title, with a dash where there is no title: j-2 without one reads
    // "j-2:-".
    const auto keptIDs = [&] {
        QList<QString> listed;
        const QJsonObject written = parseJson(readPrivateFile(file, 1 << 20)->bytes).toObject();
        const QByteArray jobs = QByteArray::fromBase64(written.value(QStringLiteral("jobs")).toString().toLatin1());
        for (const QJsonValue &job : parseJson(jobs).toArray())
            listed.append(job[QStringLiteral("id")].toString() + u':'
                          + job[QStringLiteral("title")].toString(QStringLiteral("-")));
        return listed;
    };
    EXPECT_EQ(keptIDs(), (QList<QString>{u"j-2:-"_s, u"j-1:-"_s}));

    // The event is applied directly instead of through the stream, so the change is in place
    // before keepAgain() is called.
    f.feed.following().apply(RunnerEvent{RunnerEvent::JobDeleted{QStringLiteral("j-2")}}, f.fake.runner());
    awaitTask(f.feed.following().keepAgain());
    EXPECT_EQ(keptIDs(), QList<QString>{u"j-1:-"_s}) << "the deleted task stays deleted";

    // j-2 is gone by now, so the first row is j-1.
    Job renamed = f.feed.store().jobs().at(0);
    renamed.title = QStringLiteral("Upload retry, renamed");
    f.feed.following().apply(RunnerEvent{RunnerEvent::Job{renamed, std::nullopt}}, f.fake.runner());
    // Nothing is awaited before the file is read, so this call has to finish its write before it
    // returns.
    f.feed.following().keepBeforeQuit();
    EXPECT_EQ(keptIDs(), QList<QString>{u"j-1:Upload retry, renamed"_s}) << "written at once, before quitting";

    // Nothing changed since: nothing is written.
    QFile::remove(file);
    f.feed.following().keepBeforeQuit();
    awaitTask(f.feed.following().keepAgain());
    EXPECT_FALSE(QFile::exists(file));
}

// Thousands of kept jobs take a while to read: the window goes on meanwhile.
TEST(RunnerFeedKept, TheEventLoopTurnsWhileARestoreReads)
{
    using namespace std::chrono_literals;
    FeedFixture f;
    QJsonArray many;
    for (int i = 0; i < 3000; ++i)
        many.append(jobObject(QStringLiteral("j-%1").arg(i), 9));
    awaitTask(
        f.feed.following().keptAnswers().keep(KeptAnswers::Kept{url, serializeJson(many), inboxBytes(), std::nullopt}));

    // Ticks are counted only when the event loop runs. A restore that read and decoded on this
    // thread without a break would leave the count at 0.
    int ticks = 0;
    QTimer timer;
    // Qt's default coarse timer may shift its timeouts; the precise type aims at the millisecond,
    // which suits a 1 ms interval.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1ms);
    awaitTask(f.feed.following().loadKeptAnswers(url));
    timer.stop();

    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(f.feed.state().runner.showingKept);
    // The full count shows that letting the loop turn doesn't cut the restore short.
    EXPECT_EQ(f.feed.store().jobs().size(), 3000);
    EXPECT_EQ(f.feed.state().inbox.items.size(), 1);
}

} // namespace
} // namespace talvo::test
