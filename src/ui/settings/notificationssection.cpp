/*
 * Shows one row that says whether alerts are allowed, and asks again on three occasions: a show
 * that is not spontaneous, the application becoming active, and a signal from the access object.
 * Each question runs as a detached coroutine under its own number, so answers may come back in any
 * order. The stored status and the displayed text are set together, from the newest question's
 * answer.
 */
#include "ui/settings/notificationssection.h"

#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setvalue.h"

#include <QGuiApplication>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace talvo {

NotificationsSection::NotificationsSection(NotificationAccess &access, QWidget *parent, bool cards)
    : QWidget(parent)
    , m_access(access)
{
    m_group = new SetGroup(tr("Notifications"),
                           tr("Talvo alerts you when something needs you: a permission or a Confirm, answered right in "
                              "the alert with a click, a question for you, a task that couldn't publish, failed or "
                              "interrupted, out of reviews or not merged. An alert opens its task."),
                           this);
    m_group->setCards(cards);
    m_value = new SetValue(statusText(std::nullopt), false);
    m_group->addRow(new SetRow(tr("Alerts"), m_value));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_group);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            read();
    });
    connect(&access, &NotificationAccess::mayHaveChanged, this, [this] {
        if (isVisible())
            read();
    });
}

QString NotificationsSection::statusText(std::optional<NotificationAccess::Status> status)
{
    if (!status)
        return QStringLiteral("…");
    return *status == NotificationAccess::Status::allowed ? tr("Allowed") : tr("Off");
}

void NotificationsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and asks nothing
    // here.
    if (!event->spontaneous())
        read();
}

void NotificationsSection::read()
{
    // With questions 1 and 2 both waiting, m_asked is 2, so a late answer to 1 is dropped.
    const quint64 asked = ++m_asked;
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would end with the closure when read() returns.
    const auto ask = [](QPointer<NotificationsSection> self, NotificationAccess *access,
                        quint64 asked) -> QCoro::Task<> {
        // The section may be destroyed during this wait, so self is tested before a member is
        // touched.
        const NotificationAccess::Status status = co_await access->read();
        // A later question's answer is the one that counts.
        if (!self || self->m_asked != asked)
            co_return;
        self->m_status = status;
        self->m_value->setText(statusText(status));
    };
    runDetached(ask(this, &m_access, asked), Logger::runner(),
                QStringLiteral("reading the notification server failed: "));
}

} // namespace talvo
