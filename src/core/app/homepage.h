#pragma once

// What the home page says and offers, worked out from the active work items: the counts of
// its status line and the line itself, the composer's greeting, and the task chips (one per
// kind of work, the usual three always). Pure functions over values.

#include "core/app/sidebarsections.h"

#include <QList>
#include <QString>

namespace talvo {

struct Job;

namespace HomePage {

struct Counts
{
    qsizetype running = 0; // running, leaving out what waits for memory
    qsizetype needs = 0;
    qsizetype memory = 0; // queued until memory frees up, whatever the item's status

    qsizetype total() const { return running + needs + memory; }
    bool operator==(const Counts &) const = default;
};

// Queued with exactly the runner's memory wait: kind cap, "memory frees up", and neither a
// job nor a reserved list (an empty list is a list).
bool waitsForMemory(const Job &job);

Counts counts(const QList<SidebarSections::Item> &items);

// "3 running tasks · 2 waiting for memory · 1 needs you", or the quiet line.
QString statusLine(qsizetype running, qsizetype needs, qsizetype memory);
inline QString statusLine(const Counts &counts) { return statusLine(counts.running, counts.needs, counts.memory); }

// The composer's placeholder, by the first word of the name (split at U+0020 only).
QString greeting(const QString &name);

// The group of a type with no work: what its chip shows when nothing of that kind is open.
SidebarSections::Group chipGroup(const WorkType &type);

// Review PR, Issues and Tasks always, Routines too with "showEverything", and a chip for any
// other kind with work (a teammate's), in the types' order.
QList<SidebarSections::Group> taskChips(const QList<SidebarSections::Item> &items, bool showEverything);

} // namespace HomePage

} // namespace talvo
