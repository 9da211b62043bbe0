#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace talvo {

struct AlertPlace;

// What the feed asks of the screen: whether the main window is open and what it shows,
// which jobs the views show, and the spoken request the talk pill follows; and what it tells
// the user wherever the focus is. That state belongs to the application's front, which
// answers; a feed without one sees nothing on screen and no talk.
class FeedScreen
{
public:
    virtual ~FeedScreen() = default;

    // The main window is open: the follow stops waiting between attempts.
    virtual bool windowOpen() const = 0;
    // The main window shows this place: its notifications are held back.
    virtual bool windowShows(const AlertPlace &place) const = 0;
    // The jobs that views show: a new listing keeps them.
    virtual QSet<QString> jobsOnScreen() const = 0;
    // The runner no longer knows this job.
    virtual void jobGone(const QString &id) = 0;

    // The words of the spoken request (trimmed), until the runner lists them.
    virtual std::optional<QString> talkWords() const = 0;
    // The runner listed the spoken words in this conversation.
    virtual void talkListed(const QString &conversation) = 0;
    // Whether this is the first answer in the spoken request's conversation; from now on
    // the request counts as answered.
    virtual bool takeTalkAnswer(const QString &conversation) = 0;
    // Whether the talk pill, rather than a notification, carries that answer.
    virtual bool pillShowsTalk() const = 0;

    // Something arrived that the user would want to hear of, whether a notification tells it
    // or the window shows it: a reply, a question, a task's end. Said once for each `key`,
    // whatever the feed's later passes tell again.
    virtual void tellArrival(const QString & /*key*/, const QString & /*sentence*/) { }
};

} // namespace talvo
