#include "core/composer/tray.h"

#include "core/platform/assign.h"

namespace talvo {

Tray::Tray(QObject *parent)
    : QObject(parent)
{
}

void Tray::setItems(QList<QString> items)
{
    if (assign(m_items, std::move(items)))
        Q_EMIT itemsChanged();
}

void Tray::setPlace(std::optional<RunnerMac> place)
{
    if (assign(m_place, std::move(place)))
        Q_EMIT placeChanged();
}

void Tray::setMacs(QList<RunnerMac> macs)
{
    if (assign(m_macs, std::move(macs)))
        Q_EMIT macsChanged();
}

void Tray::setShares(QList<RunnerShares::Share> shares)
{
    if (assign(m_shares, std::move(shares)))
        Q_EMIT sharesChanged();
}

void Tray::setTasks(QList<QString> tasks)
{
    if (assign(m_tasks, std::move(tasks)))
        Q_EMIT tasksChanged();
}

void Tray::setProblem(std::optional<QString> problem)
{
    if (assign(m_problem, std::move(problem)))
        Q_EMIT problemChanged();
}

void Tray::setCapturing(bool capturing)
{
    if (assign(m_capturing, capturing))
        Q_EMIT capturingChanged();
}

std::optional<QString> Tray::attachmentNote() const
{
    // Only screenshots and copied text get a note, and this tray takes neither yet.
    return std::nullopt;
}

} // namespace talvo
