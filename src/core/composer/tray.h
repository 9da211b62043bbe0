#pragma once

#include "core/records/api/sharing.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace talvo {

// The composer's attachment tray: files to send with the next message, the computer it
// runs on and the jobs it refers to. The setters tell only of a change.
class Tray : public QObject
{
    Q_OBJECT
public:
    explicit Tray(QObject *parent = nullptr);

    const QList<QString> &items() const { return m_items; } // attached files
    const std::optional<RunnerMac> &place() const { return m_place; }
    const QList<RunnerMac> &macs() const { return m_macs; }
    const QList<RunnerShares::Share> &shares() const { return m_shares; }
    const QList<QString> &tasks() const { return m_tasks; }
    const std::optional<QString> &problem() const { return m_problem; }
    bool capturing() const { return m_capturing; } // a screen region is being chosen

    void setItems(QList<QString> items);
    void setPlace(std::optional<RunnerMac> place);
    void setMacs(QList<RunnerMac> macs);
    void setShares(QList<RunnerShares::Share> shares);
    void setTasks(QList<QString> tasks);
    void setProblem(std::optional<QString> problem);
    void setCapturing(bool capturing);

    // The line added to a message that carries attachments; none without.
    std::optional<QString> attachmentNote() const;
    QList<QString> attachmentPaths() const { return m_items; }

Q_SIGNALS:
    void itemsChanged();
    void placeChanged();
    void macsChanged();
    void sharesChanged();
    void tasksChanged();
    void problemChanged();
    void capturingChanged();

private:
    QList<QString> m_items;
    std::optional<RunnerMac> m_place;
    QList<RunnerMac> m_macs;
    QList<RunnerShares::Share> m_shares;
    QList<QString> m_tasks;
    std::optional<QString> m_problem;
    bool m_capturing = false;
};

} // namespace talvo
