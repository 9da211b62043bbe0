/*
 * Keeps the stage's fixed size in step with the feed. Inbox and permission changes and the deck's
 * tick all end in resize(), which asks HomeDeck for the size at the latest time held.
 */
#include "ui/pages/home/stagedtalvo.h"

#include "core/app/homedeck.h"
#include "ui/pages/home/onstage.h"

#include <QHBoxLayout>

namespace talvo {

// The feed is moved into m_feed, so the first time is read from the member.
StagedTalvo::StagedTalvo(FeedView feed, TalvoCharacter *character, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_stage(new OnStage(character))
    , m_now(m_feed.now())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_stage, 0, Qt::AlignCenter);
    const FeedStore &store = m_feed.store();
    connect(&store, &FeedStore::inboxChanged, this, &StagedTalvo::resize);
    connect(&store, &FeedStore::permissionsChanged, this, &StagedTalvo::resize);
    resize();
}

void StagedTalvo::tick(const QDateTime &now)
{
    m_now = now;
    resize();
}

void StagedTalvo::resize()
{
    // A feed event uses the time of the latest tick, as the deck does.
    m_stage->setFixedSize(HomeDeck::stageSize(m_feed.state(), m_now));
}

} // namespace talvo
