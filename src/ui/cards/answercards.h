#pragma once

// The cards on which the user answers in place what the runner waits for: an inbox item
// (InlineDecision), a permission request of a task's agent (InlinePermission) and a watch
// notice (InlineNotice). Each works out what it shows from its record through the card
// specs, draws it with the shared AskCard and, once answered, folds to its receipt. An
// answer runs once at a time; the card's busy, problem, unfolded and snapshot state lives
// in a CardStates the host keeps by card key, so that a card made again after a feed event
// or a scroll picks up where it was.

#include "core/app/inlinecards.h"
#include "core/feed/feedview.h"
#include "ui/cards/cardparts.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace talvo {

class AskCard;
class Receipt;

// How the cards reach the runner; the host fills in what its cards use.
struct CardActions
{
    std::function<QCoro::Task<>(QString item, std::optional<QString> answer, std::optional<QDateTime> later)>
        answerInbox;
    std::function<QCoro::Task<>(QString job, RunnerPermission::Decision decision, std::optional<QString> message)>
        answerPermission;
    std::function<void(const QString &record)> snoozePermission; // "<job>/<permission>"
    std::function<QCoro::Task<>(QString notice, std::optional<QString> answer, std::optional<QDateTime> later)>
        answerNotice;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

class AnswerCard : public InlineCardFrame
{
    Q_OBJECT
public:
    static constexpr int answeredGap = 12; // between the receipt and the unfolded card
    static constexpr qint64 laterSeconds = 3600;

    const QString &key() const { return m_key; }
    const CardSpec &spec() const { return m_spec; }
    CardState state() const;
    AskCard *askCard() const { return m_ask; }
    Receipt *receipt() const { return m_receipt; }
    // The receipt's fold, opening or closing the answered card; it runs only while the card shows.
    const QVariantAnimation &folding() const { return m_folding; }
    // How many times the card changed what it shows.
    qint64 updates() const { return m_updates; }

    void setKeyboardEnabled(bool enabled);
    // Gives the card the keyboard (the waiting bar's jump).
    void requestFocus();
    // Heads the card with its host's heading, set off by a hairline (the home page's
    // decisions); the heading then names the source and opens the task, so the card doesn't.
    // Takes the widget; one heading per card. `spoken`: what the heading says, read with the
    // card when it has the keyboard.
    void setHead(QWidget *head, const QString &spoken);
    CardHead *head() const { return m_headView; }
    // What the head says changed (the deck's place): the card reads the new words.
    void setHeadSpoken(const QString &spoken);
    // What the card is read as belonging to, before its kind: the head's words, else its task.
    QString context() const;
    // Reads its record and the feed again; changes only what changed.
    virtual void refresh() = 0;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void openJob(const QString &job);
    // The user wants to answer in words.
    void tell();
    // The card's height may differ: it folded, unfolded, or a sentence came or went.
    void shapeChanged();

protected:
    // `states` may be none: the card keeps its own.
    AnswerCard(const QString &key, CardStates *states, QWidget *parent);

    // Shows the spec with the state; nothing when neither changed.
    void present(const CardSpec &spec);
    // Runs one answer at a time: busy while it runs, its failure as the problem sentence.
    void answer(std::function<QCoro::Task<>()> call);
    void changeState(const std::function<void(CardState &)> &change);

    void paintEvent(QPaintEvent *event) override;
    virtual void choose(const CardOption &option) = 0;
    virtual void later() = 0;
    virtual void hint();

private:
    void build();
    // Opens or closes the answered card under the receipt, the chevron turning with it.
    // `from`: where the fold starts, 0 folded … 1 open.
    void fold(bool open, qreal from);
    void foldStep(qreal progress);

    QString m_key;
    QPointer<CardStates> m_states;
    CardSpec m_spec;
    CardState m_shownState;
    bool m_keyboard = false;
    bool m_presented = false;
    CardHead *m_headView = nullptr;
    QString m_headSpoken;
    Receipt *m_receipt = nullptr;
    QWidget *m_gap = nullptr;
    QWidget *m_body = nullptr; // the gap and the card, what the receipt folds
    AskCard *m_ask = nullptr;
    QVariantAnimation m_folding; // 0 folded … 1 open
    int m_bodyHeight = 0; // the open body's height, while it folds
    qint64 m_updates = 0;
};

class InlineDecision : public AnswerCard
{
    Q_OBJECT
public:
    // `canTell`: the host answers in words (the card then offers its words hint).
    InlineDecision(const InboxItem &item, FeedView feed, CardActions actions, bool canTell,
                   CardStates *states = nullptr, QWidget *parent = nullptr);

    const InboxItem &item() const { return m_item; }
    void setItem(const InboxItem &item);
    // The request the card shows while it is still the one the job waits on.
    std::optional<QString> livePermission() const;
    // Reads the feed again: the item's words, the job's extras and title.
    void refresh() override;

protected:
    void choose(const CardOption &option) override;
    void later() override;

private:
    InboxItem m_item;
    FeedView m_feed;
    CardActions m_actions;
    bool m_canTell;
};

class InlinePermission : public AnswerCard
{
    Q_OBJECT
public:
    InlinePermission(const PermissionRecord &record, FeedView feed, CardActions actions, bool canTell,
                     CardStates *states = nullptr, QWidget *parent = nullptr);

    const PermissionRecord &record() const { return m_record; }
    void setRecord(const PermissionRecord &record);
    void refresh() override;
    // Sends a decision, only while the job still waits on this request.
    void send(RunnerPermission::Decision decision, std::optional<QString> message = std::nullopt);

protected:
    void choose(const CardOption &option) override;
    void later() override;

private:
    PermissionRecord m_record;
    FeedView m_feed;
    CardActions m_actions;
    bool m_canTell;
};

class InlineNotice : public AnswerCard
{
    Q_OBJECT
public:
    using Answer =
        std::function<QCoro::Task<>(QString notice, std::optional<QString> answer, std::optional<QDateTime> later)>;

    InlineNotice(const WatchNotice &notice, Answer answer, CardStates *states = nullptr, QWidget *parent = nullptr);

    const WatchNotice &notice() const { return m_notice; }
    void setNotice(const WatchNotice &notice);
    void refresh() override;

Q_SIGNALS:
    // The link button: the page opens it in the browser unless a host takes it.
    void linkOpened(const QUrl &url);

protected:
    void choose(const CardOption &option) override;
    void later() override;
    void hint() override;

private:
    WatchNotice m_notice;
    Answer m_answer;
};

} // namespace talvo
