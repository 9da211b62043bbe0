/*
 * Holds the settings pages' names and the moves on a window's trail. go() is built on firstIndex()
 * and keep(): a step already in the trail cuts it back, a new one is appended. isShowingJob() and
 * shownPlace() judge by the end of the trail, the page on show.
 */
#include "core/app/windowtrail.h"

#include <QCoreApplication>

namespace talvo {

// These names are what settingsPageFromRaw() matches, so they stay untranslated, unlike title();
// changing one means the old text is no longer recognised.
QString rawValue(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return QStringLiteral("general");
    case SettingsPage::runner:
        return QStringLiteral("runner");
    case SettingsPage::sharing:
        return QStringLiteral("sharing");
    case SettingsPage::remote:
        return QStringLiteral("remote");
    case SettingsPage::accounts:
        return QStringLiteral("accounts");
    case SettingsPage::models:
        return QStringLiteral("models");
    case SettingsPage::connectors:
        return QStringLiteral("connectors");
    case SettingsPage::memory:
        return QStringLiteral("memory");
    case SettingsPage::sphere:
        return QStringLiteral("sphere");
    case SettingsPage::vault:
        return QStringLiteral("vault");
    case SettingsPage::about:
        return QStringLiteral("about");
    }
    return {};
}

// The match is exact and case-sensitive; unknown or empty text gives none.
std::optional<SettingsPage> settingsPageFromRaw(const QString &raw)
{
    for (SettingsPage page : allSettingsPages) {
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

QString title(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return QCoreApplication::translate("SettingsPage", "General");
    case SettingsPage::runner:
        return QCoreApplication::translate("SettingsPage", "Runner");
    case SettingsPage::sharing:
        return QCoreApplication::translate("SettingsPage", "Sharing");
    case SettingsPage::remote:
        return QCoreApplication::translate("SettingsPage", "Remote access");
    case SettingsPage::accounts:
        return QCoreApplication::translate("SettingsPage", "Accounts");
    case SettingsPage::models:
        return QCoreApplication::translate("SettingsPage", "Models");
    case SettingsPage::connectors:
        return QCoreApplication::translate("SettingsPage", "Connectors");
    case SettingsPage::memory:
        return QCoreApplication::translate("SettingsPage", "Memory");
    case SettingsPage::sphere:
        return QCoreApplication::translate("SettingsPage", "Talvosphere");
    case SettingsPage::vault:
        return QCoreApplication::translate("SettingsPage", "Vault");
    case SettingsPage::about:
        return QCoreApplication::translate("SettingsPage", "About");
    }
    return {};
}

// `everything` overrides both switches, and vault depends on it alone. With only remoteOn set, 9
// of the 11 pages remain: all but vault and sharing.
QList<SettingsPage> shownSettingsPages(bool everything, bool remoteOn, bool sharingOn)
{
    QList<SettingsPage> shown;
    for (SettingsPage page : allSettingsPages) {
        if (page == SettingsPage::vault && !everything)
            continue;
        if (page == SettingsPage::remote && !(everything || remoteOn))
            continue;
        if (page == SettingsPage::sharing && !(everything || sharingOn))
            continue;
        shown.append(page);
    }
    return shown;
}

std::optional<WindowStep> WindowTrail::last() const
{
    if (steps.isEmpty())
        return std::nullopt;
    return steps.last();
}

void WindowTrail::go(const WindowStep &step)
{
    // In a trail of group, job 7, talk, going to job 7 finds index 1 and leaves group, job 7. A
    // trail built by go() alone thus never holds a step twice. Steps are compared in full: the
    // same knowledge page with another `admin` is a new step.
    if (const std::optional<qsizetype> at = firstIndex(step))
        keep(*at);
    else
        steps.append(step);
}

void WindowTrail::keep(qsizetype through)
{
    // Only ever shortens: without the size test, resize() would pad the trail with default steps,
    // which are talk pages. keep(5) on three steps changes nothing.
    if (through < 0)
        steps.clear();
    else if (through + 1 < steps.size())
        steps.resize(through + 1);
}

std::optional<qsizetype> WindowTrail::firstIndex(const WindowStep &step) const
{
    const qsizetype at = steps.indexOf(step);
    return at < 0 ? std::nullopt : std::optional<qsizetype>(at);
}

bool WindowTrail::isShowingJob(const QString &id) const
{
    if (steps.isEmpty())
        return false;
    const WindowStep &last = steps.last();
    if (last.kind == WindowStep::Kind::job)
        return last.id == id;
    // Only the step directly before the conversation counts, and it must be a job: after a session
    // step the answer is no.
    if (last.kind != WindowStep::Kind::talk || steps.size() < 2)
        return false;
    const WindowStep &before = steps.at(steps.size() - 2);
    return before.kind == WindowStep::Kind::job && before.id == id;
}

std::optional<AlertPlace> shownPlace(const WindowTrail &trail, const std::optional<QString> &conversation)
{
    const std::optional<WindowStep> last = trail.last();
    if (!last)
        return std::nullopt;
    // A session gives the same place as its job, and `conversation` matters only when the talk
    // page is last.
    if (last->isJobOrSession())
        return AlertPlace::job(last->id);
    if (last->kind == WindowStep::Kind::talk && conversation)
        return AlertPlace::conversation(*conversation);
    return std::nullopt;
}

} // namespace talvo
