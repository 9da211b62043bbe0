#pragma once

// The home page's deck of what waits on the user: one card at a time (a decision, a
// permission request or a teammate's changed key), answered in place, over up to two painted
// cards behind it. A header names the task, with the pager ("Previous", "<i> of <n>", "Next")
// and "Open task"; the arrow keys step while the keyboard is inside it and there are two cards
// or more. The card shown is kept by id while others come and go; when it leaves, the card
// now at its place shows. Time-dependent cards (put off until later) return on the deck's
// 30-second tick, whose date is "now" for every rebuild. It draws nothing without a card.

#include "core/app/homedeck.h"
#include "core/feed/feedview.h"
#include "core/records/worklist.h"
#include "ui/cards/answercards.h"
#include "ui/design/iconbutton.h"

#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class CappedScroll;
class DeckMotion;
class PinWatch;

// Makes the body of a key card under `head`: the card asks the user to compare a
// teammate's new key, calling `later` when put off and `done` once confirmed.
using KeyCardMaker = std::function<QWidget *(const SpherePin &pin, QWidget *head, std::function<void()> later,
                                             std::function<void()> done)>;

class HomeDecisions : public QWidget
{
    Q_OBJECT
public:
    static constexpr int laterSeconds = 3600;
    static constexpr int exitMs = 600;

    struct Parts
    {
        CardActions cards;
        PinWatch *pins = nullptr; // none: no key cards
        KeyCardMaker keyCard; // none: the card shows its header alone
        std::function<void(const QString &job)> open;
        std::function<void(const IslandInbox::Entry &entry)> tell;
    };

    HomeDecisions(FeedView feed, Parts parts, QWidget *parent = nullptr);
    ~HomeDecisions() override;

    // The height the home page leaves the card once everything else has its own; it caps the
    // card's, never below 140 px.
    void setRoom(int room);
    // The least height the card keeps, however little room the page leaves.
    static constexpr int leastRoom = 140;
    // The 30-second beat: rebuilds with `now` as the time.
    void tick(const QDateTime &now);
    // Moves the shown card by +1 or -1 on the next turn of the event loop.
    void step(int delta);

    const QList<HomeDeck::Card> &cards() const { return m_cards; }
    qsizetype shownIndex() const { return m_index; }
    const HomeStack::Place &place() const { return m_at; }
    HomeStack::Exit exit() const { return m_exit; }
    // The live card, in its scroll.
    QWidget *front() const { return m_front; }
    CappedScroll *scroll() const { return m_scroll; }
    IconButton *previousButton() const { return m_previous; }
    IconButton *nextButton() const { return m_next; }
    QLabel *counter() const { return m_counter; }
    QWidget *openTaskButton() const { return m_openTask; }
    int focusRequests() const { return m_focusRequest; }
    // Whether a change of card is being drawn.
    bool isMoving() const { return m_moving.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    // The beat ticked, or the deck came on screen: `now` is the time of what it shows.
    void ticked(const QDateTime &now);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void schedule();
    void rebuild();
    void showFront(const HomeDeck::Card &card);
    QWidget *makeHeader(const HomeDeck::Card &card);
    // The card's task as the feed holds it, if it does.
    const Job *jobOf(const HomeDeck::Card &card) const;
    QString cardTitle(const HomeDeck::Card &card) const;
    // What the card's header says to assistive technology: its title and its place in the deck.
    QString spokenHead(const HomeDeck::Card &card) const;
    // The line an answered card folds to, once the feed holds its answer; none while it is open.
    std::optional<QString> receiptOf(const HomeDeck::Card &card) const;
    // Names the front card (and its scroll) by its head, after what was just answered.
    void nameFront();
    void moveBy(int delta);
    // The front card takes the keys: its own, where it answers them, with the ring.
    void giveFrontTheKeys();
    // The card that left, and the one that came, drawn moving until the live card shows.
    void animate(const QPixmap &leaving, const QRect &from);
    // Ends a change under way: the live card shows.
    void settle();

    FeedView m_feed;
    Parts m_parts;
    CardStates m_states;
    QDateTime m_now;
    QHash<QString, QDateTime> m_keysLater;
    QList<HomeDeck::Card> m_cards;
    HomeStack::Place m_at;
    qsizetype m_index = 0;
    HomeStack::Exit m_exit = HomeStack::Exit::lift;
    int m_focusRequest = 0;
    int m_room = 200; // a 600 px page's, until the page is measured
    bool m_scheduled = false;

    CappedScroll *m_scroll = nullptr;
    QWidget *m_space = nullptr;
    QPointer<QWidget> m_front;
    std::optional<HomeDeck::Card> m_frontCard;
    // The receipt of the card answered from the keys, read with its successor while it holds them.
    std::optional<QString> m_confirmation;
    QString m_frontID;
    QString m_frontTitle;
    QPointer<IconButton> m_previous;
    QPointer<IconButton> m_next;
    QPointer<QLabel> m_counter;
    QPointer<QWidget> m_openTask;
    QTimer m_exitReset; // one, restarted by every step
    QVariantAnimation m_moving;
    DeckMotion *m_motion;
};

} // namespace talvo
