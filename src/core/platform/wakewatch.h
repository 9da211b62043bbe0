#pragma once

#include <QObject>

namespace talvo {

// Tells when the computer wakes from sleep, from logind's PrepareForSleep on the system
// bus. Where there is no system bus or no logind, it never tells. It reaches the bus once
// something listens, so that making one (while the application is built) waits for nothing.
class WakeWatch : public QObject
{
    Q_OBJECT
public:
    explicit WakeWatch(QObject *parent = nullptr);

Q_SIGNALS:
    void woke();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};

} // namespace talvo
