#pragma once

// The page of one job's live session: its transcript as the agent works, under the job's
// meta line. The pane follows its job through JobWatch: the placeholder shows while the feed
// holds no such job, the session while it does.
//
// The page stack activates the pane while its step is the trail's last and deactivates it when
// the step goes. While active, its session is the feed's live session (fed the runner's
// transcript events) and loads, every few seconds while the job is queued or running, once
// more when it ends. A minimised window keeps the pane active: only the trail ends it.
//
// Under the session a note box tells the agent something while it works. Its draft is the
// task page's, so a note begun on one continues on the other; a note that fails stays, with
// the sentence why.

#include "core/app/taskactions.h"
#include "core/feed/feedview.h"
#include "core/feed/livesession.h"
#include "core/platform/cancellation.h"
#include "core/platform/leaks.h"
#include "ui/composer/composerparts.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace talvo {

class JobWatch;
class MessageBox;
class SessionView;
class TranscriptModel;

class SessionPane : public QWidget
{
    Q_OBJECT
public:
    // What only the shell may make: the job's session and its place as the feed's live one.
    struct Parts
    {
        std::unique_ptr<LiveSession> session;
        // Sets the feed's live session; none clears it.
        std::function<void(LiveSession *session)> setLive;
        std::function<LiveSession *()> live;
        Leaks leaks;
        TaskActions actions; // the job's: a note goes through its message
        // The note box takes its draft from here: it neither listens nor attaches, and without
        // a tray it keeps its own.
        ComposerParts composer;
        std::function<void()> onBack; // Escape in the note box
    };

    SessionPane(FeedView feed, QString jobID, Parts parts, QWidget *parent = nullptr);
    // A pane without a session: the placeholder alone.
    explicit SessionPane(QString jobID, QWidget *parent = nullptr);
    ~SessionPane() override;

    const QString &jobID() const { return m_jobID; }
    LiveSession *session() const { return m_session.get(); }
    SessionView *view() const { return m_view; }
    QWidget *placeholder() const { return m_placeholder; }
    MessageBox *messageBox() const { return m_box; }
    QLabel *problemLabel() const { return m_problem; }
    bool isSending() const { return m_sending; }
    bool isActive() const { return m_active; }
    // Whether the session loads now, and whether it follows the live end.
    bool isLoading() const { return m_loading.has_value(); }
    bool isFollowing() const { return m_loading && m_following; }
    // How many times loading was started.
    qint64 loadsStarted() const { return m_loadsStarted; }

    // "Claude Code · Opus 5.5 · Work": the agent, the model and the account, those present.
    static QString metaLine(const Job &job, const FeedState &state);

    Q_INVOKABLE void activate();
    Q_INVOKABLE void deactivate();

private:
    void refresh();
    void sendNote();
    void setProblem(const std::optional<QString> &problem);
    static QCoro::Task<> sending(QPointer<SessionPane> pane, TaskActions actions, QString text);
    void load(bool following);
    void stopLoading();

    std::optional<FeedView> m_feed; // none without a session
    QString m_jobID;
    std::unique_ptr<LiveSession> m_session;
    std::function<void(LiveSession *)> m_setLive;
    std::function<LiveSession *()> m_live;
    Leaks m_leaks;
    TaskActions m_actions;
    std::function<void()> m_onBack;
    QPointer<JobWatch> m_watch;
    TranscriptModel *m_model = nullptr;
    SessionView *m_view = nullptr;
    QWidget *m_placeholder;
    QWidget *m_problemRow = nullptr;
    QLabel *m_problem = nullptr;
    QWidget *m_boxRow = nullptr;
    MessageBox *m_box = nullptr;
    bool m_sending = false;
    bool m_active = false;
    std::optional<CancellationToken> m_loading;
    bool m_following = false;
    qint64 m_loadsStarted = 0;
};

} // namespace talvo
