#include "core/app/jobpanecontroller.h"

#include "core/feed/feedstore.h"
#include "core/platform/error.h"
#include "support/awaittask.h"

#include <QCoroTimer>
#include <QHash>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Face = JobPaneController::Face;

Job job(const QString &id, const QString &title = u"A task"_qs)
{
    Job made;
    made.id = id;
    made.title = title;
    return made;
}

// Loads that wait until the test settles them, and the ids on screen, in the order told.
class JobPaneTest : public ::testing::Test
{
protected:
    JobPaneController::Calls calls()
    {
        JobPaneController::Calls made;
        // The coroutine is a member, not the lambda: a load outlives the pane that holds the lambda.
        made.load = [this](QString id) { return load(std::move(id)); };
        made.onScreen = [this](const QString &id, bool shown) {
            told.append((shown ? u"+"_qs : u"-"_qs) + id);
            if (shown)
                onScreen.insert(id);
            else
                onScreen.remove(id);
        };
        return made;
    }

    QCoro::Task<> load(QString id)
    {
        loads.append(id);
        ++running;
        while (!outcomes.contains(id))
            co_await QCoro::sleepFor(5ms);
        --running;
        if (const QString sentence = outcomes.value(id); !sentence.isEmpty())
            throw Error(sentence);
    }

    // Loads still waiting end before the fixture goes.
    void TearDown() override
    {
        for (const QString &id : std::as_const(loads))
            outcomes.insert(id, outcomes.value(id));
        ASSERT_TRUE(test::waitUntil([&] { return running == 0; }));
    }

    FeedStore store;
    QStringList loads;
    QHash<QString, QString> outcomes; // an empty sentence: the load returns
    QStringList told;
    QSet<QString> onScreen;
    int running = 0;
};

TEST_F(JobPaneTest, AFailedLoadBelongsToItsIdAndNeverShowsUnderAnother)
{
    JobPaneController pane(store, u"a"_qs, calls());
    pane.setShown(true);
    EXPECT_EQ(pane.face(), Face::skeleton);
    EXPECT_EQ(loads, QStringList{u"a"_qs});

    // a fails while shown: its sentence shows.
    outcomes.insert(u"a"_qs, u"The runner has no task a."_qs);
    ASSERT_TRUE(test::waitUntil([&] { return pane.face() == Face::problem; }));
    EXPECT_EQ(pane.problem(), u"The runner has no task a."_qs);

    // Pointed at b: the sentence goes, b loads, and the skeleton shows.
    pane.setId(u"b"_qs);
    EXPECT_EQ(pane.face(), Face::skeleton);
    EXPECT_FALSE(pane.problem());
    EXPECT_EQ(loads, (QStringList{u"a"_qs, u"b"_qs}));

    // c's load fails only after the pane has moved on to d: dropped.
    pane.setId(u"c"_qs);
    pane.setId(u"d"_qs);
    const int waiting = running;
    outcomes.insert(u"c"_qs, u"The runner has no task c."_qs);
    ASSERT_TRUE(test::waitUntil([&] { return running == waiting - 1; })); // c's load has failed
    test::spinFor(0ms);
    EXPECT_EQ(pane.face(), Face::skeleton);
    EXPECT_FALSE(pane.problem());

    // d arrives through the feed after its own failure: the page replaces the sentence.
    outcomes.insert(u"d"_qs, u"Still reconnecting\u2026"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return pane.face() == Face::problem; }));
    store.upsertJob(job(u"d"_qs));
    EXPECT_EQ(pane.face(), Face::page);
    EXPECT_EQ(pane.job()->id, u"d"_qs);
}

TEST_F(JobPaneTest, TheIdIsOnScreenOnlyWhileShown)
{
    store.upsertJob(job(u"a"_qs));
    outcomes.insert(u"a"_qs, {});
    outcomes.insert(u"b"_qs, {});
    {
        JobPaneController pane(store, u"a"_qs, calls());
        EXPECT_EQ(pane.face(), Face::page) << "a job in the feed shows at once";
        EXPECT_TRUE(told.isEmpty()) << "not shown yet";
        EXPECT_TRUE(loads.isEmpty());

        pane.setShown(true);
        EXPECT_EQ(onScreen, QSet<QString>{u"a"_qs});
        EXPECT_EQ(loads, QStringList{u"a"_qs}) << "a shown job still loads";

        pane.setId(u"b"_qs);
        EXPECT_EQ(told, (QStringList{u"+a"_qs, u"-a"_qs, u"+b"_qs})) << "the old id leaves before the new comes";
        EXPECT_EQ(pane.face(), Face::skeleton);

        pane.setShown(false);
        EXPECT_TRUE(onScreen.isEmpty());
        pane.setId(u"a"_qs); // hidden: nothing goes on screen, nothing loads
        EXPECT_TRUE(onScreen.isEmpty());
        EXPECT_EQ(loads, (QStringList{u"a"_qs, u"b"_qs}));

        pane.setShown(true);
        EXPECT_EQ(onScreen, QSet<QString>{u"a"_qs});
    }
    EXPECT_TRUE(onScreen.isEmpty()) << "a pane that goes takes its id off screen";
}

} // namespace
} // namespace talvo
