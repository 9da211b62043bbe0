#pragma once

// A task that belongs to a view while the view shows: started when it shows, cancelled when it
// hides or goes, and started afresh by restart() when what it works on changes. What the task
// finds reaches the view through the models, not through the task. A minimised window hides
// nothing, so its tasks go on.

#include "core/platform/cancellation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace talvo {

class ShownTask : public QObject
{
public:
    using Start = std::function<QCoro::Task<>(CancellationToken cancel)>;

    // Becomes the child of `view`; starts at once when `view` already shows. A failure is
    // logged as `failurePhrase` and its sentence.
    ShownTask(QWidget *view, Start start, QString failurePhrase);
    ~ShownTask() override;

    // Cancels the task that runs, and starts another while the view shows.
    void restart();
    // Whether a task runs now (started, neither ended nor cancelled).
    bool isRunning() const { return m_running.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void stop();

    QWidget *m_view;
    Start m_start;
    QString m_failurePhrase;
    std::optional<CancellationToken> m_running;
};

} // namespace talvo
