#pragma once

// The main window's pages as a trail of steps, oldest first: the empty trail is the home
// page and the last step names the page shown. Plain values.

#include "core/feed/alertplace.h"
#include "core/records/worklist.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// The settings pages, in the order the sidebar lists them.
enum class SettingsPage {
    general,
    runner,
    sharing,
    remote,
    accounts,
    models,
    connectors,
    memory,
    sphere,
    vault,
    about
};
inline constexpr SettingsPage allSettingsPages[] = {
    SettingsPage::general,  SettingsPage::runner, SettingsPage::sharing,    SettingsPage::remote,
    SettingsPage::accounts, SettingsPage::models, SettingsPage::connectors, SettingsPage::memory,
    SettingsPage::sphere,   SettingsPage::vault,  SettingsPage::about};

QString rawValue(SettingsPage page);
std::optional<SettingsPage> settingsPageFromRaw(const QString &raw);
QString title(SettingsPage page);
// The pages the sidebar lists: vault only with everything shown, remote access and sharing
// also when they are on.
QList<SettingsPage> shownSettingsPages(bool everything, bool remoteOn, bool sharingOn);

inline size_t qHash(SettingsPage page, size_t seed = 0) noexcept { return ::qHash(static_cast<int>(page), seed); }

// One page of the trail. Only the payload of its kind is set, so member-wise equality is
// the equality of the case and its payload.
struct WindowStep
{
    enum class Kind { group, archived, job, session, talk, settings, sphereSettings, knowledge };

    Kind kind = Kind::talk;
    WorkType group; // group
    QString id; // job, session: the job id
    SettingsPage page = SettingsPage::general; // settings
    QString name; // sphereSettings, knowledge: the workspace's name
    bool admin = false; // knowledge

    static WindowStep groupOf(WorkType type) { return {Kind::group, std::move(type), {}, {}, {}, false}; }
    static WindowStep archived() { return {Kind::archived, {}, {}, {}, {}, false}; }
    static WindowStep job(QString id) { return {Kind::job, {}, std::move(id), {}, {}, false}; }
    static WindowStep session(QString id) { return {Kind::session, {}, std::move(id), {}, {}, false}; }
    static WindowStep talk() { return {}; }
    static WindowStep settings(SettingsPage page) { return {Kind::settings, {}, {}, page, {}, false}; }
    static WindowStep sphereSettings(QString name)
    {
        return {Kind::sphereSettings, {}, {}, {}, std::move(name), false};
    }
    static WindowStep knowledge(QString name, bool admin)
    {
        return {Kind::knowledge, {}, {}, {}, std::move(name), admin};
    }

    // The job of a job or session step.
    bool isJobOrSession() const { return kind == Kind::job || kind == Kind::session; }

    bool operator==(const WindowStep &) const = default;
};

inline size_t qHash(const WindowStep &step, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(step.kind), step.group, step.id, step.page, step.name, step.admin);
}

struct WindowTrail
{
    QList<WindowStep> steps;

    bool isEmpty() const { return steps.isEmpty(); }
    std::optional<WindowStep> last() const;

    // Appends the step, or when the trail holds it already, goes back to its first place.
    void go(const WindowStep &step);
    // Keeps the first n + 1 steps; a negative n empties the trail.
    void keep(qsizetype through);
    std::optional<qsizetype> firstIndex(const WindowStep &step) const;
    // The last step is this job's page, or the conversation opened from it.
    bool isShowingJob(const QString &id) const;

    bool operator==(const WindowTrail &) const = default;
};

// The place a trail shows, for its notifications: a job or session step's job, or with the
// conversation page the conversation shown there; none for any other page.
std::optional<AlertPlace> shownPlace(const WindowTrail &trail, const std::optional<QString> &conversation);

} // namespace talvo
