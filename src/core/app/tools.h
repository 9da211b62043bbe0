#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace talvo {

// Which coding agents' command-line tools are installed on this computer, whether the
// installed Cursor tool offers its "acp" command, and whether git (the command-line tools
// the agents work with) is there. Only the latest look() stores its findings. Main thread.
class Tools : public QObject
{
    Q_OBJECT
public:
    // Rebuilds the commands' environment so that a tool installed since the start is found.
    using RefreshEnvironment = std::function<QCoro::Task<>()>;

    explicit Tools(QObject *parent = nullptr);
    Tools(RefreshEnvironment refresh, QObject *parent = nullptr);

    const QSet<QString> &installed() const { return m_installed; }
    bool looking() const { return m_looking; }
    bool cursorHasACP() const { return m_cursorHasACP; }
    bool commandLineTools() const { return m_commandLineTools; }

    QCoro::Task<> look();
    // Only the git probe, for a poll that waits for git to be installed.
    QCoro::Task<> lookForGit();
    // Every look under way ends without storing anything more.
    void cancel();

    // The command line that installs each agent's tool, and what a tool needs first.
    static const QHash<QString, QString> &installCommands();
    static const QHash<QString, QString> &needs();

Q_SIGNALS:
    void changed();

private:
    template<typename T>
    void set(T &field, T value);

    RefreshEnvironment m_refresh;
    QSet<QString> m_installed;
    bool m_looking = false;
    bool m_cursorHasACP = true;
    bool m_commandLineTools = true;
    quint64 m_generation = 0; // tells the latest look from older ones still running
};

} // namespace talvo
