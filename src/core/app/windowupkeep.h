#pragma once

// What the main window keeps up when the feed's jobs change: the trail loses a job's page
// once that job was listed and is gone, and once the feed is live (not standing in with kept
// answers) the seen rows of jobs no longer listed are dropped, so the stored set does not
// grow for ever. A job event looks up only the trail's jobs; the seen rows are walked only
// after a job was taken out or the feed came live. No job is copied.

#include <QObject>
#include <QSet>
#include <QString>

namespace talvo {

class ChatState;
class FeedStore;

class WindowUpkeep : public QObject
{
    Q_OBJECT
public:
    WindowUpkeep(ChatState &state, const FeedStore &store, QObject *parent = nullptr);

    // After the feed's jobs changed.
    void jobsChanged();

private:
    bool isListed(const QString &id) const;
    bool isLive() const;
    void keepSeen();

    ChatState &m_state;
    const FeedStore &m_store;
    QSet<QString> m_listed; // the trail's jobs seen listed
    bool m_someLeft = false; // a job was taken out since the seen rows were last kept
    bool m_wasLive = false;
};

} // namespace talvo
