#include "core/sphere/spherestanding.h"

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

void SphereStanding::setJoined(const QString &sphere)
{
    const bool forget = m_read && m_read->sphere != sphere;
    if (m_joined == sphere && !forget)
        return;
    m_joined = sphere;
    if (forget)
        m_read.reset();
    Q_EMIT changed();
}

void SphereStanding::setRead(const Read &read)
{
    if (m_read == read && m_joined == read.sphere)
        return;
    m_read = read;
    m_joined = read.sphere;
    Q_EMIT changed();
}

} // namespace talvo
