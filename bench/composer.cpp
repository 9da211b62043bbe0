// What the composer costs per key: a key typed into a 2,000-line draft (the box measures its
// lines once per change, never past what it can show), and the task picker narrowing 5,000
// jobs as a search is typed and taken back.
#include "core/composer/tray.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/taskpicker.h"
#include "ui/design/appearance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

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
    QList<Job> jobs;
    static const QList<QString> words{QStringLiteral("Fix"),     QStringLiteral("Write"),  QStringLiteral("Review"),
                                      QStringLiteral("Upgrade"), QStringLiteral("Remove"), QStringLiteral("Explain")};
    for (int i = 0; i < 5000; ++i) {
        Job job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.title =
            words.at(i % words.size()) + QStringLiteral(" the flaky test number %1 in module %2").arg(i).arg(i % 37);
        jobs.append(job);
    }
    TaskPicker picker(jobs, {QStringLiteral("job-7")});
    picker.popUp(QRect(0, 600, 560, 46), 560);
    const QString typed = QStringLiteral("fix the flaky test number 12");
    qsizetype at = 0;
    int step = 1;
    for (auto _ : state) {
        // One key: a letter typed, or taken back once the whole search is there.
        at += step;
        if (at == typed.size() || at == 0)
            step = -step;
        picker.search()->setText(typed.left(at));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(narrowingFiveThousandTasks)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    talvo::applyAppearance();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
