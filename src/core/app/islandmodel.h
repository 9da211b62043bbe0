#pragma once

#include "core/app/sidebarsections.h"
#include "core/composer/talkturn.h"
#include "core/feed/feedscreen.h"
#include "core/feed/feedview.h"
#include "core/feed/recentids.h"
#include "core/platform/cancellation.h"
#include "core/platform/pacedwork.h"
#include "core/records/desktalk.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

struct AlertPlace;
class ChatState;
class FeedModels;
class MacAvailability;
class RemoteAccess;
class RunnerFeed;
class TaskDone;
class Tray;
class Updater;
class Vault;
class Voice;

// What the views, the tray menu and the talk controls read: the feed with its long-lived
// item models (made here, once), the state of the talk with the assistant and of the talk
// pill, what the windows show, and the few summary values of the menu. The feed asks it
// what is on screen. Main thread; each setter tells only of a change, except remote and
// vault.
class IslandModel
    : public QObject
    , public FeedScreen
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Without `voice` the model makes its own.
    IslandModel(RunnerFeed &feed, Updater &updater, MacAvailability &availability, Voice *voice = nullptr,
                QObject *parent = nullptr);
    ~IslandModel() override;

    // The feed as views read it, with the item models made here.
    const FeedView &view() const;
    MacAvailability &availability() const { return m_availability; }
    Updater &updater() const { return m_updater; }
    Voice &voice() const { return *m_voice; }
    Tray &tray() const { return *m_tray; }

    bool listening() const { return m_listening; }
    const std::optional<TalkStage> &turn() const { return m_turn; }
    const std::optional<QString> &reply() const { return m_reply; }
    const std::optional<QString> &publishing() const { return m_publishing; }
    RemoteAccess *remote() const { return m_remote; }
    Vault *vault() const { return m_vault; }
    const DeskTalk &talk() const { return m_talk; }
    bool chatWindowVisible() const { return m_chatWindowVisible; }
    const std::optional<QString> &readReply() const { return m_readReply; }
    qint64 asking() const { return m_asking; }

    void setListening(bool listening);
    void setTurn(std::optional<TalkStage> turn);
    void setReply(std::optional<QString> reply);
    void setPublishing(std::optional<QString> job);
    void setRemote(RemoteAccess *remote); // tells every time
    void setVault(Vault *vault); // tells every time
    void setTalk(DeskTalk talk);
    void setChatWindowVisible(bool visible);
    void setReadReply(std::optional<QString> id);

    // Told the reply text of a finished talk and whether its request was spoken.
    void setOnReply(std::function<void(const QString &text, bool spoken)> onReply) { m_onReply = std::move(onReply); }
    // ---- What is on screen (the feed asks) ----
    // Set by the application: whether the main window is open, and whether it shows a place.
    void setWindowOpen(std::function<bool()> open) { m_windowOpen = std::move(open); }
    void setWindowShows(std::function<bool(const AlertPlace &)> shows) { m_windowShows = std::move(shows); }
    bool windowOpen() const override { return m_windowOpen(); }
    bool windowShows(const AlertPlace &place) const override { return m_windowShows(place); }
    // The jobs views show; a view adds its job while it shows it.
    QSet<QString> jobsOnScreen() const override { return m_jobsOnScreen; }
    void setJobOnScreen(const QString &id, bool shown);
    void jobGone(const QString &id) override { m_jobsOnScreen.remove(id); }

    // ---- The spoken talk the talk pill follows ----
    // Its words (trimmed) until the runner lists them, then the conversation they went into,
    // and whether that conversation has answered.
    void followTalk(const QString &words);
    void forgetTalk();
    std::optional<QString> talkWords() const override { return m_talkWords; }
    const std::optional<QString> &talkConversation() const { return m_talkConversation; }
    bool talkAnswered() const { return m_talkAnswered; }
    void talkListed(const QString &conversation) override;
    bool takeTalkAnswer(const QString &conversation) override;
    // Set by the controller: whether the pill carries the answer, and what to do once the
    // words are listed.
    void setPillShowsTalk(std::function<bool()> shows) { m_pillShowsTalk = std::move(shows); }
    void setOnTalkListed(std::function<void()> listed) { m_onTalkListed = std::move(listed); }
    bool pillShowsTalk() const override { return m_pillShowsTalk(); }
    // Told on as arrived(), once for each key.
    void tellArrival(const QString &key, const QString &sentence) override;

    // Where "now" comes from for the counts; tests install their own.
    void setTime(Clock time) { m_time = std::move(time); }

    // ---- Talks ----
    // Typed text, with the tray's attachments, computer and jobs; empties the tray.
    void send(const QString &text);
    // Spoken text.
    void ask(const QString &text);
    // The user's answer to the assistant's question.
    void answer(const QString &option, const QString &said, const QString &question);
    // Asks again with the words of a turn that did not reach the runner; the turn already
    // stands in the thread, so it is not recorded again.
    void resend(const QString &turn, const QString &text);
    // Drops the talk on its way and asks the runner to cancel its plan.
    void cancelTalk();

    // Stops one job; the outcome arrives through the feed.
    QCoro::Task<> stop(QString job);
    // The same, throwing the failure's sentence for a view to show.
    QCoro::Task<> stopJob(QString job);

    // ---- A job's conversation ----
    // The conversation the job came from, when the served list holds it.
    std::optional<QString> conversationID(const QString &job) const;
    // Whether the job came from a conversation that can be opened: once the list is served,
    // one the list holds; before, one whose shown turns list the job.
    bool hasConversation(const QString &job) const;
    // Opens the job's conversation in the background; nothing before the list is served.
    void openConversation(const QString &job);

    // ---- The sidebar's tasks ----
    // The active (or archived) tasks now, newest first and classified; "showEverything" read
    // from the shared settings.
    QList<SidebarSections::Item> sidebarRows(const ChatState &state, bool archived) const;

    // ---- Summary values ----
    // The character's mood: "listening", "loading", "working" or "idle".
    QString activity() const;
    // The menu's first line.
    QString menuStatus() const;
    // Jobs, decisions and notices waiting for the user, each job once.
    qint64 needsYouCount() const;
    bool hasUnreadReply() const;
    void markReplyRead();

Q_SIGNALS:
    void listeningChanged();
    void turnChanged();
    void replyChanged();
    void publishingChanged();
    void remoteChanged();
    void vaultChanged();
    void talkChanged();
    void chatWindowVisibleChanged();
    void readReplyChanged();
    // menuStatus() or needsYouCount() may have changed: told at most once per turn of the
    // event loop, and paced by what the listeners spend, since each reads every job.
    void menuLinesChanged();
    // Something arrived that a screen reader says wherever the focus is.
    void arrived(const QString &sentence);

private:
    void startTalk(const QString &text, QList<QString> attachments, QList<QString> jobs, bool spoken);
    QCoro::Task<> runTalk(QString text, QList<QString> attachments, QList<QString> jobs, qint64 generation,
                          std::shared_ptr<TaskDone> cancelling, bool spoken, CancellationToken cancel);
    std::optional<QString> newestReplyID() const;

    RunnerFeed &m_feed;
    FeedModels *m_models;
    MacAvailability &m_availability;
    Updater &m_updater;
    Voice *m_voice;
    Tray *m_tray;
    bool m_listening = false;
    PacedWork m_menuLines{[this] { Q_EMIT menuLinesChanged(); }};
    std::optional<TalkStage> m_turn;
    std::optional<QString> m_reply;
    std::optional<QString> m_publishing;
    RemoteAccess *m_remote = nullptr;
    Vault *m_vault = nullptr;
    DeskTalk m_talk;
    std::function<void(const QString &, bool)> m_onReply = [](const QString &, bool) {};
    std::optional<CancellationToken> m_planning; // the running talk: dropped when replaced
    std::shared_ptr<TaskDone> m_cancelling; // the last cancel request
    qint64 m_asking = 0;
    bool m_chatWindowVisible = false;
    std::optional<QString> m_readReply;
    Clock m_time = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<bool()> m_windowOpen = [] { return false; };
    std::function<bool(const AlertPlace &)> m_windowShows = [](const AlertPlace &) { return false; };
    QSet<QString> m_jobsOnScreen;
    std::optional<QString> m_talkWords;
    std::optional<QString> m_talkConversation;
    bool m_talkAnswered = false;
    RecentIDs m_arrivalsTold{1000};
    std::function<bool()> m_pillShowsTalk = [] { return false; };
    std::function<void()> m_onTalkListed = [] {};
    CancellationToken m_lifetime; // cancelled when the model goes: its talks drop their answers
};

} // namespace talvo
