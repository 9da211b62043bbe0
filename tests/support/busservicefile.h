#pragma once

// A service the test's private session bus can start: its activation file in the bus's own
// service folder (tests/support/private-session-bus) for the object's life. The bus reads its
// folders again as the file comes and goes, so the next call meets the change.
//
//     BusServiceFile notifier(u"org.freedesktop.Notifications"_qs, failingProgram());

#include <QString>

namespace talvo::test {

class BusServiceFile
{
public:
    // The folder whose services the private bus starts; empty on any other bus.
    static QString folder();

    // Starts `program` (an absolute path) for `name`. isWritten() tells whether it could.
    BusServiceFile(const QString &name, const QString &program);
    ~BusServiceFile();
    BusServiceFile(const BusServiceFile &) = delete;
    BusServiceFile &operator=(const BusServiceFile &) = delete;

    bool isWritten() const { return !m_path.isEmpty(); }

private:
    QString m_path;
};

// A program that ends at once without owning any name: a service that fails to start.
QString failingProgram();

} // namespace talvo::test
