#pragma once

// The card that asks the user to compare a teammate's new key; for now its title and "Later",
// which puts the question off.

#include "core/records/sphere/spheremembership.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace talvo {

class PillButton;

class KeyChangeCard : public QWidget
{
    Q_OBJECT
public:
    KeyChangeCard(SpherePin pin, std::function<void()> onLater, QWidget *parent = nullptr);

    // The owner's name with its first character upper-cased, then "’s Talvo has a new key".
    static QString title(const QString &name);

    const SpherePin &pin() const { return m_pin; }
    PillButton *laterButton() const { return m_later; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SpherePin m_pin;
    PillButton *m_later;
};

} // namespace talvo
