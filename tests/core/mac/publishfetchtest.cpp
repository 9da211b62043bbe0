/*
 * Checks how a git fetch is retried, refused and queued. For retries and refusals a scripted git
 * stands first on the search path and the waits are only recorded, so runs and pauses can be
 * counted exactly. The worktree test uses the real git instead and lets two coroutines compete for
 * one Fetches, the queue that hands out turns by repository. The last test works that queue
 * directly, with take, cancel and give.
 */
#include "core/mac/publishfetch.h"

#include "core/platform/error.h"
#include "core/platform/sleep.h"

#include "support/awaittask.h"
#include "support/sharedenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;

// Waits that take no time and are written down instead.
struct RecordedPacing
{
    QList<std::chrono::milliseconds> waits;
    // A queue of its own for each recorder, so turns taken in one test cannot hold up another.
    Publish::Fetches fetches;

    // The result points back into this object, both for the list of waits and for the queue, so
    // the recorder must outlive any fetch that uses it.
    Publish::Pacing pacing()
    {
        return Publish::Pacing{[this](std::chrono::milliseconds duration, CancellationToken) -> QCoro::Task<> {
                                   waits.append(duration);
                                   co_return;
                               },
                               [] { return 500; }, &fetches};
    }
};

// A fake git first on the search path: rev-parse fails (no repository), and a fetch fails
// `failures` times with `err` and `status` before it succeeds.
class FakeGit
{
public:
    // The error text is pasted into a single-quoted printf format, so it must hold no single quote
    // and no percent sign. A line break is written as backslash and n, which printf turns into a
    // real one.
    FakeGit(int failures, const QString &err, int status)
    {
        // rev-parse leaves before anything is counted or written down, so the calls file lists the
        // other runs only. The count is kept in a file because each run is a new process.
        const QString script = QStringLiteral(R"(#!/bin/sh
if [ "$1" = rev-parse ]; then echo 'fatal: not a git repository' >&2; exit 128; fi
count=$(cat '%1/count' 2>/dev/null || echo 0); count=$((count + 1)); echo $count > '%1/count'
echo "$@" >> '%1/calls'
if [ $count -le %2 ]; then printf '%3' >&2; exit %4; fi
exit 0
)")
                                   .arg(m_tools.path())
                                   .arg(failures)
                                   .arg(err)
                                   .arg(status);
        QFile file(m_tools.filePath(QStringLiteral("git")));
        file.open(QIODevice::WriteOnly);
        file.write(script.toUtf8());
        file.close();
        // Without the execute right the search path would pass this file over.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_tools.path().toUtf8() + ":/usr/bin:/bin");
        // Seeded again after each change of PATH, here and in the destructor, so that commands are
        // looked up along the path just set.
        test::seedSharedEnvironment();
    }
    ~FakeGit()
    {
        qputenv("PATH", m_oldPath);
        test::seedSharedEnvironment();
    }

    // The script creates the file on its first recorded run, so a missing file means no such run
    // took place.
    QStringList calls() const
    {
        QFile file(m_tools.filePath(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_tools;
    QByteArray m_oldPath;
};

// The second line starts with a space, which the sentence keeps; that is why the expected text has
// two spaces after "git fetch:".
const QString lockFailure =
    QStringLiteral("From origin\\n error: cannot lock ref refs/remotes/origin/main: is at 1 but expected 2\\n");

TEST(PublishFetch, RefLockFailuresAreTriedAgainThreeTimes)
{
    const struct
    {
        const char *name;
        // The 9 is more than the number of runs ever made, so those rows cannot end in success.
        int failures;
        QString err;
        int status;
        // Counts the first run too: three further tries make 4.
        qsizetype runs;
        QString sentence; // empty: success
    } cases[] = {
        {"three lock failures, then success", 3, lockFailure, 1, 4, {}},
        {"four lock failures", 4, lockFailure, 1, 4,
         QStringLiteral("git fetch:  error: cannot lock ref refs/remotes/origin/main: is at 1 but expected 2")},
        {"another failure is not tried again", 9, QStringLiteral("fatal: no remote ref nope\\n\\n"), 1, 1,
         QStringLiteral("git fetch: fatal: no remote ref nope")},
        {"nothing said", 9, QString(), 128, 1, QStringLiteral("git fetch: exit 128")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        // Made anew for each row, so the count starts at zero and the old PATH is back before the
        // next row.
        FakeGit git(row.failures, row.err, row.status);
        RecordedPacing recorded;
        try {
            awaitTask(Publish::fetch({QStringLiteral("--quiet"), QStringLiteral("origin")}, folder.path(), {},
                                     recorded.pacing()));
            // Reached only when nothing was thrown, so a row that expects a sentence fails here.
            EXPECT_TRUE(row.sentence.isEmpty());
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence().toStdString(), row.sentence.toStdString());
        }
        const QStringList calls = git.calls();
        EXPECT_EQ(calls.size(), row.runs);
        // The -C and -c options belong to git itself and must come before the subcommand.
        // gc.auto=0 turns off automatic garbage collection for this run. value(0) yields an empty
        // string if git was never called, where at(0) would be out of range.
        EXPECT_EQ(calls.value(0), QStringLiteral("-C %1 -c gc.auto=0 fetch --quiet origin").arg(folder.path()));
        // One pause between two runs: 4 runs give three waits of 1500 ms, and a single run gives
        // an empty list.
        EXPECT_EQ(recorded.waits, QList<std::chrono::milliseconds>(row.runs - 1, 1500ms));
        // The folder's own path was the key, and the turn was given back.
        EXPECT_FALSE(recorded.fetches.isTaken(QDir::cleanPath(folder.path())));
    }
}

TEST(PublishFetch, OptionsFromOutsideAreRefusedBeforeGitRuns)
{
    QTemporaryDir folder;
    // Set to succeed at once, so an error can come only from the refusal and not from git.
    FakeGit git(0, QString(), 0);
    RecordedPacing recorded;
    for (const QString &option : {QStringLiteral("--upload-pack=touch /tmp/x"), QStringLiteral("-c")}) {
        try {
            awaitTask(Publish::fetch({QStringLiteral("origin"), option}, folder.path(), {}, recorded.pacing()));
            ADD_FAILURE() << "ran";
        } catch (const Error &error) {
            EXPECT_TRUE(error.sentence().startsWith(QStringLiteral("git fetch: "))) << error.what();
        }
    }
    EXPECT_TRUE(git.calls().isEmpty());
}

TEST(PublishFetch, WorktreesOfOneRepositoryTakeTurns)
{
    QTemporaryDir top;
    const QString main = top.filePath(QStringLiteral("main"));
    const QString second = top.filePath(QStringLiteral("second"));
    const auto git = [](QStringList args, const QString &in) {
        args.prepend(QStringLiteral("git"));
        const Shell::Output output = awaitTask(Shell::run(args, in, std::nullopt, {}, 30));
        ASSERT_EQ(output.status, 0) << output.err.toStdString();
    };
    QDir().mkpath(main);
    git({QStringLiteral("init"), QStringLiteral("-q")}, main);
    // The identity is passed on the command line so the commit works on a machine where git has
    // none set up. The commit itself is needed because the worktree below has to check something
    // out.
    git({QStringLiteral("-c"), QStringLiteral("user.name=T"), QStringLiteral("-c"), QStringLiteral("user.email=t@e"),
         QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
         QStringLiteral("x")},
        main);
    git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), second}, main);

    RecordedPacing recorded;
    QStringList events;
    // The name is taken by value, since the coroutine reads it again after its sleep, when the
    // caller's copy may be gone.
    const auto body = [&events](QString name) {
        return [&events, name]() -> QCoro::Task<Shell::Output> {
            events.append(name + QStringLiteral(" starts"));
            // Leaves time for the other fetch to start. Without turns its "starts" would land
            // between this one's two events.
            co_await sleepFor(200ms);
            events.append(name + QStringLiteral(" ends"));
            co_return Shell::Output{};
        };
    };
    int done = 0;
    const auto run = [&](QString folder, QString name) -> QCoro::Task<> {
        // Both runs get a pacing that points at the same queue; with separate queues neither would
        // wait for the other.
        co_await Publish::serializedFetch(folder, body(name), {}, recorded.pacing());
        ++done;
    };
    auto first = run(main, QStringLiteral("main"));
    auto later = run(second, QStringLiteral("second"));
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
    // Each worktree's repository is looked up by a git run of its own, so either may queue
    // first; what matters is that one fetch ends before the other starts.
    const QStringList mainFirst{QStringLiteral("main starts"), QStringLiteral("main ends"),
                                QStringLiteral("second starts"), QStringLiteral("second ends")};
    const QStringList secondFirst{QStringLiteral("second starts"), QStringLiteral("second ends"),
                                  QStringLiteral("main starts"), QStringLiteral("main ends")};
    EXPECT_TRUE(events == mainFirst || events == secondFirst) << events.join(u", ").toStdString();
}

TEST(PublishFetch, ACancelledWaitLeavesTheQueue)
{
    Publish::Fetches fetches;
    const QString key = QStringLiteral("/repo/.git");
    // The key is free, so this take returns at once and the test becomes the holder.
    awaitTask(fetches.take(key));
    CancellationToken cancel;
    bool cancelled = false;
    const auto wait = [&]() -> QCoro::Task<> {
        try {
            co_await fetches.take(key, cancel);
        } catch (const Cancelled &) {
            cancelled = true;
        }
    };
    auto waiting = wait();
    // The coroutine has already run up to its take, so it is counted as waiting before the event
    // loop turns.
    EXPECT_EQ(fetches.waiting(key), 1);
    cancel.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return cancelled; }));
    EXPECT_EQ(fetches.waiting(key), 0);
    // The turn still belongs to the first take. With the cancelled waiter out of the queue, giving
    // it back frees the key instead of passing it on.
    fetches.give(key);
    EXPECT_FALSE(fetches.isTaken(key));
}

} // namespace
} // namespace talvo
