#include "core/feed/feedfollow.h"

#include "core/feed/conversationlist.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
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

QCoro::Task<> FeedFollow::loadKeptAnswers(QString url)
{
    QPointer<FeedFollow> self(this);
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
    if (!self || m_followed.runnerChanges() != changes || m_store.state().runner.version)
        co_return;
    if (unreadable)
        m_kept.forget();
    if (!restored)
        co_return;

    showKept(*std::move(restored));
}

void FeedFollow::showKept(KeptAnswers::Restored restored)
{
    // Only the runner on this computer lists its conversations to the feed.
    if (m_store.state().runner.local && restored.conversations)
        m_parts.conversations.apply(*restored.conversations);
    // One change: nobody sees the kept jobs without their extras and the inbox.
    m_store.edit({FeedArea::runner, FeedArea::inbox, FeedArea::permissions}, [&](FeedState &held) {
        m_store.resetPreparedJobs(std::move(restored.jobs));
        m_parts.permissions.setExtras(std::move(restored.extras));
        if (restored.inbox) {
            held.inbox.items = std::move(*restored.inbox);
            held.inbox.words = std::move(restored.words);
        }
        held.runner.showingKept = true;
    });
}

void FeedFollow::keptAnswersWritten(KeptAnswers::Kept kept)
{
    m_keptNow = std::move(kept);
    m_keptStale = false;
    m_keepAgain.stop();
}

void FeedFollow::keptAnswersChanged()
{
    // Only what the live runner said is kept: the kept answers on show are the file's own.
    if (!m_keptNow || !m_store.state().runner.connection.isLive() || m_store.state().runner.showingKept)
        return;
    m_keptStale = true;
    if (!m_keepAgain.isActive())
        m_keepAgain.start(); // not moved on by later changes: a busy feed is kept every interval
}

QCoro::Task<> FeedFollow::keepAgain()
{
    if (!m_keptStale || !m_keptNow)
        co_return;
    QPointer<FeedFollow> self(this);
    m_keptStale = false;
    const qint64 changes = m_followed.runnerChanges();
    // Rows are shared and never change in place: the thread reads them as they are now.
    QCoro::Task<KeptAnswers::Kept> bringing = runOffThread<KeptAnswers::Kept>(
        [kept = *m_keptNow, jobs = m_store.state().jobs, inbox = m_store.state().inbox.items,
         conversations = m_parts.conversations.items()] {
            return KeptAnswers::brought(kept, jobs, inbox, conversations);
        });
    KeptAnswers::Kept brought = co_await std::move(bringing);
    if (!self || m_followed.runnerChanges() != changes || !m_keptNow)
        co_return;
    m_keptNow = brought;
    QCoro::Task<> keeping = m_kept.keep(std::move(brought));
    co_await std::move(keeping);
}

void FeedFollow::keepBeforeQuit()
{
    if (!m_keptStale || !m_keptNow)
        return;
    m_keepAgain.stop();
    m_keptStale = false;
    m_keptNow = KeptAnswers::brought(*m_keptNow, m_store.state().jobs, m_store.state().inbox.items,
                                     m_parts.conversations.items());
    m_kept.keepNow(*m_keptNow);
}

} // namespace talvo
