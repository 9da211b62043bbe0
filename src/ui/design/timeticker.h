#pragma once

// Shared ticks for times that advance on screen: one every second (running durations) and
// one every 30 seconds (relative times). A tick runs only while one of its subscribers is
// visible; a subscriber is repainted on each tick of its kind.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace talvo {

class TimeTicker : public QObject
{
    Q_OBJECT
public:
    enum class Every { second, halfMinute };

    static TimeTicker &shared();

    void subscribe(QWidget *view, Every every);
    void unsubscribe(QWidget *view);

    bool isRunning(Every every) const { return timer(every).isActive(); }

Q_SIGNALS:
    void ticked(talvo::TimeTicker::Every every);

private:
    TimeTicker();
    struct Subscriber
    {
        QPointer<QWidget> view;
        Every every;
    };
    const QTimer &timer(Every every) const { return every == Every::second ? m_second : m_halfMinute; }
    QTimer &timer(Every every) { return every == Every::second ? m_second : m_halfMinute; }
    void tick(Every every);
    void update();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTimer m_second, m_halfMinute;
    QList<Subscriber> m_subscribers;
};

} // namespace talvo
