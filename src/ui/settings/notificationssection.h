#pragma once

// Whether this application's alerts show: "Allowed" while a notification server answers, "Off"
// while none does, "…" until the first answer. It asks when it comes on screen, each time the
// application becomes active and whenever a server comes or goes; the latest question's answer
// is the one shown.

#include "core/platform/notificationaccess.h"

#include <QWidget>

#include <optional>

namespace talvo {

class SetGroup;
class SetValue;

class NotificationsSection : public QWidget
{
    Q_OBJECT
public:
    // `cards`: as a settings page's cards (the default), else as a plain form section.
    explicit NotificationsSection(NotificationAccess &access, QWidget *parent = nullptr, bool cards = true);

    static QString statusText(std::optional<NotificationAccess::Status> status);

    std::optional<NotificationAccess::Status> status() const { return m_status; }
    SetValue &value() const { return *m_value; }
    SetGroup &group() const { return *m_group; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void read();

    NotificationAccess &m_access;
    SetGroup *m_group;
    SetValue *m_value;
    std::optional<NotificationAccess::Status> m_status;
    quint64 m_asked = 0;
};

} // namespace talvo
