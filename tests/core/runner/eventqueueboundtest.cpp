// The bound of what an event stream holds for a consumer that is busy elsewhere.
#include "core/runner/runnererror.h"
#include "core/runner/runnereventstream.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;

TEST(EventQueueBound, ABacklogPastEitherBoundDropsTheStreamWithASentence)
{
    // The connect, then five routine events of 7 bytes each, all before anyone reads.
    struct Case
    {
        const char *name;
        EventQueueBound bound;
        bool overflows;
    };
    const Case cases[] = {
        {"all fit", {6, 35}, false},
        {"one event too many", {5, 1024}, true},
        {"one byte too many", {100, 34}, true},
    };
    const EventQueueBound usual = eventQueueBound();
    const auto restore = qScopeGuard([usual] { setEventQueueBound(usual); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner fake;
        QByteArray five;
        for (int i = 0; i < 5; ++i)
            five += "event: routine\n\n";
        fake.on("GET", "/v1/events", FakeAnswer::eventStream().chunk(five).hold());
        setEventQueueBound(c.bound);
        RunnerEventStream stream = fake.runner().events();
        ASSERT_TRUE(test::waitUntil([&] { return fake.requests().size() == 1; }));
        // Everything arrives while nobody reads: a backlog past the bound ends the request, one
        // within it is held whole.
        if (c.overflows)
            ASSERT_TRUE(test::waitUntil([&] { return fake.isClientGone(0); }));
        else
            ASSERT_TRUE(test::waitUntil([&] { return stream.queued() == 6; }));

        if (!c.overflows) {
            for (int i = 0; i < 6; ++i)
                EXPECT_TRUE(awaitTask(stream.next()).has_value());
            EXPECT_FALSE(fake.isClientGone(0));
            continue;
        }
        try {
            awaitTask(stream.next());
            ADD_FAILURE() << "the backlog was kept";
        } catch (const RunnerError &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("The runner sent more events than Talvo could keep up with: "
                                     "it reconnects and loads everything again."));
            EXPECT_EQ(error.status(), std::nullopt);
        }
        EXPECT_TRUE(test::waitUntil([&] { return fake.isClientGone(0); }));
        EXPECT_THROW(awaitTask(stream.next()), RunnerError); // and it stays ended
    }
}

} // namespace
} // namespace talvo
