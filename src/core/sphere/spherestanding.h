#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

// What the last good reads said of this Talvo's workspace, whichever workspace model made
// them: the rail's tile follows it, and a model whose own read fails keeps showing it rather
// than a workspace it knows nothing of. Written only by SphereModel's reads and by leaving or
// deleting. The newest read wins: a read begun before another one wrote says nothing more,
// however late its answers come. Main thread only.
class SphereStanding : public QObject
{
    Q_OBJECT
public:
    // The workspace as its server last described it.
    struct Read
    {
        QString sphere; // its id
        std::optional<QString> name;
        std::optional<QString> adminOwner;
        QStringList admins;
        bool current = false; // the answer carried "admins"

        bool operator==(const Read &) const = default;
    };

    static SphereStanding &shared();

    // The joined workspace's id; empty when this Talvo is in none; none until a membership
    // was read.
    const std::optional<QString> &joined() const { return m_joined; }
    // The last read of the joined workspace, if there was one.
    const std::optional<Read> &read() const { return m_read; }
    // What the rail's tile says: the workspace's name, else its id; empty when in none; none
    // until known.
    std::optional<QString> tileName() const;

    // A read of the workspace begins; its writes below carry the number this gives.
    quint64 beginRead() { return ++m_begun; }
    // A membership read: `sphere` joined, or empty for none. Another workspace than the one
    // read before forgets that read. Without `begun`, a change made here (leaving, deleting),
    // newer than every read begun so far.
    void setJoined(const QString &sphere, std::optional<quint64> begun = std::nullopt);
    void setRead(const Read &read, quint64 begun);
    // The feed follows another runner: nothing read through the one before stands, its
    // workspace's picture included, and no read begun before writes any more.
    void forgetRunner();

Q_SIGNALS:
    void changed();
    // After forgetRunner(): every workspace model forgets what it read.
    void runnerSwitched();

private:
    SphereStanding() = default;

    // Whether what the read `begun` says may stand: no read begun later has written yet.
    bool takes(quint64 begun);

    quint64 m_begun = 0;
    quint64 m_written = 0; // the read whose answers stand
    std::optional<QString> m_joined;
    std::optional<Read> m_read;
};

} // namespace talvo
