/*
 * Writes a shell script named xdg-open into a temporary folder at the head of PATH; each run
 * appends its first argument as a line to a file there, which opened() reads back.
 */
#include "support/fakexdgopen.h"

#include <QFile>

namespace talvo::test {

FakeXdgOpen::FakeXdgOpen(int status)
    : m_oldPath(qgetenv("PATH"))
{
    QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_folder.filePath(QStringLiteral("opened")).toLocal8Bit()
                 + "'\nexit " + QByteArray::number(status) + "\n");
    script.close();
    // A search of PATH runs only files with the execute bit, which a newly written file lacks.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", m_folder.path().toLocal8Bit() + ':' + m_oldPath);
}

FakeXdgOpen::~FakeXdgOpen() { qputenv("PATH", m_oldPath); }

QStringList FakeXdgOpen::opened() const
{
    QFile file(m_folder.filePath(QStringLiteral("opened")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace talvo::test
