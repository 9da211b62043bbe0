// The task page's parts that keep a widget per runner id (follow-ups, "Use … anyway" buttons,
// move chips): an id sent twice is one widget, the first, and no update leaves one behind.
#include "ui/design/pillbutton.h"
#include "ui/pages/task/movepanel.h"
#include "ui/pages/task/tasksections.h"
#include "ui/pages/task/timeline/timelineblocks.h"
#include "ui/pages/task/waitingactions.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

AccountState account(const QString &id, const QString &name)
{
    AccountState state;
    state.account = Account{id, u"claude"_s, name, u"me"_s, std::nullopt};
    state.label = name;
    return state;
}

// The widgets of `kind` that a widget holds: a widget left behind by an update still counts.
template<typename Kind>
qsizetype held(const QWidget &widget)
{
    return widget.findChildren<Kind *>().size();
}

TEST(RepeatedIds, AFollowUpListedTwiceIsOneRow)
{
    TaskSections sections;
    Job followUp;
    followUp.id = u"j-2"_s;
    followUp.request = u"Log each retry"_s;
    TaskSections::View view;
    view.job.id = u"j-1"_s;
    const qsizetype before = held<QLabel>(*sections.followUpsSection());
    for (int update = 0; update < 3; ++update) {
        view.followUps = {{followUp, u"Work"_s}, {followUp, u"Work"_s}};
        sections.update(view);
        qsizetype requests = 0;
        for (const QLabel *label : sections.followUpsSection()->findChildren<QLabel *>())
            requests += label->text() == followUp.request;
        EXPECT_EQ(requests, 1) << "update " << update;
    }
    view.followUps.clear();
    sections.update(view);
    EXPECT_EQ(held<QLabel>(*sections.followUpsSection()), before) << "every row went with its job";
}

TEST(RepeatedIds, AnAccountListedTwiceIsOneButtonAndOneLine)
{
    WaitingActions actions;
    TaskPageRules::Waiting waiting;
    waiting.accounts = {account(u"a"_s, u"Work"_s), account(u"b"_s, u"Home"_s), account(u"a"_s, u"Work again"_s)};
    for (int update = 0; update < 3; ++update) {
        actions.update(waiting, false);
        EXPECT_EQ(held<PillButton>(actions), 3 + 2) << "Start now, Move to…, Dismiss and one per account";
        EXPECT_EQ(actions.reserveLines().size(), 2);
        ASSERT_NE(actions.accountButton(u"a"_s), nullptr);
        EXPECT_TRUE(actions.accountButton(u"a"_s)->text().contains(u"Work"_s));
        EXPECT_FALSE(actions.accountButton(u"a"_s)->text().contains(u"again"_s));
    }
}

TEST(RepeatedIds, AMoveChipListedTwiceIsOneChip)
{
    Job job;
    job.id = u"j-1"_s;
    job.agent = u"claude"_s;
    // The runner's models repeat one and name the fixed "default" choice again.
    MovePanel panel(job, {{u"claude"_s, {u"default"_s, u"opus"_s, u"opus"_s}}},
                    [](MoveTarget) -> QCoro::Task<> { co_return; });
    const QList<AccountState> accounts{account(u"a"_s, u"Work"_s), account(u"a"_s, u"Work again"_s)};
    for (int update = 0; update < 3; ++update) {
        panel.update(job, accounts);
        EXPECT_EQ(panel.modelChips().size(), 3) << "as it is, the settings default, opus";
        EXPECT_EQ(panel.accountChips().size(), 2) << "the automatic choice and the account";
        EXPECT_EQ(held<MoveChip>(panel),
                  panel.agentChips().size() + panel.accountChips().size() + panel.modelChips().size())
            << "a chip left behind";
    }
}

} // namespace
} // namespace talvo::test
