#pragma once

// What a view reads of the feed: the store of the mirror, the conversation shown, the list of
// conversations, the feed's clock and the long-lived item models. Everything is read-only or
// an item model, so a view given one cannot change the mirror; it acts through the actions.
// A copy is a handful of pointers: pass it by value. What it refers to outlives the views.
//
// The item models sit a layer above the feed: FeedModels (core/models) makes them once and
// hands out the view that carries them. The feed's own view() carries none.

#include "core/feed/feedstore.h"

#include <QDateTime>

#include <functional>
#include <utility>

namespace talvo {

class ConversationList;
class ConversationListModel;
class ConversationModel;
class ConversationTurnsModel;
class InboxModel;
class JobListModel;
class JobWatch;
class PermissionHistoryModel;

class FeedView
{
public:
    using Clock = std::function<QDateTime()>;

    // Shared by every view; a QAbstractItemView can show each.
    struct Models
    {
        JobListModel *jobs = nullptr;
        InboxModel *inbox = nullptr;
        ConversationListModel *conversations = nullptr;
        PermissionHistoryModel *permissions = nullptr;
        ConversationTurnsModel *turns = nullptr; // of the conversation shown
        JobWatch *watch = nullptr; // one job's changes, for the views of that job
    };

    // Without models: withModels() adds them.
    FeedView(const FeedStore &store, const ConversationModel &conversation, const ConversationList &conversations,
             Clock clock)
        : m_store(&store)
        , m_conversation(&conversation)
        , m_conversations(&conversations)
        , m_clock(std::move(clock))
    {
    }

    // The mirror and the signals of its areas and job rows.
    const FeedStore &store() const { return *m_store; }
    const FeedState &state() const { return m_store->state(); }
    const ConversationModel &conversation() const { return *m_conversation; }
    const ConversationList &conversations() const { return *m_conversations; }
    // "Now" by the feed's clock, which tests move by hand.
    QDateTime now() const { return m_clock(); }
    const Clock &clock() const { return m_clock; }
    const Models &models() const { return m_models; }

    FeedView withModels(Models models) const
    {
        FeedView view = *this;
        view.m_models = models;
        return view;
    }

private:
    const FeedStore *m_store;
    const ConversationModel *m_conversation;
    const ConversationList *m_conversations;
    Clock m_clock;
    Models m_models;
};

} // namespace talvo
