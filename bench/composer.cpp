// What the composer costs per key: a key typed into a 2,000-line draft (the box measures its
// lines once per change, never past what it can show), the task picker's rows narrowing 5,000
// jobs as a search is typed and taken back (the model alone and through the picker's field and
// list), and the usage gauge's rows made from 50 accounts.
#include "core/composer/tray.h"
#include "core/composer/usagerow.h"
#include "core/models/taskpickermodel.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/taskpicker.h"

#include "support/feedviewfixture.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

QList<Job> fiveThousandJobs()
{
    static const QList<QString> words{QStringLiteral("Fix"),     QStringLiteral("Write"),  QStringLiteral("Review"),
                                      QStringLiteral("Upgrade"), QStringLiteral("Remove"), QStringLiteral("Explain")};
    QList<Job> jobs;
    for (int i = 0; i < 5000; ++i) {
        Job job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.title =
            words.at(i % words.size()) + QStringLiteral(" the flaky test number %1 in module %2").arg(i).arg(i % 37);
        jobs.append(job);
    }
    return jobs;
}

// Types a search forwards and takes it back, one character per iteration.
template<typename SetQuery>
void typeAndTakeBack(benchmark::State &state, SetQuery setQuery)
{
    const QString typed = QStringLiteral("fix the flaky test number 12");
    qsizetype at = 0;
    int step = 1;
    for (auto _ : state) {
        at += step;
        if (at == typed.size() || at == 0)
            step = -step;
        setQuery(typed.left(at));
    }
}

void typingIntoALongDraft(benchmark::State &state)
{
    Tray tray;
    MessageBox box(tray);
    box.setUsage(QList<UsageRow>{});
    box.setAttachments(true);
    box.resize(560, box.heightForWidth(560));
    box.show();
    QString draft;
    for (int line = 0; line < 2000; ++line)
        draft += QStringLiteral("Line %1 of a long draft that someone pasted into the box\n").arg(line);
    box.setText(draft);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(box.editor(), &press);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(typingIntoALongDraft)->Unit(benchmark::kMillisecond);

void narrowingFiveThousandTasks(benchmark::State &state)
{
    TaskPickerModel model;
    model.setTasks(fiveThousandJobs());
    model.setPicked({QStringLiteral("job-7")});
    typeAndTakeBack(state, [&](const QString &query) {
        model.setQuery(query);
        benchmark::DoNotOptimize(model.rowCount());
    });
}
BENCHMARK(narrowingFiveThousandTasks)->Unit(benchmark::kMillisecond);

void pickerNarrowingFiveThousandTasks(benchmark::State &state)
{
    TaskPicker picker(fiveThousandJobs(), {QStringLiteral("job-7")});
    picker.popUp(QRect(0, 600, 560, 46), 560);
    typeAndTakeBack(state, [&](const QString &query) {
        picker.search()->setText(query);
        QCoreApplication::processEvents();
    });
}
BENCHMARK(pickerNarrowingFiveThousandTasks)->Unit(benchmark::kMillisecond);

// A job of 5,000 changes while the box follows the jobs and a task is attached: its chip reads
// the offered jobs again. The shared models follow the change too.
void aJobChangingBesideABoxWithATask(benchmark::State &state)
{
    test::FeedViewFixture feed;
    feed.store.resetJobs(fiveThousandJobs());
    Tray tray;
    tray.setTasks({QStringLiteral("job-7")});
    MessageBox box(tray);
    box.setAttachments(true);
    box.followTasks(feed.view());
    Job job = feed.store.jobs().at(100);
    int step = 0;
    for (auto _ : state) {
        job.title = QStringLiteral("Renamed %1").arg(++step);
        feed.store.upsertJob(job);
    }
}
BENCHMARK(aJobChangingBesideABoxWithATask)->Unit(benchmark::kMillisecond);

void gaugeRowsOfFiftyAccounts(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<AccountState> accounts;
    for (int i = 0; i < 50; ++i) {
        AccountState account;
        account.account.id = QString::number(i);
        account.account.agent = QStringLiteral("claude");
        account.label = QStringLiteral("Pro");
        account.sevenDay = i / 50.0;
        account.sevenDayResets = now.addDays(2);
        accounts.append(account);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UsageRow::warningLevel(UsageRow::rows(accounts, now)));
}
BENCHMARK(gaugeRowsOfFiftyAccounts)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
