#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace talvo {

// Marks the end of a task that more than one later task may wait for.
class TaskDone : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    void finish()
    {
        m_done = true;
        Q_EMIT finished();
    }

    // Returns once `done` has finished, at once when it has or when it is gone.
    static QCoro::Task<> wait(std::shared_ptr<TaskDone> done)
    {
        if (!done || done->isDone())
            co_return;
        co_await qCoro(done.get(), &TaskDone::finished);
    }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
};

} // namespace talvo
