#include "core/platform/keyringwatch.h"

#include <QDBusConnection>

namespace talvo {

KeyringWatch::KeyringWatch(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Any sender and any collection path: the daemon's unique name and its collections'
    // paths are its own business. The item's path doesn't matter, so the slot takes none.
    for (const char *signal : {"ItemCreated", "ItemChanged", "ItemDeleted"}) {
        bus.connect(QString(), QString(), QStringLiteral("org.freedesktop.Secret.Collection"),
                    QString::fromLatin1(signal), this, SLOT(onItem()));
    }
}

void KeyringWatch::onItem() { Q_EMIT changed(); }

} // namespace talvo
