#pragma once

#include <QObject>

namespace talvo {

// Tells when the computer wakes from sleep, from logind's PrepareForSleep on the system
// bus. Where there is no system bus or no logind, it never tells.
class WakeWatch : public QObject
{
    Q_OBJECT
public:
    explicit WakeWatch(QObject *parent = nullptr);

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};

} // namespace talvo
