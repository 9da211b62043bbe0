#pragma once

// The window's home page: the character on its stage, a line counting the user's work, the
// deck of what waits on the user, a chip per kind of work, and, while the runner cannot be
// reached, the sentence that says why: for the runner on this computer the engine's line
// (once the outage has lasted), for another runner the connection's own sentence. The
// message box stands at its foot: it starts a new conversation, or answers in words a
// decision the deck handed over.

#include "core/app/replycomposer.h"
#include "core/feed/feedview.h"
#include "core/feed/islandinbox.h"
#include "ui/cards/answercards.h"
#include "ui/composer/composerparts.h"
#include "ui/pages/home/homedecisions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace talvo {

class ChatState;
class EngineDownLine;
class EngineDownLineView;
class HomeChip;
class ListeningLine;
class MessageBox;
class PinWatch;
class Profile;
class ReplyLine;
class Settings;
class StagedTalvo;
class TalvoCharacter;
class Tray;

// What the home page works with, handed in by the shell.
struct HomeComposer
{
    ComposerParts box; // the main composer's; without a tray the page keeps one of its own
    // A new conversation for the next message; and calling off the talk under way.
    std::function<void()> startNew;
    std::function<void()> cancelTalk;
    // How the deck's cards and the words typed to a decision reach the runner.
    CardActions cards;
    // The teammates' changed keys; none: no key cards.
    PinWatch *pins = nullptr;
    KeyCardMaker keyCard;
    // Whose name the greeting uses; none: a greeting without a name.
    QPointer<Profile> profile;
};

class HomeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 480;
    static constexpr int chipsWidth = 440;
    // The lines a long message shows at least, taken from the card's room if need be.
    static constexpr int minimumLines = 3;

    // With a character, its stage stands where the still face would. Without the window's
    // state the page neither navigates nor counts seen work; without `defaults`, the
    // shared settings say whether everything is shown.
    explicit HomeView(FeedView feed, TalvoCharacter *character = nullptr, EngineDownLine *line = nullptr,
                      HomeComposer composer = {}, ChatState *state = nullptr, Settings *defaults = nullptr,
                      QWidget *parent = nullptr);
    ~HomeView() override;

    // The sentence shown now; empty unless the runner is offline.
    QString offlineSentence() const;
    MessageBox *box() const { return m_box; }
    // The talk's card stands above the box while the talk key listens, and for the moment a
    // talk that ended has a word to say.
    void showTalkCard(bool shown);
    ListeningLine *listeningLine() const { return m_listening; }

    QLabel *statusLine() const { return m_status; }
    HomeDecisions *decisions() const { return m_decisions; }
    StagedTalvo *stage() const { return m_stage; }
    QWidget *chipsArea() const { return m_chipsArea; }
    QList<HomeChip *> chips() const { return m_chips; }
    ReplyLine *replyLine() const { return m_replyLine; }
    QLabel *sendProblem() const { return m_sendProblem; }
    const ReplyComposer &composer() const { return m_reply; }

    // The deck's tell: the box answers this decision in words.
    void tell(const IslandInbox::Entry &entry);
    void cancelReply();
    // The deck's and the stage's 30-second beat.
    void tick(const QDateTime &now);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void fitDeckAndBox();
    void showConnection();
    void send();
    QCoro::Task<> answer();
    void showReply();
    void showPlaceholder();
    void scheduleWork();
    void showWork();
    void trailChanged();

    FeedView m_feed;
    HomeComposer m_composer;
    QPointer<ChatState> m_state;
    Settings *m_defaults;
    std::unique_ptr<Tray> m_ownTray;
    ReplyComposer m_reply;
    std::optional<IslandInbox::Entry> m_waitingTell; // told while an answer was on its way
    bool m_syncingText = false;
    bool m_workScheduled = false;
    bool m_trailEmpty = true;

    StagedTalvo *m_stage;
    QLabel *m_status;
    QWidget *m_holder; // gives the column the page's free height
    QWidget *m_column; // the stage, the status line, the deck and the chips
    HomeDecisions *m_decisions;
    QWidget *m_chipsArea;
    QList<HomeChip *> m_chips;
    MessageBox *m_box;
    ReplyLine *m_replyLine;
    QLabel *m_sendProblem;
    ListeningLine *m_listening = nullptr;
    EngineDownLineView *m_line = nullptr;
    QWidget *m_offline;
    QLabel *m_sentence;
};

} // namespace talvo
