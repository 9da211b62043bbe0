/*
 * Finds the tools by running short commands one after another and storing what they answer, with a
 * change signal for each value that differs. Each probe suspends the coroutine, so the object may
 * be gone or a newer look begun when it resumes. A generation counter, raised by each full look
 * and by cancelling, tells a resumed coroutine whether it may still write. The environment is
 * refreshed before the first probe, as the probes depend on it.
 */
#include "core/app/tools.h"

#include "core/platform/shell.h"

#include <QPointer>

namespace talvo {

namespace {

constexpr double toolProbeSeconds = 10;
constexpr double acpTimeout = 15;

struct Tool
{
    const char16_t *agent;
    const char16_t *command;
};

// The agent's id and its command can differ: "cursor" is looked up as "cursor-agent" but stored as
// "cursor".
constexpr Tool tools[] = {{u"claude", u"claude"}, {u"codex", u"codex"}, {u"cursor", u"cursor-agent"}};

// Whether the command ran and said yes; a launch failure or a deadline says no.
QCoro::Task<bool> succeeds(QStringList args, double timeout)
{
    try {
        const Shell::Output output = co_await Shell::run(args, std::nullopt, std::nullopt, {}, timeout);
        co_return output.status == 0 && !output.timedOut;
    } catch (const std::exception &) {
        co_return false;
    }
}

QStringList gitProbe() { return {QStringLiteral("git"), QStringLiteral("--version")}; }

} // namespace

Tools::Tools(QObject *parent)
    : Tools([] { return Shell::refreshSharedEnvironment(); }, parent)
{
}

Tools::Tools(RefreshEnvironment refresh, QObject *parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
}

template<typename T>
void Tools::set(T &field, T value)
{
    // An unchanged value sends no signal, so repeated polling that finds nothing new stays quiet.
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

QCoro::Task<> Tools::look()
{
    QPointer<Tools> self(this);
    const quint64 generation = ++m_generation;
    // The guarded pointer is tested first, because reading the generation of a destroyed object
    // would be invalid. This check must follow each wait before any member is touched.
    const auto superseded = [&] { return !self || m_generation != generation; };
    set(m_looking, true);

    co_await m_refresh();
    if (superseded())
        co_return;

    const bool hasGit = co_await succeeds(gitProbe(), toolProbeSeconds);
    if (superseded())
        co_return;
    set(m_commandLineTools, hasGit);

    // Collected locally and stored once after the loop, so listeners never see a half-filled set.
    QSet<QString> found;
    for (const Tool &tool : tools) {
        const QStringList which{QStringLiteral("which"), QString::fromUtf16(tool.command)};
        const bool there = co_await succeeds(which, toolProbeSeconds);
        if (superseded())
            co_return;
        if (there)
            found.insert(QString::fromUtf16(tool.agent));
    }
    set(m_installed, found);

    // Without the Cursor tool this probe is skipped and the earlier answer stays.
    if (found.contains(QStringLiteral("cursor"))) {
        const QStringList acp{QStringLiteral("cursor-agent"), QStringLiteral("acp"), QStringLiteral("--help")};
        const bool hasACP = co_await succeeds(acp, acpTimeout);
        if (superseded())
            co_return;
        set(m_cursorHasACP, hasACP);
    }
    set(m_looking, false);
}

QCoro::Task<> Tools::lookForGit()
{
    QPointer<Tools> self(this);
    // Read without raising it, so this small probe doesn't end a full look that is under way.
    const quint64 generation = m_generation;
    const bool hasGit = co_await succeeds(gitProbe(), toolProbeSeconds);
    // A look begun meanwhile, or a cancel, knows better.
    if (!self || m_generation != generation)
        co_return;
    set(m_commandLineTools, hasGit);
}

void Tools::cancel()
{
    // A look that finds itself superseded returns without clearing the looking flag, so it has to
    // be cleared here.
    ++m_generation;
    set(m_looking, false);
}

const QHash<QString, QString> &Tools::installCommands()
{
    static const QHash<QString, QString> commands{
        {QStringLiteral("claude"),
         QStringLiteral("curl -fsSL https://") + QStringLiteral("claude.ai") + QStringLiteral("/install.sh | bash")},
        {QStringLiteral("codex"), QStringLiteral("npm install -g @openai/codex")},
        {QStringLiteral("cursor"),
         QStringLiteral("curl https://") + QStringLiteral("cursor.com") + QStringLiteral("/install -fsS | bash")},
    };
    return commands;
}

const QHash<QString, QString> &Tools::needs()
{
    static const QHash<QString, QString> needs{
        {QStringLiteral("codex"),
         QStringLiteral("Node.js: ") + QStringLiteral("nodejs.org")
             + QStringLiteral(", or `sudo apt install nodejs npm`")},
    };
    return needs;
}

} // namespace talvo
