#pragma once

// The card that asks the user to compare a teammate's new key with its owner, and trusts it
// once they say it matches. Trusting a key decides who may reach this computer, so the card
// answers no digit or Return key and never takes the focus by itself: only a click, or Space
// on the pill, trusts. Escape still puts the question off.

#include "core/records/sphere/spheremembership.h"
#include "ui/cards/cardparts.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace talvo {

class AskCard;

class KeyChangeCard : public InlineCardFrame
{
    Q_OBJECT
public:
    struct Actions
    {
        // Whether there is a runner to ask; without one, "It matches" does nothing.
        std::function<bool()> hasRunner;
        // Asks the runner to trust `fingerprint` for `owner`; throws the sentence of a failure.
        std::function<QCoro::Task<>(QString owner, QString fingerprint)> trust;
        std::function<void()> later;
        // Once the runner trusts the key; called before the card stops being busy.
        std::function<void()> done;
    };

    // `head`, the host's, is drawn on top of the card over a hairline; none leaves the line.
    KeyChangeCard(SpherePin pin, QWidget *head, Actions actions, QWidget *parent = nullptr);

    // The owner's name with its first character upper-cased, then "’s Talvo has a new key".
    static QString title(const QString &name);
    // What the user must do before trusting the owner's new key.
    static QString happened(const QString &name);

    // Sends the confirmation, unless one is on its way, the pin names no new key or there is
    // no runner.
    void trust();

    const SpherePin &pin() const { return m_pin; }
    bool isBusy() const { return m_busy; }
    // The sentence of the last failed confirmation.
    std::optional<QString> problem() const;
    AskCard *askCard() const { return m_ask; }
    CardHead *cardHead() const { return m_head; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setBusy(bool busy);

    SpherePin m_pin;
    Actions m_actions;
    bool m_busy = false;
    CardHead *m_head;
    AskCard *m_ask;
};

} // namespace talvo
