#pragma once

#include <QObject>

class QSocketNotifier;

namespace talvo {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that the
// event loop can wind down normally instead of dying inside a signal handler.
class UnixSignals : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace talvo
