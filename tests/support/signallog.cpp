/*
 * Puts a QSignalSpy on each signal it finds on the given objects, then reports the names whose spy
 * has recorded at least one emission.
 */
#include "support/signallog.h"

#include <QMetaMethod>
#include <QSignalSpy>

namespace talvo::test {

SignalLog::SignalLog(const QList<const QObject *> &objects)
{
    for (const QObject *object : objects) {
        const QMetaObject *meta = object->metaObject();
        // Starting at methodOffset() skips inherited signals, such as QObject's destroyed; only
        // those of the object's own class are watched.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.push_back({method.name(), std::make_unique<QSignalSpy>(object, method)});
        }
    }
}

SignalLog::~SignalLog() = default;

QList<QByteArray> SignalLog::sent() const
{
    QList<QByteArray> names;
    for (const auto &[name, spy] : m_spies) {
        if (!spy->isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace talvo::test
