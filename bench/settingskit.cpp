// What a settings card costs on the main thread: a keyed refresh of two hundred rows of which
// one changed, which must update that row alone, and laying out a group of two hundred rows
// whose labels wrap at a new width, within 16 ms.
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setswitch.h"

#include "support/targetreporter.h" // bench/support

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

struct Rule
{
    QString id;
    QString text;

    bool operator==(const Rule &) const = default;
};

QList<Rule> rules(int count)
{
    QList<Rule> made;
    for (int i = 0; i < count; ++i)
        made.append({u"rule-"_s + QString::number(i), u"Allow git push in acme/web-"_s + QString::number(i)});
    return made;
}

void keyedRefreshWithOneChange(benchmark::State &state)
{
    SetCard card;
    const auto keyOf = [](const Rule &rule) { return rule.id; };
    const auto make = [](const Rule &rule) { return new SetRow(rule.text, new SetSwitch(rule.text)); };
    const auto update = [](QWidget *row, const Rule &rule) { static_cast<SetRow *>(row)->setLabel(rule.text); };
    QList<Rule> items = rules(int(state.range(0)));
    card.setRows<Rule>(items, keyOf, make, update);
    card.resize(600, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    qint64 updated = 0;
    qint64 other = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        items[items.size() / 2].text = flip ? u"Deny git push in acme/web"_s : u"Allow git push in acme/web"_s;
        const SetCard::Changes changes = card.setRows<Rule>(items, keyOf, make, update);
        updated += changes.updated;
        other += changes.added + changes.removed + changes.moved;
    }
    state.counters["updated per refresh"] = double(updated) / double(state.iterations());
    state.counters["other changes"] = double(other);
}
BENCHMARK(keyedRefreshWithOneChange)->Arg(200)->Unit(benchmark::kMillisecond);

void layOutAGroupOfRows(benchmark::State &state)
{
    SetGroup group(u"Permissions"_s, u"Rules the runner follows before it asks."_s);
    for (const Rule &rule : rules(int(state.range(0))))
        group.addRow(new SetRow(rule.text + u" — and every other push the agent makes to that repository"_s,
                                new SetSwitch(rule.text), u"Added by you"_s));
    group.resize(600, 400);
    group.show();
    QApplication::processEvents();
    int pass = 0;
    for (auto _ : state) {
        const int width = 500 + (pass++ % 150); // a width not seen in the last passes: every label wraps anew
        group.resize(width, group.heightForWidth(width));
        group.layout()->activate();
        benchmark::DoNotOptimize(group.card().height());
        // What the layout left for the event loop (the rows' own layout requests), as a turn
        // of the loop would take it before the next change; painting is not counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::Resize);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::Move);
    }
}
BENCHMARK(layOutAGroupOfRows)->Arg(200)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool layOutTarget = bench::timeTarget("layOutAGroupOfRows", 16);

} // namespace
} // namespace talvo
