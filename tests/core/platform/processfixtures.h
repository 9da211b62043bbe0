#pragma once

#include "support/awaittask.h" // waitUntil
#include "support/liveprocess.h"
#include "support/sharedenvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace talvo::test {

// Writes an executable shell script `name` into `folder`, with `body` after "#!/bin/sh".
QString writeScript(const QString &folder, const QString &name, const QString &body);

// The lines of a text file, without the last line feed; empty when it is missing.
QStringList fileLines(const QString &path);

// Sets an environment variable for one scope, for this process and the commands it runs and puts the old value back after it.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace talvo::test
