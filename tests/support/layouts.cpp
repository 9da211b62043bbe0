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
    int quietTurns = 0;
    while (quietTurns < 2 && clock.elapsed() < defaultDeadline.count()) {
        const int before = watch.seen;
        // A zero wait quits once what was queued before it has been delivered.
        spinFor(std::chrono::milliseconds(0));
        quietTurns = watch.seen == before ? quietTurns + 1 : 0;
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    return passTimer(std::chrono::milliseconds(0)) && quietTurns == 2;
}

} // namespace talvo::test
