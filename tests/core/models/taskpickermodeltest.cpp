/*
 * Drives the picker model through its public calls and checks which rows show, which one is
 * highlighted and what each key answers. One constant list of three jobs feeds the tests, so a row
 * number follows from that list's order until a query narrows it. Two tests also attach Qt's model
 * tester in fatal mode, which stops the run when the model's signals and its rows disagree.
 */
#include "core/models/taskpickermodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Key = TaskPickerModel::Key;
using Kind = TaskPickerModel::Outcome::Kind;

Job task(const QString &id, const QString &title, JobStatus status = JobStatus::running)
{
    Job job;
    job.id = id;
    job.title = title;
    job.status = status;
    return job;
}

QList<QString> titles(const TaskPickerModel &model)
{
    QList<QString> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.data(model.index(row)).toString());
    return shown;
}

// Two titles hold "fix" in different case and one holds an accent, so the same list shows both
// case folding and kept accents. Rows 0, 1 and 2 are a, b and c, and the tests below rely on that
// order.
const QList<Job> three{task(u"a"_s, u"Fix the Build"_s), task(u"b"_s, u"Café menu"_s, JobStatus::done),
                       task(u"c"_s, u"fix docs"_s, JobStatus::queued)};

TEST(TaskPickerModel, NarrowsByALowerCasedTitleSubstring)
{
    struct Case
    {
        const char *query;
        QList<QString> shown;
    };
    // The query is trimmed and lower-cased first: " FIX " becomes "fix" and finds two titles,
    // while a query of blanks shows every row. Accents count, so "cafe" finds nothing but "CAFÉ"
    // does.
    const QList<Case> cases{
        {"", {u"Fix the Build"_s, u"Café menu"_s, u"fix docs"_s}},
        {"  \t", {u"Fix the Build"_s, u"Café menu"_s, u"fix docs"_s}},
        {" FIX ", {u"Fix the Build"_s, u"fix docs"_s}},
        {"cafe", {}},
        {"CAFÉ", {u"Café menu"_s}},
    };
    TaskPickerModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTasks(three);
    for (const Case &c : cases) {
        model.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(titles(model), c.shown) << c.query;
        QList<QString> matched;
        // The static filter must agree with the rows the model shows for the same query.
        for (const Job &job : TaskPickerModel::matching(three, QString::fromUtf8(c.query)))
            matched.append(*job.title);
        EXPECT_EQ(matched, c.shown) << c.query;
    }
    model.setQuery(u"  zz "_s);
    EXPECT_EQ(model.emptyText(), u"Nothing matches “zz”"_s);
    // The query "zz" still stands here, yet an empty task list takes precedence in the message.
    model.setTasks({});
    EXPECT_EQ(model.emptyText(), u"No tasks yet"_s);
}

TEST(TaskPickerModel, ArrowsWrapReturnPicksEscapeCloses)
{
    TaskPickerModel model;
    model.setTasks(three);
    EXPECT_EQ(model.lit(), 0);
    model.handle(Key::up);
    EXPECT_EQ(model.lit(), 2) << "up from the first row";
    model.handle(Key::down);
    EXPECT_EQ(model.lit(), 0) << "down from the last row";
    // From row 0 this lights row 1, so the pick below must carry job b.
    model.handle(Key::down);
    const TaskPickerModel::Outcome picked = model.handle(Key::pick);
    EXPECT_EQ(picked.kind, Kind::pick);
    EXPECT_EQ(picked.job->id, u"b"_s);
    EXPECT_EQ(model.handle(Key::close).kind, Kind::close);

    model.setQuery(u"fix"_s);
    EXPECT_EQ(model.lit(), 0) << "typing highlights the first match";
    model.setQuery(u"docs"_s);
    model.handle(Key::up);
    EXPECT_EQ(model.lit(), 0) << "one row stays highlighted";

    // With no rows the highlight stays at 0 although row 0 doesn't exist, so a pick has to answer
    // none instead of a job.
    model.setQuery(u"nothing"_s);
    model.handle(Key::down);
    EXPECT_EQ(model.lit(), 0);
    EXPECT_EQ(model.handle(Key::pick).kind, Kind::none);
}

TEST(TaskPickerModel, AShrinkingListHighlightsItsLastRow)
{
    TaskPickerModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTasks(three);
    model.setLit(2);
    // Created after setLit, so it hears just the signals of the shrink, where the highlight drops
    // from 2 to 1.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setTasks(three.mid(0, 2));
    EXPECT_EQ(model.lit(), 1);
    EXPECT_TRUE(model.data(model.index(1), TaskPickerModel::LitRole).toBool());
    EXPECT_FALSE(changed.isEmpty()) << "the newly lit row repaints";
    EXPECT_EQ(model.handle(Key::pick).job->id, u"b"_s);
}

TEST(TaskPickerModel, RowsReadTheirStatusAndWhetherAttached)
{
    TaskPickerModel model;
    model.setTasks(three);
    model.setPicked({u"c"_s});
    const QModelIndex third = model.index(2);
    EXPECT_EQ(model.data(third, Qt::AccessibleTextRole).toString(), u"fix docs, Queued"_s);
    EXPECT_TRUE(model.data(third, TaskPickerModel::PickedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), TaskPickerModel::PickedRole).toBool());
    EXPECT_EQ(model.data(model.index(0), TaskPickerModel::StatusRole).toString(), u"Running"_s);
    EXPECT_EQ(model.data(model.index(1), TaskPickerModel::StatusRole).toString(), u"Done"_s);
}

} // namespace
} // namespace talvo::test
