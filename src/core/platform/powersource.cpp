/*
 * Tells whether the computer is on mains power, from two sources. start() subscribes to UPower's
 * property changes and asks for the current value; both paths end in setOnBattery(), which stores
 * the answer and signals a change. Until a valid answer is stored, onMains() reads the supply
 * folders afresh on each call.
 */
#include "core/platform/powersource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

namespace talvo {

namespace {

const QString service = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

// A file that can't be opened reads as an empty word, which matches no type or state below.
// Trimming removes the line end that sysfs puts after a value.
QString readWord(const QString &file)
{
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(text.read(256)).trimmed();
}

} // namespace

bool onMainsFromSupplies(const QString &folder)
{
    bool anyOnline = false;
    bool discharging = false;
    const QDir supplies(folder);
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString type = readWord(supplies.filePath(name + QStringLiteral("/type")));
        if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
            if (readWord(supplies.filePath(name + QStringLiteral("/online"))) == QLatin1String("1"))
                anyOnline = true;
        } else if (type == QLatin1String("Battery")) {
            if (readWord(supplies.filePath(name + QStringLiteral("/status"))) == QLatin1String("Discharging"))
                discharging = true;
        }
    }
    // An online supply outweighs a discharging battery. A battery that is "Full" with nothing
    // online still counts as mains; only "Discharging" with nothing online gives false.
    return anyOnline || !discharging;
}

PowerSource::PowerSource(Bus bus, QString supplies, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_supplies(std::move(supplies))
{
}

void PowerSource::start()
{
    // The flag is set before the bus is tried, so after a failed connection a later call doesn't
    // try again and the supply folders stay the source.
    if (std::exchange(m_started, true))
        return;
    QDBusConnection bus = m_bus();
    if (!bus.isConnected())
        return;
    // Subscribed before the question is sent, so a change that comes while the answer is under way
    // isn't missed.
    bus.connect(service, upowerPath, properties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage ask = QDBusMessage::createMethodCall(service, upowerPath, properties, QStringLiteral("Get"));
    ask << service << QStringLiteral("OnBattery");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, such as UPower not being there, leaves the value unset.
        if (reply.isValid())
            setOnBattery(reply.value().variant().toBool());
    });
}

bool PowerSource::onMains() const
{
    if (m_onBattery)
        return !*m_onBattery;
    return onMainsFromSupplies(m_supplies);
}

void PowerSource::propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != service)
        return;
    const auto onBattery = changed.constFind(QStringLiteral("OnBattery"));
    if (onBattery != changed.constEnd())
        setOnBattery(onBattery->toBool());
}

void PowerSource::setOnBattery(std::optional<bool> onBattery)
{
    // The first answer counts as a change too, since an unset value differs from both true and
    // false.
    if (m_onBattery == onBattery)
        return;
    m_onBattery = onBattery;
    Q_EMIT changed();
}

} // namespace talvo
