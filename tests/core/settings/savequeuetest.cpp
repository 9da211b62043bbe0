/*
 * Checks that edits made during a save wait their turn, and that a failure or a clear leaves
 * nothing half applied. The queue gets put() as its sender, so each save is a PUT to fake runner
 * A, and the JSON of the answer is handed back to the queue. The tests hold that answer back with
 * delayUntil, act in the gap, then let it go and compare the bodies that arrived with what the
 * queue shows.
 */
#include "core/settings/savequeue.h"
#include "core/runner/runnerfetch.h"
#include "settingsfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Sends the whole record as the sharing page does, and reads the runner's record back raw.
QCoro::Task<QJsonObject> put(Runner runner, QJsonObject whole)
{
    // The parameters are values, as a reference into the caller could dangle while the coroutine
    // is suspended here. An answer that isn't a JSON object comes back as an empty one.
    const QByteArray body =
        co_await send(std::move(runner), RunnerCall::put(RunnerPath("v1/talvid/sharing/mac"), whole));
    co_return QJsonDocument::fromJson(body).object();
}

class SaveQueueFixture : public SettingsFixture
{
protected:
    SaveQueue queue{[this](QJsonObject whole) { return put(a.runner(), std::move(whole)); }};

    QJsonArray people() const { return queue.pending().value(u"people"_s).toArray(); }

    // A switch of one person, as the page applies it to the copy it shows.
    void toggle(const QString &owner)
    {
        // Built on pending(), not base(), so a switch made during a save keeps the earlier one:
        // after zed, adding bo gives [zed, bo].
        QJsonArray list = people();
        list.append(owner);
        queue.change({{u"people"_s, list}});
    }

    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> sent;
        for (const RecordedRequest &request : a.requests())
            if (request.method == "PUT")
                sent.append(QJsonDocument::fromJson(request.body).object());
        return sent;
    }
};

TEST_F(SaveQueueFixture, ChangesMadeWhileASaveIsHeldAllReachTheRunnerInOrder)
{
    bool released = false;
    a.on("PUT", "/v1/talvid/sharing/mac",
         FakeAnswer::json(200, R"({"on":true,"people":["zed"],"later":7})").delayUntil([&] { return released; }));
    queue.setBase({{u"on"_s, true}, {u"people"_s, QJsonArray()}, {u"later"_s, 7}});
    QSignalSpy saved(&queue, &SaveQueue::saved);

    toggle(u"zed"_s);
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 1; }));
    toggle(u"bo"_s); // while PUT 1 is held
    EXPECT_TRUE(queue.isSaving());
    EXPECT_EQ(people(), (QJsonArray{u"zed"_s, u"bo"_s}));
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).size(), 1) << "a second save went out while the first was on its way";

    // Set before the release, because the second PUT may go out as soon as the first is answered.
    a.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(200, R"({"on":true,"people":["zed","bo"],"later":7})"));
    released = true;
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 2; }));
    EXPECT_FALSE(queue.isSaving());
    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 2);
    // The first body was fixed when PUT 1 left, so bo is only in the second.
    EXPECT_EQ(sent.at(0).value(u"people"_s).toArray(), QJsonArray{u"zed"_s});
    EXPECT_EQ(sent.at(1).value(u"people"_s).toArray(), (QJsonArray{u"zed"_s, u"bo"_s}));
    for (const QJsonObject &body : sent)
        EXPECT_EQ(body.value(u"later"_s).toInt(), 7) << "a key the runner added was dropped";
    EXPECT_EQ(queue.base().value(u"people"_s).toArray(), (QJsonArray{u"zed"_s, u"bo"_s}));
}

TEST_F(SaveQueueFixture, AFailureDropsTheWaitingEditsAndSaysWhy)
{
    a.on("PUT", "/v1/talvid/sharing/mac", FakeAnswer::json(409, R"({"error":"Sharing is being set up."})"));
    queue.setBase({{u"people"_s, QJsonArray()}});
    QSignalSpy failed(&queue, &SaveQueue::failed);
    toggle(u"zed"_s);
    // Waits behind zed's save, so this is the edit the 409 must drop along with zed's.
    toggle(u"bo"_s);
    ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), u"Sharing is being set up."_s);
    // Gives a second PUT, if one was wrongly sent, the time to arrive before the calls are
    // counted.
    ASSERT_TRUE(a.passLaterRequest());
    EXPECT_EQ(calls(a).size(), 1);
    EXPECT_FALSE(queue.isSaving());
    EXPECT_TRUE(people().isEmpty()) << "the page shows the runner's record again";
}

TEST_F(SaveQueueFixture, AnotherRunnersAnswerLandsNowhere)
{
    bool cleared = false;
    a.on("PUT", "/v1/talvid/sharing/mac",
         FakeAnswer::json(200, R"({"people":["zed"]})").delayUntil([&] { return cleared; }));
    QSignalSpy saved(&queue, &SaveQueue::saved);
    toggle(u"zed"_s);
    ASSERT_TRUE(waitUntil([&] { return a.requests().size() == 1; }));
    // No base was set, so the base is empty before the answer and must stay so: a base holding zed
    // would mean the old record landed after the clear.
    queue.clear();
    cleared = true;
    ASSERT_TRUE(answered(a));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(queue.base().isEmpty());
}

} // namespace
} // namespace talvo::test
