#pragma once

// The names of the signals that the watched objects sent since the log was made, each
// once, in the order the objects and their signals are declared.

#include <QByteArray>
#include <QList>

#include <memory>
#include <utility>
#include <vector>

class QObject;
class QSignalSpy;

namespace talvo::test {

class SignalLog
{
public:
    explicit SignalLog(const QList<const QObject *> &objects);
    ~SignalLog();

    QList<QByteArray> sent() const;

private:
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

} // namespace talvo::test
