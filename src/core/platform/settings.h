#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantHash>

class QSettings;

namespace talvo {

// The user's settings: one wrapper over QSettings (organisation "Brindle", application
// "Talvo") with registered fallbacks for keys that were never set, a changed(key) signal
// for every change made through it, and a settings file that only the user may read.
// Keys are used exactly as given ("claude.model", "runner.keepAvailable"). Main thread.
class Settings : public QObject
{
    Q_OBJECT
public:
    // The application's settings file in the user's configuration folder.
    explicit Settings(QObject *parent = nullptr);
    // A settings file of its own at `fileName`, in the same format.
    explicit Settings(const QString &fileName, QObject *parent = nullptr);
    ~Settings() override;

    // The application's one instance, made on first use. Observers of changed(key) must
    // use it, since a signal only reports changes made through its own wrapper.
    static Settings &shared();

    // Values that keys read as until something is stored under them. Later registrations
    // win; registering emits nothing.
    void registerFallbacks(const QVariantHash &fallbacks);

    // The stored value, else the registered fallback, else an invalid QVariant.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    QString stringValue(const QString &key) const;

    // Stores `value` (an invalid QVariant removes the key). changed(key) is emitted only
    // when what value(key) answers differs afterwards.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes pending changes now (QSettings otherwise writes them from the event loop).
    void sync();
    QString fileName() const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    void keepFilePrivate();
    void store(const QString &key, const QVariant &value);

    QSettings *m_settings;
    QVariantHash m_fallbacks;
};

} // namespace talvo
