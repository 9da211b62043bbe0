#pragma once

// The long-lived item models over one feed, made once by whoever makes the feed and shared by
// every view through view(). They live as long as this owner, which goes before the feed.

#include "core/feed/feedview.h"

#include <QObject>

namespace talvo {

class FeedModels : public QObject
{
    Q_OBJECT
public:
    // `feed` is the feed's own view, without models.
    explicit FeedModels(const FeedView &feed, QObject *parent = nullptr);

    // The feed, with these models.
    const FeedView &view() const { return m_view; }

private:
    FeedView m_view;
};

} // namespace talvo
