/*
 * Sits in Qt's process-wide accessibility update handler and records what notification objects
 * say. The handler is a plain function, so heard() finds its object through g_listening and passes
 * events on through g_before; with one slot for each, only one object may live at a time.
 */
#include "support/heardannouncements.h"

#include <QAccessible>

namespace talvo::test {

namespace {

HeardAnnouncements *g_listening = nullptr;
QAccessible::UpdateHandler g_before = nullptr;

} // namespace

void HeardAnnouncements::heard(QAccessibleEvent *event)
{
    if (g_before)
        g_before(event);
    if (!g_listening || event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface *shown = event->accessibleInterface();
    if (shown && shown->role() == QAccessible::Notification) {
        g_listening->m_sentences.append(shown->text(QAccessible::Name));
        g_listening->m_shown.append(shown);
    }
}

HeardAnnouncements::HeardAnnouncements()
    : m_wasActive(QAccessible::isActive())
{
    g_listening = this;
    g_before = QAccessible::installUpdateHandler(heard);
    QAccessible::setActive(true);
}

HeardAnnouncements::~HeardAnnouncements()
{
    // The earlier handler returns first, so that heard() gets no more events once the pointers are
    // cleared.
    QAccessible::installUpdateHandler(g_before);
    g_before = nullptr;
    g_listening = nullptr;
    QAccessible::setActive(m_wasActive);
}

} // namespace talvo::test
