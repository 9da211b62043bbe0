#pragma once

// A gate that a test's tasks wait at until the test opens it:
//
//     co_await qCoro(&gate, &test::Gate::opened);
//
// Its signal is a public one: QCoro awaits a signal that carries Qt's private-signal tag
// (QTimer::timeout, QObject::objectNameChanged) by binding that tag through a null pointer.

#include <QObject>

namespace talvo::test {

class Gate : public QObject
{
    Q_OBJECT
public:
    // Lets every task waiting now go on, before this returns.
    void open() { Q_EMIT opened(); }
    // Lets them go on at the event loop's next turn, as an answer from elsewhere comes.
    void openLater() { QMetaObject::invokeMethod(this, &Gate::open, Qt::QueuedConnection); }

Q_SIGNALS:
    void opened();
};

} // namespace talvo::test
