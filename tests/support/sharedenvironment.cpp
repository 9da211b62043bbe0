/*
 * Copies the test process's own variables, one by one, into a new map and installs that map as
 * Shell's shared environment.
 */
#include "support/sharedenvironment.h"

#include "core/platform/shell.h"

#include <QProcessEnvironment>

namespace talvo::test {

void seedSharedEnvironment()
{
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    Environment environment;
    for (const QString &name : own.keys())
        environment.insert(name, own.value(name));
    Shell::setSharedEnvironment(std::move(environment));
}

} // namespace talvo::test
