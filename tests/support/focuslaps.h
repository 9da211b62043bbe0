#pragma once

// The focus as a screen reader follows it: the focus events assistive technology is told, and
// Tab walked round a window from a control until it comes back there.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace talvo::test {

// Every move of the focus while it lives, as a screen reader is told of it: the widget that takes
// the keys with the name it had then, and as "<class> <role> "<name>"" for a failure's message.
// A focus cleared to nothing is no move; nothing is read for it. Qt tells assistive
// technology of each widget that takes the focus; the offscreen platform has no assistive
// technology that Qt would tell, so the log follows the moves themselves.
class FocusLog
{
public:
    FocusLog();
    ~FocusLog();
    FocusLog(const FocusLog &) = delete;
    FocusLog &operator=(const FocusLog &) = delete;

    struct Move
    {
        QPointer<QWidget> to;
        QString name;
    };
    const QList<Move> &moves() const { return m_moves; }
    const QStringList &told() const { return m_told; }
    QStringList take()
    {
        m_moves.clear();
        return std::exchange(m_told, {});
    }

private:
    QList<Move> m_moves;
    QStringList m_told;
    QMetaObject::Connection m_following;
};

// Runs what the event loop has posted (queued calls, zero timers) until it is all done, as
// after a key press the focus settles where it goes.
void settleFocus();

// Tab pressed from `start` until the focus has come back to it `laps` times (at most `limit`
// presses), and what was wrong: a press that moved the focus not at all or more than once, a
// lap that stops at a control twice or misses one of the window's shown Tab stops, and a lap
// that never ends.
struct TabLaps
{
    QList<QList<QPointer<QWidget>>> laps;
    QStringList faults;
};
TabLaps tabLaps(QWidget &start, int laps = 2, int limit = 400);

// The controls of `window` that Tab can reach now: shown, enabled, taking Tab.
QList<QWidget *> tabStops(QWidget &window);

} // namespace talvo::test
