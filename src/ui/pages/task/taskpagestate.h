#pragma once

// The task page's view state that all of its pieces share: whether an action of the page is
// under way, the sentence of the last one that failed, whether the move panel is open and
// the publishing sentence waiting for the user's confirmation. One action runs at a time:
// every control of the page is disabled while `busy`. A failure's sentence shows in the page's
// problem line at the column's foot, scrolled into view as it appears; an answer's shows at
// the card that was answered.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class TaskPageState : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<QCoro::Task<>()>;
    // Where the sentence of a failed action shows.
    enum class Place { page, card };

    explicit TaskPageState(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    const std::optional<QString> &problem() const { return m_problem; }
    Place problemPlace() const { return m_problemPlace; }
    // The problem when it shows at `place`.
    std::optional<QString> problemAt(Place place) const { return place == m_problemPlace ? m_problem : std::nullopt; }
    bool moving() const { return m_moving; }
    const std::optional<QString> &action() const { return m_action; }

    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem, Place place = Place::page);
    void setMoving(bool moving);
    void setAction(std::optional<QString> action);

    // Sets `busy`, runs the work, then keeps its failure's sentence as `problem` at `place` (or
    // clears it) and clears `busy`. Nothing starts while busy. The state may go while it runs.
    void run(Work work, Place place = Place::page);

Q_SIGNALS:
    void changed();

private:
    bool m_busy = false;
    std::optional<QString> m_problem;
    Place m_problemPlace = Place::page;
    bool m_moving = false;
    std::optional<QString> m_action;
};

} // namespace talvo
