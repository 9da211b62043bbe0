#pragma once

// What a view reads, without a runner, a keyring or checks: a store to edit, the conversation
// and its list, a clock moved by hand, and the item models over them as the application
// shares them. A view test builds one, hands view() to the view and edits the store.

#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedstore.h"
#include "core/feed/feedview.h"
#include "core/models/feedmodels.h"

#include <QDateTime>
#include <QTimeZone>

namespace talvo::test {

struct FeedViewFixture
{
    FeedStore store;
    ConversationModel conversation;
    ConversationList conversations{conversation};
    QDateTime now{QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()};
    FeedModels models{FeedView(store, conversation, conversations, [this] { return now; })};

    const FeedView &view() const { return models.view(); }

    // The runner followed: on this computer or elsewhere, and how the connection stands.
    void setRunner(const RunnerConnection &connection, bool local = false)
    {
        store.edit(FeedArea::runner, [&](FeedState &state) {
            state.runner.connection = connection;
            state.runner.local = local;
        });
    }
};

} // namespace talvo::test
