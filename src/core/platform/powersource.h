#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace talvo {

// Whether the computer runs on mains power: UPower's "OnBattery" on the bus once it has
// answered, else the supplies in /sys/class/power_supply. Tells when UPower reports a change.
// The bus is reached at start(), never while the owner is being built.
class PowerSource : public QObject
{
    Q_OBJECT
public:
    using Bus = std::function<QDBusConnection()>;

    explicit PowerSource(Bus bus, QString supplies = QStringLiteral("/sys/class/power_supply"),
                         QObject *parent = nullptr);

    // Asks UPower and starts listening to it; a second call does nothing.
    void start();
    bool onMains() const;

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void setOnBattery(std::optional<bool> onBattery);

    Bus m_bus;
    QString m_supplies;
    std::optional<bool> m_onBattery;
    bool m_started = false;
};

// The supplies' own answer: mains when a mains or USB supply is online, on battery when
// none is and a battery discharges, and mains when there is no supply at all.
bool onMainsFromSupplies(const QString &folder);

} // namespace talvo
