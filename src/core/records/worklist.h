#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace talvo {

struct Job;

namespace WorkList {

struct Merged
{
    QList<Job> jobs;
    QList<QString> missing; // ids on screen that the listing lacks, sorted
};

// The runner's listing, plus each held job that a view shows and the listing lacks, put
// before the first job made earlier than it (or at the end).
Merged merge(const QList<Job> &listed, const QList<Job> &held, const QSet<QString> &onScreen);

// Puts `job` before the first job made earlier than it, or at the end.
void insertByCreated(QList<Job> &jobs, const Job &job);

} // namespace WorkList

} // namespace talvo
