/*
 * Creates the temporary tree and redirects the environment in the constructor, so the object must
 * exist before code that reads these variables. The destructor deletes the tree.
 */
#include "support/testhome.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace talvo::test {

namespace {
// Filled by the constructor, so that path() needs no object; empty until then.
QString g_path;
}

TestHome::TestHome()
{
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer that ends in them.
    QByteArray pattern = QByteArray(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/talvo-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_root = pattern;
    g_path = QString::fromLocal8Bit(m_root);

    const struct
    {
        const char *variable;
        const char *folder;
    } layout[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TALVO_HOME", "home/.talvo"},
    };
    for (const auto &entry : layout) {
        const QByteArray folder = m_root + '/' + entry.folder;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        ::chmod(folder.constData(), 0700);
        qputenv(entry.variable, folder);
    }
    // Unset, these two fall back to the XDG defaults instead of lists taken from the developer's
    // session.
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_DATA_DIRS");
}

TestHome::~TestHome()
{
    if (!m_root.isEmpty() && !qEnvironmentVariableIsSet("TALVO_KEEP_TEST_HOME"))
        QDir(QString::fromLocal8Bit(m_root)).removeRecursively();
}

QString TestHome::path() { return g_path; }

} // namespace talvo::test
