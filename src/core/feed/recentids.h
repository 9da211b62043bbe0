#pragma once

// A set of ids that keeps only the newest ones: once it holds more than its capacity, the
// ids added first leave it. Remembering what was already told lasts as long as the
// process, so without a bound it would grow without end.

#include <QList>
#include <QSet>
#include <QString>

#include <deque>

namespace talvo {

class RecentIDs
{
public:
    explicit RecentIDs(qsizetype capacity)
        : m_capacity(capacity)
    {
    }

    // Adds the id as the newest unless it is held already; answers whether it was added.
    bool insert(const QString &id)
    {
        if (m_ids.contains(id))
            return false;
        m_ids.insert(id);
        m_order.push_back(id);
        while (qsizetype(m_order.size()) > m_capacity) {
            m_ids.remove(m_order.front());
            m_order.pop_front();
        }
        return true;
    }

    bool contains(const QString &id) const { return m_ids.contains(id); }
    qsizetype size() const { return m_ids.size(); }
    qsizetype capacity() const { return m_capacity; }

    // Oldest first.
    QList<QString> ids() const { return QList<QString>(m_order.cbegin(), m_order.cend()); }

    // For the record rules that take a plain set.
    operator const QSet<QString> &() const { return m_ids; }

private:
    qsizetype m_capacity;
    QSet<QString> m_ids;
    std::deque<QString> m_order;
};

} // namespace talvo
