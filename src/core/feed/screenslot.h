#pragma once

// The screen the feed's parts ask: the application's front once it has set itself, else
// nothing on screen and no talk. The parts hold this slot, so a front that comes and goes
// never has to be handed to each of them again.

#include "core/feed/feedscreen.h"

namespace talvo {

class ScreenSlot final : public FeedScreen
{
public:
    // None: nothing is on screen. The screen outlives the slot or unsets itself.
    void set(FeedScreen *screen) { m_screen = screen; }

    bool windowOpen() const override { return m_screen && m_screen->windowOpen(); }
    bool windowShows(const AlertPlace &place) const override { return m_screen && m_screen->windowShows(place); }
    QSet<QString> jobsOnScreen() const override { return m_screen ? m_screen->jobsOnScreen() : QSet<QString>(); }
    void jobGone(const QString &id) override
    {
        if (m_screen)
            m_screen->jobGone(id);
    }
    std::optional<QString> talkWords() const override { return m_screen ? m_screen->talkWords() : std::nullopt; }
    void talkListed(const QString &conversation) override
    {
        if (m_screen)
            m_screen->talkListed(conversation);
    }
    bool takeTalkAnswer(const QString &conversation) override
    {
        return m_screen && m_screen->takeTalkAnswer(conversation);
    }
    bool pillShowsTalk() const override { return m_screen && m_screen->pillShowsTalk(); }
    void tellArrival(const QString &key, const QString &sentence) override
    {
        if (m_screen)
            m_screen->tellArrival(key, sentence);
    }

private:
    FeedScreen *m_screen = nullptr;
};

} // namespace talvo
