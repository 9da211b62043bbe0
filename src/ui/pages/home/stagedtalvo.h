#pragma once

// The stage the character stands on: large while nothing waits on the user, smaller while
// a decision or permission card waits, so that the deck below gets the room. Changed keys do
// not shrink it. It follows the feed's inbox and permission requests, and the deck's tick.

#include "core/feed/feedview.h"

#include <QDateTime>
#include <QWidget>

namespace talvo {

class OnStage;
class TalvoCharacter;

class StagedTalvo : public QWidget
{
    Q_OBJECT
public:
    StagedTalvo(FeedView feed, TalvoCharacter *character, QWidget *parent = nullptr);

    OnStage *stage() const { return m_stage; }
    // Works the size out again at `now`.
    void tick(const QDateTime &now);

private:
    void resize();

    FeedView m_feed;
    OnStage *m_stage;
    QDateTime m_now;
};

} // namespace talvo
