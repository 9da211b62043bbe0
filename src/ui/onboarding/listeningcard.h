#pragma once

// The talk page's card that mirrors the voice input: a symbol that pulses while it listens,
// and the words heard, a prompt, what was said last, a word about a talk that heard nothing,
// or why it can't listen.

#include "core/composer/voice.h"
#include "ui/design/animationclock.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace talvo {

class FirstLaunchModel;
class SetupSymbol;

class ListeningCard : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString symbol;
        QString text;
        bool pulses = false;
        bool problem = false; // the text is what went wrong
        bool operator==(const Look &) const = default;
    };
    static Look lookFor(Voice::Phase phase, const QString &words, const QString &heard,
                        const std::optional<QString> &problem = std::nullopt,
                        const std::optional<QString> &said = std::nullopt);

    explicit ListeningCard(FirstLaunchModel &model, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    bool pulsing() const { return m_pulse.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void followPulse();

    QPointer<Voice> m_voice;
    FirstLaunchModel &m_model;
    SetupSymbol *m_symbol;
    QLabel *m_text;
    Look m_look;
    ClockSubscription m_pulse;
};

} // namespace talvo
