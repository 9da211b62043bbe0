#include "core/feed/runnerfeed.h"

#include "core/feed/conversationlist.h"
#include "core/platform/error.h"
#include "core/platform/offthread.h"

#include <QPointer>

namespace talvo {

namespace {

// Reads the kept file on a thread of its own: thousands of jobs take a while to decode.
QCoro::Task<std::optional<KeptAnswers::Restored>> readOffThread(KeptAnswers kept, QString url)
{
    return runOffThread<std::optional<KeptAnswers::Restored>>(
        [kept = std::move(kept), url = std::move(url)] { return kept.read(url); });
}

} // namespace

QCoro::Task<> RunnerFeed::loadKeptAnswers(QString url)
{
    QPointer<RunnerFeed> self(this);
    const qint64 changes = m_followed.runnerChanges();
    std::optional<KeptAnswers::Restored> restored;
    bool unreadable = false;
    try {
        QCoro::Task<std::optional<KeptAnswers::Restored>> reading = readOffThread(m_kept, url);
        restored = co_await reading;
    } catch (const Error &) {
        unreadable = true;
    }
    // The runner's version arrives with its first answers: from then on the connect keeps
    // the file and owns the lists, and the kept answers would only be stale.
    if (!self || m_followed.runnerChanges() != changes || state().runner.version)
        co_return;
    if (unreadable)
        m_kept.forget();
    if (!restored)
        co_return;

    // Only the runner on this computer lists its conversations to the feed.
    if (state().runner.local && restored->conversations)
        m_conversations->apply(*restored->conversations);
    // One change: nobody sees the kept jobs without their extras and the inbox.
    m_store->edit({FeedArea::runner, FeedArea::inbox, FeedArea::permissions}, [&](FeedState &) {
        setPreparedJobs(std::move(restored->jobs));
        setExtras(std::move(restored->extras));
        if (restored->inbox) {
            setInbox(std::move(*restored->inbox));
            setInboxWords(std::move(restored->words));
        }
        setShowingKept(true);
    });
}

} // namespace talvo
