/*
 * Holds the record in three layers, the last answer, the edits being sent and the edits waiting,
 * and sends them as whole records from one loop. change() starts the loop or leaves its edits for
 * the running one, and clear() raises the epoch so that a loop still waiting for an answer ends
 * without touching the new state.
 */
#include "core/settings/savequeue.h"

#include "core/platform/cancellation.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QPointer>
#include <QScopeGuard>

namespace talvo {

// Works on top-level keys only: {"a":1,"b":{"x":1,"y":2}} with the edit {"b":{"x":3}} loses y.
QJsonObject overlaid(QJsonObject base, const QJsonObject &edits)
{
    for (auto it = edits.begin(); it != edits.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

SaveQueue::SaveQueue(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
}

void SaveQueue::setBase(QJsonObject raw) { m_base = std::move(raw); }

// Waiting edits go on last, so the newest value of a key wins.
QJsonObject SaveQueue::pending() const { return overlaid(overlaid(m_base, m_sending), m_waiting); }

void SaveQueue::change(const QJsonObject &edits)
{
    m_waiting = overlaid(m_waiting, edits);
    if (!m_saving)
        runDetached(pump(), Logger::runner(), QStringLiteral("saving a setting failed: "));
}

void SaveQueue::clear()
{
    ++m_epoch;
    m_base = {};
    m_sending = {};
    m_waiting = {};
    setSaving(false);
}

void SaveQueue::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged(saving);
}

QCoro::Task<> SaveQueue::pump()
{
    QPointer<SaveQueue> self(this);
    const quint64 epoch = m_epoch;
    setSaving(true);
    while (!m_waiting.isEmpty()) {
        // Moved out before the wait, so edits made meanwhile collect in m_waiting for the next
        // round.
        m_sending = m_waiting;
        m_waiting = {};
        const QJsonObject whole = overlaid(m_base, m_sending);
        std::optional<QJsonObject> answer;
        QString problem;
        try {
            answer = co_await m_send(whole);
        } catch (const Cancelled &) {
            // A cancelled send still ends the loop and drops the edits, but failed() stays silent.
            problem.clear();
        } catch (const std::exception &error) {
            problem = problemSentence(error);
        }
        if (!self || m_epoch != epoch)
            co_return; // gone, or another runner's page now
        m_sending = {};
        if (!answer) {
            m_waiting = {};
            setSaving(false);
            if (!problem.isEmpty())
                Q_EMIT failed(problem);
            co_return;
        }
        m_base = *answer;
        Q_EMIT saved(*answer);
        // A slot on saved() may have cleared or deleted the queue.
        if (!self || m_epoch != epoch)
            co_return;
    }
    setSaving(false);
}

} // namespace talvo
