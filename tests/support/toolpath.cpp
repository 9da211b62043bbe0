/*
 * Keeps a folder of fake commands beside a link to the real which, and swaps it in as PATH when
 * the refresh runs. The destructor seeds the process's environment again.
 */
#include "support/toolpath.h"

#include "support/sharedenvironment.h"

#include "core/platform/shell.h"
#include "core/platform/sleep.h"

#include <QFile>

namespace talvo::test {

ToolPath::ToolPath() { QFile::link(QStringLiteral("/usr/bin/which"), m_folder.filePath(QStringLiteral("which"))); }

ToolPath::~ToolPath() { seedSharedEnvironment(); }

void ToolPath::put(const QString &name, const QString &body)
{
    QFile file(m_folder.filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ToolPath::remove(const QString &name) { QFile::remove(m_folder.filePath(name)); }

Tools::RefreshEnvironment ToolPath::refresh(std::chrono::milliseconds delay)
{
    // The coroutine reads its captures through the lambda object, so the returned callable and
    // this ToolPath must both outlive a refresh that is still sleeping.
    return [this, delay]() -> QCoro::Task<> {
        if (delay > std::chrono::milliseconds(0))
            co_await sleepFor(delay);
        Shell::setSharedEnvironment({{QStringLiteral("PATH"), m_folder.path()}});
    };
}

} // namespace talvo::test
