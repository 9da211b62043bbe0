#pragma once

// A screen for the feed's tests: what the window shows, the jobs on screen and the spoken
// talk are plain fields the test sets and reads.

#include "core/feed/alertplace.h"
#include "core/feed/feedscreen.h"

#include <functional>

namespace talvo::test {

class TestScreen : public FeedScreen
{
public:
    bool windowOpen() const override { return open(); }
    bool windowShows(const AlertPlace &place) const override { return shows(place); }
    QSet<QString> jobsOnScreen() const override { return jobs; }
    void jobGone(const QString &id) override { jobs.remove(id); }
    std::optional<QString> talkWords() const override { return words; }
    void talkListed(const QString &listedIn) override
    {
        words.reset();
        conversation = listedIn;
        ++listed;
    }
    bool takeTalkAnswer(const QString &answeredIn) override
    {
        if (conversation != answeredIn || answered)
            return false;
        answered = true;
        return true;
    }
    bool pillShowsTalk() const override { return pill(); }

    // As the talk pill's owner starts following a spoken request.
    void followTalk(const QString &spoken)
    {
        words = spoken.trimmed();
        conversation.reset();
        answered = false;
    }

    void forgetTalk()
    {
        words.reset();
        conversation.reset();
        answered = false;
    }

    std::function<bool()> open = [] { return false; };
    std::function<bool(const AlertPlace &)> shows = [](const AlertPlace &) { return false; };
    QSet<QString> jobs;
    std::optional<QString> words;
    std::optional<QString> conversation;
    bool answered = false;
    std::function<bool()> pill = [] { return false; };
    int listed = 0;
};

} // namespace talvo::test
