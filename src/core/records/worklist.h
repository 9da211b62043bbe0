#pragma once

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace talvo {

struct Job;

namespace WorkList {

// The tabs of a list of work, in the order they are shown.
enum class Tab { todo, running, done };
inline constexpr Tab allTabs[] = {Tab::todo, Tab::running, Tab::done};

inline size_t qHash(Tab tab, size_t seed = 0) noexcept { return ::qHash(static_cast<int>(tab), seed); }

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

// The home page's status sentence: how many agents work and how many jobs wait, then the
// summary, or "Nothing needs you."; with nothing working or waiting, the summary alone or
// "All quiet.".
QString summaryLine(qint64 working, qint64 waiting, const std::optional<QString> &summary);

} // namespace WorkList

} // namespace talvo
