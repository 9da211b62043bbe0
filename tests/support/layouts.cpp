#include "support/layouts.h"

#include "support/awaittask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace talvo::test {

namespace {

class LayoutWatch : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        seen += type == QEvent::LayoutRequest || type == QEvent::PolishRequest || type == QEvent::Polish;
        return false;
    }
};

} // namespace

bool settleLayouts()
{
    LayoutWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    // A turn passes a zero-delay timer: every such timer already due runs first, which Qt holds
    // back while events keep being posted, and what is queued is delivered for a few
    // milliseconds after.
    constexpr int settled = 3;
    int quietTurns = 0;
    while (quietTurns < settled && clock.elapsed() < defaultDeadline.count()) {
        const int before = watch.seen;
        if (!passTimer(std::chrono::milliseconds(0)))
            break;
        quietTurns = watch.seen == before ? quietTurns + 1 : 0;
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    return quietTurns == settled;
}

} // namespace talvo::test
