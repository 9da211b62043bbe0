#include "support/faketools.h"

#include "support/sharedenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace talvo::test {

FakeTools::FakeTools()
    : m_oldPath(qgetenv("PATH"))
{
    if (!m_folder.isValid())
        throw std::runtime_error("FakeTools: no temporary folder");
    const QString bin = QDir::cleanPath(QStringLiteral(TALVO_TEST_DATA_DIR "/../support/fakebin"));
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_oldPath);
    qputenv("TALVO_FAKE_TOOLS", QFile::encodeName(m_folder.path()));
    // Commands start from the shared environment, not from this process's.
    seedSharedEnvironment();
}

FakeTools::~FakeTools()
{
    qputenv("PATH", m_oldPath);
    qunsetenv("TALVO_FAKE_TOOLS");
    seedSharedEnvironment();
}

void FakeTools::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_folder.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("FakeTools: cannot write a scenario");
}

void FakeTools::play(const QString &tool, const QString &snippet, int call)
{
    // play("gh", s, 2) writes gh-2.sh and play("gh", s) writes gh.sh; playing the same name again
    // replaces the snippet.
    write(call > 0 ? QStringLiteral("%1-%2.sh").arg(tool).arg(call) : tool + QStringLiteral(".sh"),
          snippet.toUtf8() + '\n');
}

QStringList FakeTools::calls(const QString &tool) const
{
    QFile file(m_folder.filePath(QStringLiteral("calls")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (tool.isEmpty())
            found.append(line);
        else if (line == tool || line.startsWith(tool + u' '))
            found.append(line.mid(tool.size() + 1));
    }
    return found;
}

} // namespace talvo::test
