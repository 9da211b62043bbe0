#pragma once

// What the window's benchmarks read: a store to fill, the conversation and its list, the window's
// state over a settings file of its own, and a FeedView whose clock stands still at `benchNow`.

#include "core/app/chatstate.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedview.h"
#include "core/platform/settings.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

namespace talvo::bench {

inline const QDateTime benchNow{QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()};

struct BenchFeed
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    FeedStore store;
    ConversationModel conversation;
    ConversationList conversations{conversation};
    ChatState state{settings};
    FeedView view{store, conversation, conversations, [] { return benchNow; }};

    // The runner answering, as a window shows it most of the time.
    void followLiveRunner()
    {
        store.edit(FeedArea::runner, [](FeedState &held) { held.runner.connection = RunnerConnection::live(); });
    }
};

} // namespace talvo::bench
