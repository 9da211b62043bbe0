#pragma once

// The page of one conversation: the thread of turns with the decisions, permission requests
// and notices that belong to it, the tasks it started, what Talvo is working on and asking,
// as one list that scrolls. It reads the island and its feed view; it rebuilds the thread at
// most once per turn of the event loop (and on a 30-second tick, for what depends on the
// time) and applies it row by row. A streamed word or a step changes its own row only.
//
// Scrolling follows the end only while the reader is at the bottom or has just sent; an
// older page loaded above keeps the text read in place. Ctrl+J (or the waiting bar) centres
// the next item waiting for the user and gives it the keyboard; every waiting item takes the
// keyboard, and keeps its widget wherever it stands, so that Tab reaches it. Escape cancels
// Talvo's thinking, else goes back.

#include "core/app/conversationpagecontroller.h"
#include "core/feed/feedview.h"
#include "core/models/threadmodel.h"
#include "ui/cards/answercards.h"
#include "ui/cards/cardparts.h"
#include "ui/composer/composerparts.h"
#include "ui/design/focusring.h"
#include "ui/design/ownground.h"
#include "ui/design/widgetrows.h"
#include "ui/pages/conversation/messagerow.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QVBoxLayout;

namespace talvo {

class AnswerCard;
class BrainQuestion;
class ChatState;
class ChipButton;
class FocusHalo;
class IslandModel;
class ListeningLine;
class MessageBox;
class ReplyLine;
class RowFrame;
class Settings;
class TalkKey;
class Tray;
class ThreadDelegate;
class WaitingBar;

// The conversation's thread: a list view whose layout the page can settle at once. It is read
// by keys: Up, Down, Page Up, Page Down, Home and End move a current row through the rows that
// say something, and that row is the screen reader's focus, read with its words. Tab goes
// through the rows' own controls in reading order, the list standing just before the
// current row's controls: Tab from a row reaches its controls, Shift+Tab comes back to it.
// Those keys pressed on a row's own control that does not use them (a button, a card) are the
// thread's too: the list takes the keys and the current row moves on from that control's row.
class ThreadView : public WidgetRowsView
{
    Q_OBJECT
public:
    // What a row reads as; none: the model's words.
    using RowName = std::function<QString(int row)>;

    explicit ThreadView(QWidget *parent = nullptr);
    // Lays the rows out now, so the scroll range is the new one.
    void settle();
    // The colour the thread fills under its rows.
    QColor ground() const;
    void setRowName(RowName name) { m_rowName = std::move(name); }
    QString rowText(int row) const override;
    bool rowsTakeFocus() const override { return true; }
    // Rows got, lost or remade their widgets: their Tab stops are put in reading order around
    // the list, and the current row's ring follows its widget.
    void rowsChanged();
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void scrolled();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool reads(int row) const { return !rowText(row).isEmpty(); }
    // The move a press of the thread's keys asks for: none for any other press.
    static std::optional<CursorAction> moveOf(const QKeyEvent &event);
    // The row whose widget holds `widget`; -1 when none does.
    int rowHolding(const QWidget *widget) const;
    // The first row from `row` on, `step` at a time, that says something; -1 when none.
    int readRow(int row, int step) const;
    void orderTabStops();
    // Rings the current row while the keyboard put the list's focus there.
    void showCurrent();

    RowName m_rowName;
    FocusRing m_ring;
    QPointer<FocusHalo> m_halo;
    QPointer<QWidget> m_ringed; // what the halo rings
};

class ConversationPage : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &job)> openJob;
        std::function<QCoro::Task<>(QString job)> stopJob;
        std::function<void()> back;
        std::function<QCoro::Task<>()> loadOlder;
        // Asks the runner for an artifact the conversation does not hold; a card asks while it shows.
        std::function<QCoro::Task<>(QString id, CancellationToken cancel)> lookUpArtifact;
        std::function<QString()> placeName; // the runner's place, for the offline notice
        // How the thread's cards answer; without `answerInbox` they show without answering.
        CardActions cards;
        // What sending, replying and stopping call; without `send` the page has no composer.
        ConversationPageController::Calls calls;
        // The box's tray (none: the page keeps its own), voice, talk key, draft and gauge.
        ComposerParts composer;
        // The window's state: its requests for the composer give the box the keyboard.
        QPointer<ChatState> state;
    };

    static constexpr int columnWidth = 540;
    static constexpr int sideInset = 20;
    static constexpr int tickInterval = 30'000;
    static constexpr int marginDelay = 40; // milliseconds after a scroll before the rows around it are made

    ConversationPage(IslandModel &island, const TalkKey *talkKey, Actions actions, QWidget *parent = nullptr);
    ~ConversationPage() override;

    const Thread &thread() const { return m_thread; }
    ThreadModel &model() { return m_model; }
    ThreadView *list() const { return m_list; }
    ThreadDelegate *delegate() const { return m_delegate; }
    WaitingBar *waitingBar() const { return m_bar; }
    BrainQuestion *question() const { return m_question; }
    QWidget *offlineNotice() const { return m_offline; }
    // The widget of a row, while it has one.
    QWidget *rowWidget(const QString &key) const;
    MessageRow *messageRow(const QString &turnID) const;
    // Whether the list shows its end.
    bool atBottom() const;
    // The width the rows are laid out at.
    int rowWidth() const;

    // Builds the thread now instead of at the end of the event loop's turn.
    void rebuildNow();
    // The 30-second tick: rebuilds what depends on the time.
    void tick() { rebuildNow(); }
    QTimer &ticker() { return m_tick; }
    // Jumps to the next waiting item, the oldest first and round again: centres it and gives
    // it the keyboard.
    void jumpToWaiting();
    // Rows measured since last asked.
    qint64 takeMeasures();

    ConversationPageController &controller() { return m_controller; }
    CardStates &cardStates() { return m_cards; }
    // The answer card of a thread item, while it has a widget.
    AnswerCard *card(const QString &key) const;
    MessageBox *messageBox() const { return m_box; }
    // While the talk key listens, its card stands above the box and the box's talk button waits.
    ListeningLine *listeningLine() const { return m_listening; }
    ReplyLine *replyLine() const { return m_replyLine; }
    QLabel *sendProblem() const { return m_sendProblem; }
    ChipButton *tryAgain() const { return m_tryAgain; }
    // Escape on the page: cancels Talvo's thinking, else goes back.
    void escape() { m_controller.escape(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QList<ThreadItem> pageItems() const;
    // The line of Talvo at work, while Talvo thinks or a step runs.
    std::optional<ThreadItem> workItem() const;
    // The height of a row by its widget's rules.
    int measure(const QModelIndex &index, int width);
    // A row's height, guessed from its text, until its widget measures it.
    int estimate(const ThreadItem &item, int width) const;
    RowFrame *makeWidget(const ThreadItem &item);
    // What the rows' moving parts paint under themselves: the thread's own fill.
    Ground threadGround() const;
    // The room above and below a card's row.
    std::pair<int, int> cardRoom(const ThreadItem &item) const;
    // Shows the item in its widget; whether anything changed.
    bool refreshWidget(QWidget *widget, const ThreadItem &item);
    // What a turn's row shows now.
    MessageRow::Content rowContent(const ThreadItem &item);
    // Keeps the row's steps open or folded as the reader left them.
    void followSteps(MessageRow *row, const QString &key);
    // Gives the rows near the viewport their widgets and takes them from rows far from it.
    // `margins`: the rows within a screen of the visible ones too.
    void placeWidgets(bool margins);
    void turnMoved(const QString &turn, bool words);
    std::optional<QString> rowKeyOfTurn(const QString &turn) const;
    // A row on screen and its top: where a page coming above leaves what is read.
    struct Place
    {
        QString key;
        int top = 0;
    };
    std::optional<Place> readPlace() const;
    // `follow`: to the end; else the held row, if any, back where it was read.
    void followEnd(bool follow, const std::optional<Place> &hold);
    void scrollToEnd();
    void showTalk();
    void showConnection();
    void lastTurnChanged();
    void loadOlder(QWidget *button);
    void jumpStep(qreal progress);
    void buildComposer();
    void showReply();
    // A row's widget may want another height: the row follows it.
    void rowResized(const QString &key);
    void refreshCards();
    QString draftKey() const;

    IslandModel &m_island;
    FeedView m_feed;
    const TalkKey *m_talkKey;
    Actions m_actions;
    Thread m_thread;
    ThreadModel m_model;
    ThreadDelegate *m_delegate;
    QVBoxLayout *m_layout;
    QWidget *m_offline = nullptr;
    QWidget *m_barRow;
    WaitingBar *m_bar;
    ThreadView *m_list;
    QWidget *m_questionSlot;
    BrainQuestion *m_question = nullptr;
    QTimer m_rebuild;
    QTimer m_tick;
    QTimer m_placeMargins;
    QVariantAnimation m_jump; // 0 to 1 along Motion::change
    QString m_jumpKey; // the waiting item jumped to last
    int m_jumpStart = 0;
    QHash<QString, QPointer<RowFrame>> m_widgets;
    QSet<QString> m_openSteps; // turn keys whose steps the reader opened
    QSet<QString> m_knownPending; // the user's sent turns seen so far
    std::optional<QString> m_lastTurn;
    bool m_followNext = false; // the next rebuild ends at the bottom (a send)
    std::optional<Place> m_hold; // an older page comes: this row stays where it is
    bool m_placing = false;
    CardStates m_cards;
    ConversationPageController m_controller;
    QWidget *m_composerSlot = nullptr;
    ReplyLine *m_replyLine = nullptr;
    QLabel *m_sendProblem = nullptr;
    ChipButton *m_tryAgain = nullptr;
    std::unique_ptr<Tray> m_ownTray; // without the main composer's
    ListeningLine *m_listening = nullptr;
    MessageBox *m_box = nullptr;
    bool m_syncingText = false;
};

} // namespace talvo
