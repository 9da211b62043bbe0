/*
 * Reads and writes the autostart entry through a pair of functions and keeps what the switch
 * shows. `m_busy` keeps the two apart: while a change is being written, new readings and further
 * changes are turned away. The coroutines hold their own copy of the entry, so they can finish
 * after this object is gone.
 */
#include "core/settings/openatlogin.h"

#include "core/platform/autostartentry.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QScopeGuard>

namespace talvo {

namespace {

const Logger &logger()
{
    static const Logger made(QStringLiteral("settings"));
    return made;
}

} // namespace

OpenAtLogin::Entry OpenAtLogin::autostart()
{
    return {[] { return AutostartEntry::isOn(); }, [](bool on) { return AutostartEntry::set(on); }};
}

OpenAtLogin::OpenAtLogin(Entry entry, QObject *parent)
    : QObject(parent)
    , m_entry(std::move(entry))
{
}

void OpenAtLogin::refresh()
{
    if (m_busy)
        return; // the change on its way reads the entry when it ends
    runDetached(reading(this, m_entry), logger(), QStringLiteral("reading the autostart entry failed: "));
}

QCoro::Task<> OpenAtLogin::reading(QPointer<OpenAtLogin> self, Entry entry)
{
    bool on = false;
    try {
        on = co_await entry.read();
    } catch (const std::exception &) {
        on = false; // no readable entry: Talvo does not open at login
    }
    // A reading begun before the user turned the switch must not set it back while the change is
    // written.
    if (!self || self->m_busy || self->m_on == on)
        co_return;
    self->m_on = on;
    Q_EMIT self->changed();
}

void OpenAtLogin::request(bool on)
{
    if (m_busy)
        return;
    m_busy = true;
    Q_EMIT changed();
    runDetached(writing(this, m_entry, on), logger(), QStringLiteral("changing the autostart entry failed: "));
}

QCoro::Task<> OpenAtLogin::writing(QPointer<OpenAtLogin> self, Entry entry, bool on)
{
    // Runs after the problem and the state are set below, so one signal carries both along with
    // the end of the wait.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_busy = false;
            Q_EMIT self->changed();
        }
    });
    std::optional<QString> problem;
    try {
        co_await entry.write(on);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    // A write that succeeds is not read back. If turning it on fails and the entry still reads
    // off, the switch returns to off.
    bool now = on;
    if (problem) {
        // Show the entry as it is, which a failed write may or may not have changed.
        try {
            now = co_await entry.read();
        } catch (const std::exception &) {
            now = false;
        }
    }
    if (!self)
        co_return;
    self->m_problem = problem;
    self->m_on = now;
}

} // namespace talvo
