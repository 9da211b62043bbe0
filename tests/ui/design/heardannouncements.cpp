/*
 * Records each notification of the shared announcer from construction until destruction.
 */
#include "ui/design/heardannouncements.h"

#include "ui/design/announcer.h"

#include <QAccessible>

namespace talvo::test {

HeardAnnouncements::HeardAnnouncements()
    : m_listening(QObject::connect(&Announcer::shared(), &Announcer::shown, [this](QAccessibleInterface *shown) {
        m_sentences.append(shown->text(QAccessible::Name));
        m_shown.append(shown);
    }))
{
}

// The connection names no receiver that would end it, and its lambda writes to this object.
HeardAnnouncements::~HeardAnnouncements() { QObject::disconnect(m_listening); }

} // namespace talvo::test
