// What the first-launch window costs on the main thread: switching steps with the paint that
// follows (at most 16 ms at 640 × 580), and new words of the voice input, which must repaint
// the listening card's own parts and nothing else.
#include "ui/onboarding/firstlaunchwindow.h"
#include "ui/onboarding/listeningcard.h"
#include "ui/onboarding/pages.h"

#include "core/app/firstlaunchmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/composer/voice.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"

#include "support/fakerecognizer.h"
#include "support/thiscomputer.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Counts the paints of every widget under a window, and those inside one part of it.
class PaintCount : public QObject
{
public:
    PaintCount(QWidget *window, QWidget *part)
        : m_part(part)
    {
        window->installEventFilter(this);
        for (QWidget *child : window->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    qint64 inside = 0;
    qint64 outside = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            (widget == m_part || m_part->isAncestorOf(widget) ? inside : outside) += 1;
        }
        return false;
    }

private:
    QWidget *m_part;
};

struct Window
{
    Window()
    {
        voice.listen(TalkKey::Key::controlOption, {});
        while (recognizers.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        FirstLaunchModel::Parts parts{feed, voice, item, {}, {}, {}};
        window = std::make_unique<FirstLaunchWindow>(
            std::make_unique<FirstLaunchModel>(std::move(parts), FirstLaunchStep::talk, false), nullptr);
        window->show();
        QApplication::processEvents();
    }

    QTemporaryDir home;
    Settings settings{home.filePath(u"settings.conf"_s)};
    test::ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    RunnerLoginItem item{RunnerLoginItem::Setup{.unitFolder = home.filePath(u"units"_s), .home = home.path()}};
    std::shared_ptr<test::FakeHearing> hearing = std::make_shared<test::FakeHearing>();
    QList<test::FakeRecognizer *> recognizers;
    Voice voice{{test::fakeRecognizers(hearing, &recognizers), test::silentMicrophone, {}, {}}, nullptr};
    std::unique_ptr<FirstLaunchWindow> window;
};

void switchAStepAndPaint(benchmark::State &state)
{
    Window w;
    FirstLaunchModel &model = w.window->model();
    bool on = true;
    for (auto _ : state) {
        model.move(on ? +1 : -1);
        on = !on;
        w.window->repaint();
    }
    state.counters["step"] = double(static_cast<int>(model.step()));
}
BENCHMARK(switchAStepAndPaint)->Unit(benchmark::kMillisecond);

void newWordsRepaintTheCardAlone(benchmark::State &state)
{
    Window w;
    ListeningCard *card = w.window->talkPage()->listeningCard();
    PaintCount paints(w.window.get(), card);
    int said = 0;
    for (auto _ : state) {
        w.recognizers.last()->hear(u"open a pull request "_s + QString::number(++said % 10), false);
        QApplication::processEvents();
    }
    state.counters["card paints"] = double(paints.inside) / double(state.iterations());
    state.counters["other paints"] = double(paints.outside);
}
BENCHMARK(newWordsRepaintTheCardAlone)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
