/*
 * Counts the active work items, words the counts as a status line, and builds the greeting and the
 * task chips. An item waiting for memory is taken out of the running count, which is why the line
 * can name both without overlap. The chips start from the groups that have work and are filled up
 * with empty groups for the usual types.
 */
#include "core/app/homepage.h"

#include "core/records/job.h"

#include <QCoreApplication>

#include <algorithm>

namespace talvo::HomePage {

namespace {

QString homePageTr(const char *text) { return QCoreApplication::translate("HomePage", text); }

} // namespace

bool waitsForMemory(const Job &job)
{
    // Compared as a whole value, so the text must be this exact untranslated string and both
    // optionals must be unset.
    static const JobWaiting memory{JobWaiting::Kind::cap, QStringLiteral("memory frees up"), std::nullopt,
                                   std::nullopt};
    return job.status == JobStatus::queued && job.waiting == memory;
}

Counts counts(const QList<SidebarSections::Item> &items)
{
    Counts made;
    for (const SidebarSections::Item &item : items) {
        const bool memory = item.job.job && waitsForMemory(*item.job.job);
        made.memory += memory ? 1 : 0;
        made.running += item.status == WorkStatus::running && !memory ? 1 : 0;
        // Not tied to the memory check: an item with status needs that also waits for memory adds
        // to both counts.
        made.needs += item.status == WorkStatus::needs ? 1 : 0;
    }
    return made;
}

QString statusLine(qsizetype running, qsizetype needs, qsizetype memory)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString runningPart = running == 1 ? homePageTr("1 running task")
                                             : homePageTr("%1 running tasks").arg(running);
    const QString needsPart = needs == 1 ? homePageTr("1 needs you") : homePageTr("%1 need you").arg(needs);
    QStringList parts;
    // With nothing running, the running part is dropped and "nothing needs you" is not said: 0, 1,
    // 2 gives "2 waiting for memory · 1 needs you", while 3, 0, 0 gives "3 running tasks · nothing
    // needs you".
    if (running < 1) {
        if (memory >= 1)
            parts.append(homePageTr("%1 waiting for memory").arg(memory));
        if (needs >= 1)
            parts.append(needsPart);
        return parts.isEmpty() ? homePageTr("All quiet. Give me something to work on") : parts.join(dot);
    }
    parts.append(runningPart);
    if (memory >= 1)
        parts.append(homePageTr("%1 waiting for memory").arg(memory));
    parts.append(needs >= 1 ? needsPart : homePageTr("nothing needs you"));
    return parts.join(dot);
}

QString greeting(const QString &name)
{
    // Skipping empty parts lets "  Ada Lovelace" give "Ada", and a name of spaces alone fall to
    // the greeting without a name.
    const QStringList words = name.split(QChar(u' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return homePageTr("What do you want me to work on?");
    return homePageTr("What do you want me to work on, %1?").arg(words.first());
}

SidebarSections::Group chipGroup(const WorkType &type)
{
    return WorkList::typeGroup(type, QList<SidebarSections::Item>());
}

QList<SidebarSections::Group> taskChips(const QList<SidebarSections::Item> &items, bool showEverything)
{
    QList<SidebarSections::Group> groups = WorkList::groups(items, false);
    QList<WorkType> types{{WorkType::Kind::review}, {WorkType::Kind::issues}, {WorkType::Kind::tasks}};
    if (showEverything)
        types.append(WorkType{WorkType::Kind::routines});
    for (const SidebarSections::Group &group : std::as_const(groups)) {
        if (group.type)
            types.append(*group.type);
    }
    // Sorting gives the chips their order and brings equal types together, which std::unique needs
    // because it drops only neighbours. Tasks from the usual list and from a group thus become one
    // chip.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    QList<SidebarSections::Group> chips;
    chips.reserve(types.size());
    for (const WorkType &type : std::as_const(types)) {
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&](const SidebarSections::Group &group) { return group.type == type; });
        // Types are unique by now, so a type takes its group only once and moving it out of the
        // local list is fine.
        chips.append(found != groups.end() ? std::move(*found) : chipGroup(type));
    }
    return chips;
}

} // namespace talvo::HomePage
