/*
 * Pins down what a feed store tells its listeners, and in what order. The tests change the job
 * list by upserting, placing, dropping and resetting, note each signal they hear as a short word,
 * and compare the whole sequence, so a missing, doubled or misplaced signal fails. Outside an edit
 * a change is told at once. Inside one it waits until the outermost edit ends, then the job rows
 * come first, the list and its counts next, and the edited areas after them. The tests that
 * compare sequences fill the store before they connect, so the filling itself is not heard.
 */
#include "core/feed/feedstore.h"
#include "core/platform/error.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// Jobs made without a minute all tie at 09:00, which matters where placement goes by creation. The
// minute must stay within 0 to 59: past that QTime is invalid and QDateTime falls back to
// midnight, which would sort the job below the rest.
Job job(const QString &id, JobStatus status = JobStatus::done, int createdMinute = 0)
{
    Job made;
    made.id = id;
    made.status = status;
    made.created = QDateTime(QDate(2026, 3, 1), QTime(9, createdMinute), QTimeZone::utc());
    return made;
}

// Checks, on every signal, that what a slot reads is whole: the counts agree with the rows
// and every row is found where it is.
struct Invariants
{
    // The slots capture this but are tied to the store's lifetime, so the checker must stay where
    // it was built and outlive the last signal. A copy would leave the slots counting into the
    // first object.
    explicit Invariants(const FeedStore &store)
        : store(store)
    {
        // Builds a slot without arguments for the signals that carry no row. The name is kept as a
        // bare pointer, so it has to be a string literal.
        const auto check = [this](const char *signal) { return [this, signal] { verify(signal); }; };
        QObject::connect(&store, &FeedStore::jobInserted, &store,
                         [this](qsizetype row, const JobRow &job) { verifyRow(row, job, "inserted"); });
        QObject::connect(&store, &FeedStore::jobChanged, &store,
                         [this](qsizetype row, const JobRow &job) { verifyRow(row, job, "changed"); });
        QObject::connect(&store, &FeedStore::jobRemoved, &store, [this](qsizetype row) {
            // The row is already gone when this is heard, so its old index may equal the new size:
            // removing row 3 of 4 leaves 3 rows. Hence "at most" here, where the other row signals
            // need "less than".
            EXPECT_LE(row, this->store.jobs().size()) << "removed";
            verify("removed");
        });
        QObject::connect(&store, &FeedStore::jobsReset, &store, check("reset"));
        QObject::connect(&store, &FeedStore::jobsChanged, &store, check("jobs"));
        QObject::connect(&store, &FeedStore::workingChanged, &store, check("working"));
        QObject::connect(&store, &FeedStore::waitingChanged, &store, check("waiting"));
    }

    // Outside an edit, a row is told as soon as it changed: it is the store's row.
    void verifyRow(qsizetype row, const JobRow &job, const char *signal)
    {
        // ASSERT returns from this function, so a row past the end is reported and not read by the
        // lines below.
        ASSERT_LT(row, store.jobs().size()) << signal;
        EXPECT_EQ(store.jobs().row(row), job) << signal;
        EXPECT_EQ(store.rowOf(store.jobs().at(row).id), row) << signal;
        verify(signal);
    }

    // Recounts both totals from the rows and compares them with the ones the store keeps. A queued
    // job counts as working unless its waiting flag is set, so going from queued to running alone
    // moves neither total.
    void verify(const char *signal)
    {
        ++heard;
        qint64 working = 0;
        qint64 waiting = 0;
        for (qsizetype i = 0; i < store.jobs().size(); ++i) {
            const Job &held = store.jobs().at(i);
            if (held.status == JobStatus::running || (held.status == JobStatus::queued && !held.waiting))
                ++working;
            else if (held.status == JobStatus::queued)
                ++waiting;
            // Ids may repeat in the list. For a job at row 4 whose id also stands at row 1, the
            // lookup has to give 1, so the found row may be smaller than i but not larger.
            const std::optional<qsizetype> found = store.rowOf(held.id);
            ASSERT_TRUE(found) << signal;
            EXPECT_LE(*found, i) << signal << ": the first job of an id is found";
        }
        EXPECT_EQ(store.state().working, working) << signal;
        EXPECT_EQ(store.state().waiting, waiting) << signal;
    }

    const FeedStore &store;
    // Counts the checks that ran, so a test can tell a passing run from one in which no slot was
    // called.
    int heard = 0;
};

TEST(FeedStore, EverySignalSeesAWholeState)
{
    FeedStore store;
    Invariants invariants(store);
    // Starts with two working jobs: a is running and b is queued without waiting, while c is done.
    store.resetJobs({job(u"a"_s, JobStatus::running), job(u"b"_s, JobStatus::queued), job(u"c"_s)});
    store.upsertJob(job(u"d"_s, JobStatus::queued));
    store.upsertJob(job(u"b"_s, JobStatus::done));
    // At 09:30 this job is newer than the rest, which are all at 09:00, so it is placed by
    // creation and not simply put in front as an upsert would.
    store.placeJobByCreated(job(u"e"_s, JobStatus::running, 30));
    store.dropJob(u"a"_s);
    store.upsertJob(job(u"f"_s, JobStatus::running));
    store.dropJob(u"f"_s);
    // Empties the store, so the 40 rows expected at the end come from the loop alone.
    store.resetJobs({});
    // The first 40 rounds insert and the other 160 hit ids already held. Statuses alternate by
    // thirds, and 40 is no multiple of 3, so an id does not keep the same status through all its
    // rounds.
    for (int i = 0; i < 200; ++i)
        store.upsertJob(job(QString::number(i % 40), i % 3 ? JobStatus::running : JobStatus::queued));
    // Each upsert is expected to tell its row and the list, which makes 200 × 2 = 400; the steps
    // before the loop push the number above that.
    EXPECT_GT(invariants.heard, 400);
    EXPECT_EQ(store.jobs().size(), 40);
}

TEST(FeedStore, RowSignalsNameTheRowAndComeBeforeTheListsSignal)
{
    struct Case
    {
        const char *name;
        std::function<void(FeedStore &)> change;
        // The exact sequence, compared in order; an empty list demands silence.
        QList<QString> heard;
        QList<QString> ids;
    };
    // The rows run from newest to oldest, 09:40, 09:20 and 09:00, and a is the one working job.
    // That makes the working count 1 before each case.
    const QList<Job> held{job(u"a"_s, JobStatus::running, 40), job(u"b"_s, JobStatus::done, 20), job(u"c"_s)};
    // A count is told only when it moves: b starting to run takes working from 1 to 2, and
    // dropping a takes it to 0, but a new done job leaves it at 1. Placing n at 09:30 finds row 1,
    // between a and b. Placed at 09:00 it ties with c and goes after it, to row 3, while an upsert
    // of the same job goes to row 0.
    const Case cases[] = {
        {"a new job goes first",
         [](FeedStore &s) { s.upsertJob(job(u"n"_s)); },
         {u"inserted 0"_s, u"jobs"_s},
         {u"n"_s, u"a"_s, u"b"_s, u"c"_s}},
        {"a held job changes in place",
         [](FeedStore &s) { s.upsertJob(job(u"b"_s, JobStatus::running)); },
         {u"changed 1"_s, u"jobs"_s, u"working"_s},
         {u"a"_s, u"b"_s, u"c"_s}},
        {"a loaded job goes by creation",
         [](FeedStore &s) { s.placeJobByCreated(job(u"n"_s, JobStatus::done, 30)); },
         {u"inserted 1"_s, u"jobs"_s},
         {u"a"_s, u"n"_s, u"b"_s, u"c"_s}},
        {"an older loaded job goes last",
         [](FeedStore &s) { s.placeJobByCreated(job(u"n"_s)); },
         {u"inserted 3"_s, u"jobs"_s},
         {u"a"_s, u"b"_s, u"c"_s, u"n"_s}},
        {"a dropped job",
         [](FeedStore &s) { s.dropJob(u"a"_s); },
         {u"removed 0"_s, u"jobs"_s, u"working"_s},
         {u"b"_s, u"c"_s}},
        {"dropping an unknown job tells nothing",
         [](FeedStore &s) { s.dropJob(u"x"_s); },
         {},
         {u"a"_s, u"b"_s, u"c"_s}},
        {"the same list again tells nothing",
         [held](FeedStore &s) { s.resetJobs(held); },
         {},
         {u"a"_s, u"b"_s, u"c"_s}},
        {"a new list is one reset",
         [](FeedStore &s) { s.resetJobs({job(u"z"_s)}); },
         {u"reset"_s, u"jobs"_s, u"working"_s},
         {u"z"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedStore store;
        // Has to come before the connections, or its reset, list and working signals would open
        // each recorded sequence.
        store.resetJobs(held);
        QList<QString> heard;
        QObject::connect(&store, &FeedStore::jobInserted,
                         [&](qsizetype r, const JobRow &) { heard.append(u"inserted %1"_s.arg(r)); });
        QObject::connect(&store, &FeedStore::jobChanged,
                         [&](qsizetype r, const JobRow &) { heard.append(u"changed %1"_s.arg(r)); });
        QObject::connect(&store, &FeedStore::jobRemoved, [&](qsizetype r) { heard.append(u"removed %1"_s.arg(r)); });
        QObject::connect(&store, &FeedStore::jobsReset, [&] { heard.append(u"reset"_s); });
        QObject::connect(&store, &FeedStore::jobsChanged, [&] { heard.append(u"jobs"_s); });
        QObject::connect(&store, &FeedStore::workingChanged, [&] { heard.append(u"working"_s); });
        QObject::connect(&store, &FeedStore::waitingChanged, [&] { heard.append(u"waiting"_s); });
        c.change(store);
        EXPECT_EQ(heard, c.heard);
        QList<QString> ids;
        for (const Job &held : store.jobs())
            ids.append(held.id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(FeedStore, AReaderKeepingACopyStaysAsItWasAndSharesTheUnchangedRows)
{
    FeedStore store;
    QList<Job> many;
    for (int i = 0; i < 1000; ++i)
        many.append(job(QString::number(i), JobStatus::running));
    store.resetJobs(many);
    // The copy is taken before the two changes, so the later checks can compare both states side
    // by side.
    const JobRows kept = store.jobs();

    // Goes to row 0 and pushes the held rows down by one, which is why row i of the copy is
    // matched with row i + 1 of the store from here on.
    store.upsertJob(job(u"new"_s));
    store.upsertJob(job(u"5"_s, JobStatus::failed));

    EXPECT_EQ(kept.size(), 1000);
    EXPECT_EQ(kept.at(5).status, JobStatus::running);
    ASSERT_EQ(store.jobs().size(), 1001);
    EXPECT_EQ(store.jobs().at(6).status, JobStatus::failed);
    // Of 1000 running jobs one failed, and the added job is done, so it does not count.
    EXPECT_EQ(store.state().working, 999);
    // Only the changed row is new: the others are the very rows the reader holds.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i != 5) {
            ASSERT_EQ(kept.row(i).get(), store.jobs().row(i + 1).get()) << i;
        }
    }
    // The change must have made a new row object. Writing into the shared one would have altered
    // the reader's copy too.
    EXPECT_NE(kept.row(5).get(), store.jobs().row(6).get());
}

// Every area is told once per edit, after the outermost edit ended, after the rows the edit
// changed; a slot reads the whole change.
TEST(FeedStore, AnEditIsToldOnceWhenItIsWhole)
{
    struct Case
    {
        const char *name;
        std::function<void(FeedStore &)> change;
        QList<QString> heard;
    };
    // Opens an edit of its own. Called alone it is told on return; called within another edit it
    // is nested and told with the outer one.
    const auto host = [](FeedStore &s, const char *name) {
        s.edit(FeedArea::runner, [&](FeedState &state) { state.runner.host = QString::fromLatin1(name); });
    };
    // The areas named in the call decide what is told, not a comparison of the state: the case
    // that replaces the list leaves the runner untouched and still expects its signal. Counts are
    // compared across the whole edit. Adding n and dropping a takes working from 1 to 2 and back
    // to 1, so no working signal is expected there.
    const Case cases[] = {
        {"one area", [&](FeedStore &s) { host(s, "studio"); }, {u"runner"_s}},
        {"an edit inside an edit joins it",
         [&](FeedStore &s) {
             // Sharing is opened first but told last, and the two nested runner edits give one
             // signal.
             s.edit(FeedArea::sharing, [&](FeedState &state) {
                 state.sharing.runsOnNext = u"m1"_s;
                 host(s, "studio");
                 host(s, "laptop");
             });
         },
         {u"runner"_s, u"sharing"_s}},
        {"several areas at once",
         [](FeedStore &s) {
             s.edit({FeedArea::inbox, FeedArea::notices}, [](FeedState &state) { state.inbox.words.clear(); });
         },
         {u"inbox"_s, u"notices"_s}},
        {"rows changed inside an edit are told when it ends, before its areas",
         [&](FeedStore &s) {
             s.edit(FeedArea::runner, [&](FeedState &) {
                 s.upsertJob(job(u"n"_s, JobStatus::queued));
                 s.dropJob(u"a"_s);
                 host(s, "studio");
             });
         },
         {u"inserted"_s, u"removed"_s, u"jobs"_s, u"runner"_s}},
        {"a list replaced inside an edit is one reset, whatever changed around it",
         [&](FeedStore &s) {
             // The reset stands for all three changes, so the insert before it and the drop after
             // it get no row signals. Working falls from 1 to 0, since only y is left and it is
             // done.
             s.edit(FeedArea::runner, [&](FeedState &) {
                 s.upsertJob(job(u"n"_s, JobStatus::queued));
                 s.resetJobs({job(u"x"_s), job(u"y"_s)});
                 s.dropJob(u"x"_s);
             });
         },
         {u"reset"_s, u"jobs"_s, u"working"_s, u"runner"_s}},
        {"a signal told inside an edit follows its areas, once",
         [&](FeedStore &s) {
             // The same signal is asked for twice before the host is edited, yet it is heard once
             // and after the runner.
             s.edit(FeedArea::runner, [&](FeedState &) {
                 for (int i = 0; i < 2; ++i)
                     s.tell(&s, QMetaMethod::fromSignal(&FeedStore::noticesChanged));
                 host(s, "studio");
             });
         },
         {u"runner"_s, u"notices"_s}},
        {"an edit that throws is still told",
         [&](FeedStore &s) {
             // The throw must still close the edit. Were it left open, the host edit below would
             // count as nested and wait for an end that does not come, and the second runner
             // signal would be missing.
             try {
                 s.edit(FeedArea::runner, [](FeedState &state) {
                     state.runner.host = u"studio"_s;
                     throw Error(u"No."_s);
                 });
             } catch (const Error &) {
             }
             host(s, "studio"); // and the next edit is told at once
         },
         {u"runner"_s, u"runner"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedStore store;
        store.resetJobs({job(u"a"_s, JobStatus::running)});
        QList<QString> heard;
        // The name is captured by value because the argument is gone once the slot has been handed
        // back. Taking no arguments, the slot fits signals with and without a row.
        const auto hear = [&](const QString &name) {
            return [&heard, &store, name] {
                // By the time anything is told the edit has to be closed, so a slot that makes a
                // change does not join the edit it is hearing about.
                EXPECT_FALSE(store.editing()) << name.toStdString();
                heard.append(name);
            };
        };
        QObject::connect(&store, &FeedStore::jobInserted, hear(u"inserted"_s));
        QObject::connect(&store, &FeedStore::jobRemoved, hear(u"removed"_s));
        QObject::connect(&store, &FeedStore::jobsReset, hear(u"reset"_s));
        QObject::connect(&store, &FeedStore::jobsChanged, hear(u"jobs"_s));
        QObject::connect(&store, &FeedStore::workingChanged, hear(u"working"_s));
        QObject::connect(&store, &FeedStore::waitingChanged, hear(u"waiting"_s));
        QObject::connect(&store, &FeedStore::runnerChanged, hear(u"runner"_s));
        QObject::connect(&store, &FeedStore::inboxChanged, hear(u"inbox"_s));
        QObject::connect(&store, &FeedStore::noticesChanged, hear(u"notices"_s));
        QObject::connect(&store, &FeedStore::sharingChanged, hear(u"sharing"_s));
        c.change(store);
        EXPECT_EQ(heard, c.heard);
    }
}

// A burst of changes inside one edit is told row by row when it ends, in the order of the
// changes, each row as it was at its change (the store holds the end's rows by then); then
// the list and the counts once. A slot that changes the jobs meanwhile has its rows told
// after those before it.
TEST(FeedStore, ABurstInsideAnEditIsToldRowByRowInOrder)
{
    FeedStore store;
    store.resetJobs({job(u"a"_s, JobStatus::running, 40), job(u"b"_s, JobStatus::queued, 20), job(u"c"_s)});
    QList<QString> heard;
    // Formats the row handed over by the signal, not the store's row. That is what shows b as
    // running in one signal and done in the next, though the store holds only the latter by then.
    const auto row = [&](const char *kind) {
        return [&heard, kind](qsizetype r, const JobRow &held) {
            heard.append(u"%1 %2 %3 %4"_s.arg(QLatin1String(kind)).arg(r).arg(held->id).arg(int(held->status)));
        };
    };
    QObject::connect(&store, &FeedStore::jobInserted, row("inserted"));
    QObject::connect(&store, &FeedStore::jobChanged, row("changed"));
    QObject::connect(&store, &FeedStore::jobRemoved, [&](qsizetype r) { heard.append(u"removed %1"_s.arg(r)); });
    QObject::connect(&store, &FeedStore::jobsReset, [&] { heard.append(u"reset"_s); });
    QObject::connect(&store, &FeedStore::jobsChanged, [&] { heard.append(u"jobs"_s); });
    QObject::connect(&store, &FeedStore::workingChanged, [&] { heard.append(u"working"_s); });
    QObject::connect(&store, &FeedStore::waitingChanged, [&] { heard.append(u"waiting"_s); });
    // Hearing the first row, a slot puts a job of its own.
    bool answered = false;
    // Connected after the recording slot, and Qt calls slots in connection order, so n is written
    // down before this one adds s.
    QObject::connect(&store, &FeedStore::jobInserted, [&] {
        // The upsert raises this same signal again; without the flag the slot would keep answering
        // itself.
        if (!std::exchange(answered, true))
            store.upsertJob(job(u"s"_s));
    });

    // The rows go from a b c to n a b c, so b is changed twice at row 2. Its new version dates
    // from 09:00, so m at 09:30 lands before it at row 2, giving n a m b c. Dropping a then
    // removes row 1, and n changes at row 0.
    store.edit(FeedArea::runner, [&](FeedState &) {
        store.upsertJob(job(u"n"_s, JobStatus::running, 50));
        store.upsertJob(job(u"b"_s, JobStatus::running));
        store.upsertJob(job(u"b"_s, JobStatus::done));
        store.placeJobByCreated(job(u"m"_s, JobStatus::done, 30));
        store.dropJob(u"a"_s);
        store.upsertJob(job(u"n"_s, JobStatus::failed, 50));
        EXPECT_TRUE(heard.isEmpty());
    });

    const int running = int(JobStatus::running);
    const int done = int(JobStatus::done);
    // Working falls from 2, for a and b, to 0. The list and that count are told once for the edit
    // and the slot's job together.
    EXPECT_EQ(heard,
              (QList<QString>{
                  u"inserted 0 n %1"_s.arg(running),
                  u"changed 2 b %1"_s.arg(running),
                  u"changed 2 b %1"_s.arg(done),
                  u"inserted 2 m %1"_s.arg(done),
                  u"removed 1"_s,
                  u"changed 0 n %1"_s.arg(int(JobStatus::failed)),
                  u"inserted 0 s %1"_s.arg(done), // the slot's, after the edit's rows
                  u"jobs"_s,
                  u"working"_s,
              }));
    QList<QString> ids;
    for (const Job &held : store.jobs())
        ids.append(held.id);
    EXPECT_EQ(ids, (QList<QString>{u"s"_s, u"n"_s, u"m"_s, u"b"_s, u"c"_s}));
}

} // namespace
} // namespace talvo::test

namespace talvo::test {
namespace {

TEST(FeedStore, ExtrasAreToldOncePerJobAfterTheRowsAndBeforeTheAreas)
{
    FeedStore store;
    QList<QString> order;
    QObject::connect(&store, &FeedStore::jobInserted, [&] { order.append(u"row"_s); });
    QObject::connect(&store, &FeedStore::jobExtrasChanged, [&](const QString &id) { order.append(id); });
    QObject::connect(&store, &FeedStore::permissionsChanged, [&] { order.append(u"area"_s); });
    // The extras are noted before the row is added, and j7 twice, so the calls run against the
    // order expected: the row, then each id once in the order first noted, then the area.
    store.edit(FeedArea::permissions, [&](FeedState &) {
        store.noteExtras(u"j7"_s);
        store.noteExtras(u"j8"_s);
        store.noteExtras(u"j7"_s);
        store.upsertJob(job(u"j7"_s));
    });
    EXPECT_EQ(order, (QList<QString>{u"row"_s, u"j7"_s, u"j8"_s, u"area"_s}));

    order.clear();
    store.noteExtras(u"j9"_s);
    EXPECT_EQ(order, QList<QString>{u"j9"_s}) << "outside an edit, at once";
}

} // namespace
} // namespace talvo::test
