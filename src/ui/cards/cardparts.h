#pragma once

// What the answer cards share: the frame they lie on, with the failure sentence under the
// content; the heading a host may put on top; the receipt line an answered card folds to;
// and the view state of each card, kept by the host under the card's key, so that it
// outlives the card's widget and the feed's events.

#include "core/records/api/runnerpermission.h"
#include "core/records/plan.h"
#include "ui/design/controlbutton.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

class FeedStore;

struct CardState
{
    bool busy = false; // an answer is on its way
    std::optional<QString> problem; // the sentence of the last failed answer
    bool problemOffline = false; // it said the runner was out of reach, which ends once it is live again
    bool expanded = false; // the answered card shows under its receipt
    // What an open decision showed, so that it stays after the runner moves the job on.
    std::optional<RunnerPermission> permissionSnapshot;
    std::optional<Plan::Question> questionSnapshot;
    bool operator==(const CardState &) const = default;
};

class CardStates : public QObject
{
    Q_OBJECT
public:
    explicit CardStates(QObject *parent = nullptr);

    CardState state(const QString &key) const { return m_states.value(key); }
    void set(const QString &key, const CardState &state);
    // Forgets the cards whose keys are not among `keys`.
    void keepOnly(const QSet<QString> &keys);
    // Takes down the sentences that said the runner was out of reach once the feed is live again.
    void followRunner(const FeedStore &store);
    qsizetype size() const { return m_states.size(); }

Q_SIGNALS:
    void changed(const QString &key);

private:
    QHash<QString, CardState> m_states;
};

// The rounded card the answer cards lie on, its content in a column and the failure sentence
// under it.
class InlineCardFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal radius = 18;
    static constexpr int problemGap = 8;

    explicit InlineCardFrame(QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    QLabel *problemLabel() const { return m_problem; }
    void setProblem(const std::optional<QString> &problem);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    QLabel *m_problem;
};

// A heading over a card, set off by a hairline: a title, or any head its host makes.
class CardHead : public QWidget
{
    Q_OBJECT
public:
    explicit CardHead(const QString &title, QWidget *parent = nullptr);
    explicit CardHead(QWidget *head, QWidget *parent = nullptr);
    QLabel *title() const { return m_title; } // none for a head of the host's
    QWidget *head() const { return m_head; }
    QWidget *line() const { return m_line; }

private:
    void build(QWidget *head);

    QLabel *m_title = nullptr;
    QWidget *m_head = nullptr;
    QWidget *m_line = nullptr;
};

// The one line an answered card folds to: a check, the line and a chevron that points down
// while the card is folded and up while it is open. Activating it opens and closes the card;
// the card turns the chevron as it folds.
class Receipt : public ControlButton
{
    Q_OBJECT
public:
    static constexpr qreal openTurn = 180; // degrees

    explicit Receipt(const QString &line, QWidget *parent = nullptr);

    const QString &line() const { return m_line; }
    void setLine(const QString &line);
    // The chevron's turn, from 0 (folded) to openTurn (open).
    qreal turn() const { return m_turn; }
    void setTurn(qreal degrees);
    QString spokenName() const override { return m_line; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_line;
    qreal m_turn = 0;
};

} // namespace talvo
