#pragma once

// The launch card that covers a new main window while the character loads: the mark, the
// name and a loading bar. It stays at least 2 s and at most about 4.5 s, ending as soon as
// the character is ready in between.

#include <QWidget>

#include <functional>
#include <optional>

namespace talvo {

class SplashMark : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 340;
    static constexpr qint64 shortestMs = 2000;
    static constexpr qint64 longestMs = 4500;

    // Milliseconds on a steady clock, and a way to run a step later. Tests bring their own.
    struct Timing
    {
        std::function<qint64()> now;
        std::function<void(qint64 delayMs, QObject *owner, std::function<void()> step)> after;
        static Timing real();
    };

    // `ready` reads whether the character is ready; `finish` ends the splash, given the reduce
    // motion setting, and may be called more than once. `began` is now when not given.
    SplashMark(std::function<bool()> ready, std::function<void(bool reduceMotion)> finish,
               Timing timing = Timing::real(), std::optional<qint64> began = std::nullopt, QWidget *parent = nullptr);

    // Whether a splash that began `elapsedMs` ago ends now.
    static bool isDue(qint64 elapsedMs, bool ready);

    // Ends the splash when it is due.
    void finishIfDue(bool ready);
    // The character's ready flag changed while the card shows.
    void readyChanged(bool ready) { finishIfDue(ready); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<bool()> m_ready;
    std::function<void(bool)> m_finish;
    Timing m_timing;
    qint64 m_began;
    bool m_started = false;
};

} // namespace talvo
