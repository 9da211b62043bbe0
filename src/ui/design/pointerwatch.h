#pragma once

// An invisible layer over the character's page that samples the pointer sixty times a
// second and watches button presses in its window, while the window is really on screen
// and its owner wants it. Mouse events pass through it to the views beneath.
//
// Each sample is a round trip to the display server, so a pointer that has rested for half
// a second is sampled eight times a second until it moves again; a move over the window
// brings the full rate back at once.

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace talvo {

class PointerWatch : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        std::optional<QPointF> point; // none: the pointer is gone from sight
        bool operator==(const Look &) const = default;
    };
    struct Notice // a press in the window, outside the watch
    {
        QPointF point;
        bool operator==(const Notice &) const = default;
    };
    struct Poke // a press on the watch
    {
        QPointF point;
        bool operator==(const Poke &) const = default;
    };
    using Sight = std::variant<Look, Notice, Poke>;

    static constexpr int interval = 16; // milliseconds
    static constexpr int restingInterval = 125;
    static constexpr int ticksToRest = 30;

    explicit PointerWatch(QWidget *parent = nullptr);
    ~PointerWatch() override;

    void setSend(std::function<void(const Sight &)> send) { m_send = std::move(send); }
    // Where the pointer is, in global coordinates; tests bring their own.
    void setPointer(std::function<QPointF()> pointer) { m_pointer = std::move(pointer); }

    void setShowing(bool showing);
    bool isShowing() const { return m_showing; }
    bool isWatching() const { return m_watching; }
    bool isResting() const { return m_watching && m_stillTicks >= ticksToRest; }
    qint64 ticks() const { return m_ticks; }

    // One sample of the pointer.
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void update();
    void start();
    void stop();
    void followWindow();
    void click(const QPointF &global);

    std::function<void(const Sight &)> m_send = [](const Sight &) {};
    std::function<QPointF()> m_pointer;
    bool m_showing = false;
    bool m_watching = false;
    QTimer m_timer;
    QPointer<QWindow> m_window;
    QPointer<QWidget> m_topLevel;
    std::optional<QPointF> m_last;
    std::pair<quint64, QPointF> m_lastPress;
    qint64 m_ticks = 0;
    int m_stillTicks = 0;
};

} // namespace talvo
