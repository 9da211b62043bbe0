// What the composer's pure parts cost per key: the task picker's rows narrowing 5,000 jobs as
// a search is typed and taken back, and the usage gauge's rows made from 50 accounts.
#include "core/composer/usagerow.h"
#include "core/models/taskpickermodel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

void narrowingFiveThousandTasks(benchmark::State &state)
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
    TaskPickerModel model;
    model.setTasks(jobs);
    model.setPicked({QStringLiteral("job-7")});
    const QString typed = QStringLiteral("fix the flaky test number 12");
    qsizetype at = 0;
    int step = 1;
    for (auto _ : state) {
        // One key: a letter typed, or taken back once the whole search is there.
        at += step;
        if (at == typed.size() || at == 0)
            step = -step;
        model.setQuery(typed.left(at));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(narrowingFiveThousandTasks)->Unit(benchmark::kMillisecond);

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

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
