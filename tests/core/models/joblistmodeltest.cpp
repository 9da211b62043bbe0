/*
 * Checks that a job list model attached to a FeedStore, changed step by step, shows the same rows
 * as one built from the store afterwards. The cases cover single inserts, changes and removals,
 * whole lists replaced, and several changes inside one edit, and each states how many resets the
 * attached model may tell. A second test checks what single roles give for one job and for a row
 * past the end.
 */
#include "core/models/joblistmodel.h"
#include "core/feed/feedstore.h"
#include "core/records/jobrules.h"

#include <QAbstractItemModelTester>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// The minute sets the job's place by creation time. Jobs made without one are all dated 9:00, so
// they tie with each other.
Job job(const QString &id, JobStatus status = JobStatus::done, int createdMinute = 0)
{
    Job made;
    made.id = id;
    made.request = u"Fix "_s + id;
    made.status = status;
    made.step = u"Step of "_s + id;
    made.created = QDateTime(QDate(2026, 3, 1), QTime(9, createdMinute), QTimeZone::utc());
    return made;
}

// Every row as the roles show it.
QList<QList<QVariant>> shown(const QAbstractItemModel &model)
{
    // Values are gathered in the order the role names come in, which need not be sorted; two
    // results can be compared only if both models give the same order.
    const QList<int> roles = model.roleNames().keys();
    QList<QList<QVariant>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QList<QVariant> values;
        for (int role : roles) {
            const QVariant value = model.data(model.index(row, 0), role);
            // Rows compare by what they show; the shared row itself is compared through its job.
            values.append(role == JobListModel::JobRole ? QVariant(value.value<JobRow>()->id) : value);
        }
        rows.append(values);
    }
    return rows;
}

TEST(JobListModel, FollowsTheStoreRowByRowAsAModelRebuiltFromScratchWouldShowIt)
{
    using Step = std::function<void(FeedStore &)>;
    struct Case
    {
        const char *name;
        QList<Step> steps;
        // Tells row-by-row changes from a reset: both would leave the right rows, but a view loses
        // its selection and scroll position on a reset.
        int resets; // how many times the attached model was reset
    };
    // Created at minutes 40, 20 and 0, so the list starts newest first and a job of minute 30
    // belongs between a and b.
    const QList<Job> held{job(u"a"_s, JobStatus::running, 40), job(u"b"_s, JobStatus::queued, 20), job(u"c"_s)};
    const Case cases[] = {
        {"inserts at the top",
         {[](FeedStore &s) { s.upsertJob(job(u"n"_s)); }, [](FeedStore &s) { s.upsertJob(job(u"m"_s)); }},
         0},
        {"changes in place",
         {[](FeedStore &s) { s.upsertJob(job(u"b"_s, JobStatus::failed)); },
          [](FeedStore &s) { s.upsertJob(job(u"c"_s, JobStatus::running)); }},
         0},
        {"inserts by creation, in the middle and at the end",
         {[](FeedStore &s) { s.placeJobByCreated(job(u"mid"_s, JobStatus::done, 30)); },
          [](FeedStore &s) { s.placeJobByCreated(job(u"old"_s, JobStatus::done, 1)); }},
         0},
        {"removes the first, a middle and the last row",
         {[](FeedStore &s) { s.upsertJob(job(u"n"_s)); }, [](FeedStore &s) { s.dropJob(u"n"_s); },
          [](FeedStore &s) { s.dropJob(u"b"_s); }, [](FeedStore &s) { s.dropJob(u"c"_s); }},
         0},
        {"a new job after a removal lands where the store put it",
         {[](FeedStore &s) { s.dropJob(u"a"_s); }, [](FeedStore &s) { s.upsertJob(job(u"n"_s)); },
          [](FeedStore &s) { s.upsertJob(job(u"c"_s, JobStatus::stopped)); }},
         0},
        {"a reset, then events on the new list",
         {[](FeedStore &s) {
              // Neither id is in the held list, so this counts as a new list and is told as the
              // one reset. The events after it must then land on the new rows.
              s.resetJobs({job(u"x"_s), job(u"y"_s)});
          },
          [](FeedStore &s) { s.upsertJob(job(u"y"_s, JobStatus::running)); },
          [](FeedStore &s) { s.upsertJob(job(u"z"_s)); }},
         1},
        {"the same list again resets nothing", {[held](FeedStore &s) { s.resetJobs(held); }}, 0},
        {"everything removed",
         {[](FeedStore &s) { s.resetJobs({}); }, [](FeedStore &s) { s.upsertJob(job(u"n"_s)); }},
         1},
        // Inside an edit the store holds the end's rows when it tells: the model must apply
        // the rows it is told, not read the store's.
        {"a burst inside one edit",
         {[](FeedStore &s) {
             // All changes are made before the edit ends. Afterwards the store holds neither a nor
             // n, yet the model is still told of the changes to them and has to work through them
             // in order.
             s.edit(FeedArea::runner, [&](FeedState &) {
                 s.upsertJob(job(u"n"_s));
                 s.upsertJob(job(u"b"_s, JobStatus::failed));
                 s.placeJobByCreated(job(u"mid"_s, JobStatus::done, 30));
                 s.dropJob(u"a"_s);
                 s.upsertJob(job(u"n"_s, JobStatus::running));
                 s.upsertJob(job(u"m"_s));
                 // By now n has been added, changed and pushed down by m, so its row number when
                 // it is removed is no longer the one it was inserted at.
                 s.dropJob(u"n"_s);
                 s.placeJobByCreated(job(u"old"_s, JobStatus::done, 1));
             });
         }},
         0},
        {"a list replaced inside an edit, with rows before and after it",
         {[](FeedStore &s) {
              s.edit(FeedArea::runner, [&](FeedState &) {
                  s.upsertJob(job(u"n"_s));
                  // Drops the n added just before. The changes to y and z come after the list was
                  // replaced, so they have to be applied to x and y and not to the held jobs.
                  s.resetJobs({job(u"x"_s), job(u"y"_s)});
                  s.upsertJob(job(u"y"_s, JobStatus::running));
                  s.upsertJob(job(u"z"_s));
              });
          },
          [](FeedStore &s) { s.upsertJob(job(u"x"_s, JobStatus::failed)); }},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedStore store;
        // Filled before the model is made, so the held list is the model's starting state and adds
        // nothing to the resets counted below.
        store.resetJobs(held);
        JobListModel model(store);
        // Checks the model's signals and indexes at every change and aborts the run on the first
        // breach, such as an insert told with the wrong row count.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        int resets = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        int step = 0;
        for (const Step &change : c.steps) {
            // The comparison follows at once, with no pass of the event loop, so the model has to
            // be up to date by the time the store's call returns.
            change(store);
            const JobListModel rebuilt(store);
            ASSERT_EQ(shown(model), shown(rebuilt)) << "after step " << step++;
        }
        EXPECT_EQ(resets, c.resets);
    }
}

TEST(JobListModel, ShowsTheJobsTitleAndItsParts)
{
    FeedStore store;
    Job named = job(u"a"_s, JobStatus::running);
    named.title = u"Upload retry"_s;
    named.repo = u"acme/web"_s;
    store.resetJobs({named});
    const JobListModel model(store);
    const QModelIndex first = model.index(0, 0);
    // Compared with displayTitle and not with a fixed text, so the model has to follow the shared
    // rule for titles.
    EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(), displayTitle(named));
    EXPECT_EQ(model.data(first, JobListModel::IdRole).toString(), u"a"_s);
    EXPECT_EQ(model.data(first, JobListModel::StatusRole).toInt(), int(JobStatus::running));
    EXPECT_EQ(model.data(first, JobListModel::RepoRole).toString(), u"acme/web"_s);
    // Compares pointers: the model must hand out the very row object the store holds, not an equal
    // copy.
    EXPECT_EQ(model.data(first, JobListModel::JobRole).value<JobRow>().get(), store.jobs().row(0).get());
    // Only row 0 exists, so this index is invalid and has to give an empty value.
    EXPECT_FALSE(model.data(model.index(1, 0), JobListModel::IdRole).isValid());
}

} // namespace
} // namespace talvo::test
