/*
 * Holds one process-wide record of the joined workspace and its last read, and signals when it
 * changes. Writers take a number from beginRead() and hand it back with their answer; takes()
 * drops the answer if a later read has written.
 */
#include "core/sphere/spherestanding.h"

#include "core/sphere/spherelogo.h"

namespace talvo {

SphereStanding &SphereStanding::shared()
{
    static SphereStanding *const standing = new SphereStanding;
    return *standing;
}

std::optional<QString> SphereStanding::tileName() const
{
    if (!m_joined || m_joined->isEmpty())
        return m_joined;
    if (m_read && m_read->sphere == *m_joined && m_read->name && !m_read->name->isEmpty())
        return m_read->name;
    return m_joined;
}

bool SphereStanding::takes(quint64 begun)
{
    // Strictly less, so one read may write twice: after read 6 wrote, 6 still passes and 5 is
    // dropped.
    if (begun < m_written)
        return false;
    m_written = begun;
    return true;
}

void SphereStanding::setJoined(const QString &sphere, std::optional<quint64> begun)
{
    if (!takes(begun ? *begun : beginRead()))
        return;
    const bool forget = m_read && m_read->sphere != sphere;
    if (m_joined == sphere && !forget)
        return;
    m_joined = sphere;
    if (forget)
        m_read.reset();
    Q_EMIT changed();
}

void SphereStanding::setRead(const Read &read, quint64 begun)
{
    if (!takes(begun))
        return;
    if (m_read == read && m_joined == read.sphere)
        return;
    m_read = read;
    m_joined = read.sphere;
    Q_EMIT changed();
}

void SphereStanding::forgetRunner()
{
    m_written = beginRead();
    m_joined.reset();
    m_read.reset();
    SphereTile::removeLogo();
    // Both signals follow the clearing, so their slots already find nothing joined and nothing
    // read.
    Q_EMIT runnerSwitched();
    Q_EMIT changed();
}

} // namespace talvo
