#pragma once

// How work is classified, ordered and grouped for every list of it in the window, the merge
// of a loaded job page into the feed's list, the menu's summary line, and the motion of the
// home page's stack of decision cards. Values and pure functions only.

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <compare>
#include <optional>

namespace talvo {

struct Job;

// When a finished task leaves the active list. The raw values are stored: never change them.
enum class ArchiveAfter { day, threeDays, week, never };
inline constexpr ArchiveAfter allArchiveAfter[] = {ArchiveAfter::day, ArchiveAfter::threeDays, ArchiveAfter::week,
                                                   ArchiveAfter::never};
QString rawValue(ArchiveAfter after);
std::optional<ArchiveAfter> archiveAfterFromRaw(const QString &raw);
// Seconds after finishing; none: never archived by age.
std::optional<qint64> duration(ArchiveAfter after);
QString menuLabel(ArchiveAfter after);

// How the sidebar groups tasks; the raw values are stored.
enum class GroupBy { type, status };
inline constexpr GroupBy allGroupBy[] = {GroupBy::type, GroupBy::status};
QString rawValue(GroupBy by);
std::optional<GroupBy> groupByFromRaw(const QString &raw);

enum class WorkStatus { running, needs, done };

// The kind of work. Ordered by kind; two teammates by name, in plain string order.
struct WorkType
{
    enum class Kind { review, issues, teammate, tasks, routines };

    Kind kind = Kind::tasks;
    QString name; // the teammate's; empty for every other kind

    static WorkType teammate(QString name) { return {Kind::teammate, std::move(name)}; }

    QString groupID() const;
    QString label() const;

    bool operator==(const WorkType &) const = default;
    std::strong_ordering operator<=>(const WorkType &other) const
    {
        if (kind != other.kind)
            return kind <=> other.kind;
        const int order = QString::compare(name, other.name, Qt::CaseSensitive);
        return order < 0 ? std::strong_ordering::less
                         : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
};

inline size_t qHash(const WorkType &type, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(type.kind), type.name);
}

namespace WorkList {

// The tabs of a list of work, in the order they are shown.
enum class Tab { todo, running, done };
inline constexpr Tab allTabs[] = {Tab::todo, Tab::running, Tab::done};

inline size_t qHash(Tab tab, size_t seed = 0) noexcept { return ::qHash(static_cast<int>(tab), seed); }

// One row of a list of work over its payload.
template<typename Row>
struct Item
{
    QString id;
    Row job;
    WorkType type;
    WorkStatus status = WorkStatus::running;
    bool queued = false;
    bool fresh = false; // new to the user

    bool operator==(const Item &) const = default;
};

// One group with what its heading counts.
template<typename Row>
struct Group
{
    QString id;
    std::optional<WorkType> type; // none for a status group
    QString label;
    QList<Item<Row>> items; // in attention order
    qsizetype count = 0;
    QString countLabel;
    qsizetype needs = 0;
    bool fresh = false;

    bool operator==(const Group &) const = default;
};

template<typename Row>
int attentionClass(const Item<Row> &item)
{
    if (item.fresh)
        return 0;
    if (item.status == WorkStatus::needs)
        return 1;
    return item.queued ? 2 : 3;
}

// Fresh first, then what needs the user, then the queued, then the rest; ties keep their order.
template<typename Row>
QList<Item<Row>> sortByAttention(QList<Item<Row>> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const Item<Row> &a, const Item<Row> &b) { return attentionClass(a) < attentionClass(b); });
    return items;
}

namespace detail {

// The group of one type over its items, in input order.
template<typename Row>
Group<Row> typeGroupOf(const WorkType &type, QList<Item<Row>> items)
{
    Group<Row> group{type.groupID(), type, type.label(), {}, 0, QStringLiteral("open"), 0, false};
    for (const Item<Row> &item : items) {
        group.count += item.status != WorkStatus::done ? 1 : 0;
        group.needs += item.status == WorkStatus::needs ? 1 : 0;
        group.fresh = group.fresh || item.fresh;
    }
    group.items = sortByAttention(std::move(items));
    return group;
}

// The group of one status over its items, in input order; none without items.
template<typename Row>
std::optional<Group<Row>> statusGroupOf(WorkStatus status, const QString &key, const QString &label,
                                        QList<Item<Row>> items)
{
    if (items.isEmpty())
        return std::nullopt;
    Group<Row> group{QStringLiteral("status:") + key, std::nullopt, label, {}, 0, QStringLiteral("tasks"), 0, false};
    group.count = items.size();
    group.needs = status == WorkStatus::needs ? group.count : 0;
    for (const Item<Row> &item : items)
        group.fresh = group.fresh || item.fresh;
    group.items = sortByAttention(std::move(items));
    return group;
}

} // namespace detail

// The items of one type; with none, a group that counts nothing.
template<typename Row>
Group<Row> typeGroup(const WorkType &type, const QList<Item<Row>> &items)
{
    QList<Item<Row>> kept;
    for (const Item<Row> &item : items) {
        if (item.type == type)
            kept.append(item);
    }
    return detail::typeGroupOf(type, std::move(kept));
}

// The items of one status, or none when no item has it.
template<typename Row>
std::optional<Group<Row>> statusGroup(WorkStatus status, const QString &key, const QString &label,
                                      const QList<Item<Row>> &items)
{
    QList<Item<Row>> kept;
    for (const Item<Row> &item : items) {
        if (item.status == status)
            kept.append(item);
    }
    return detail::statusGroupOf(status, key, label, std::move(kept));
}

// By status: needs, running, done, leaving out the empty ones. By type: one group per type
// present, in the types' order. The items are sorted into their groups in one pass.
template<typename Row>
QList<Group<Row>> groups(const QList<Item<Row>> &items, bool byStatus)
{
    QList<Group<Row>> made;
    if (byStatus) {
        QList<Item<Row>> needs, running, done;
        for (const Item<Row> &item : items)
            (item.status == WorkStatus::needs         ? needs
                 : item.status == WorkStatus::running ? running
                                                      : done)
                .append(item);
        const auto add = [&made](WorkStatus status, const char16_t *key, const char16_t *label,
                                 QList<Item<Row>> &bucket) {
            if (auto group = detail::statusGroupOf(status, QString::fromUtf16(key), QString::fromUtf16(label),
                                                   std::move(bucket)))
                made.append(std::move(*group));
        };
        add(WorkStatus::needs, u"needs", u"Needs you", needs);
        add(WorkStatus::running, u"running", u"Running", running);
        add(WorkStatus::done, u"done", u"Completed", done);
        return made;
    }
    QHash<WorkType, qsizetype> slots;
    QList<std::pair<WorkType, QList<Item<Row>>>> buckets;
    for (const Item<Row> &item : items) {
        auto slot = slots.constFind(item.type);
        if (slot == slots.cend()) {
            slot = slots.insert(item.type, buckets.size());
            buckets.append({item.type, {}});
        }
        buckets[*slot].second.append(item);
    }
    std::sort(buckets.begin(), buckets.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    made.reserve(buckets.size());
    for (auto &[type, bucket] : buckets)
        made.append(detail::typeGroupOf(type, std::move(bucket)));
    return made;
}

struct Merged
{
    QList<Job> jobs;
    QList<QString> missing; // ids on screen that the listing lacks, sorted
};

// The runner's listing, plus each held job that a view shows and the listing lacks, put in
// by upsert().
Merged merge(const QList<Job> &listed, const QList<Job> &held, const QSet<QString> &onScreen);

// Puts `job` before the first job made earlier than it, or at the end.
void insertByCreated(QList<Job> &jobs, const Job &job);
// Replaces the first job with the same id in place, or puts it in by insertByCreated().
QList<Job> upsert(const Job &job, QList<Job> jobs);

// The home page's status sentence: how many agents work and how many jobs wait, then the
// summary, or "Nothing needs you."; with nothing working or waiting, the summary alone or
// "All quiet.".
QString summaryLine(qint64 working, qint64 waiting, const std::optional<QString> &summary);

} // namespace WorkList

namespace HomeStack {

// How the top card of the decision stack leaves.
enum class Exit { lift, next, prev };

// The card shown, and where it stood when it was chosen.
struct Place
{
    QString id;
    qsizetype index = 0;

    bool operator==(const Place &) const = default;
};

// A card's fade combined with an offset and a scale about an anchor.
struct Transition
{
    enum class Anchor { bottom, centre };

    qreal dx = 0;
    qreal dy = 0;
    qreal scale = 1;
    Anchor anchor = Anchor::bottom;

    bool operator==(const Transition &) const = default;
};

Transition insertion();
Transition removal(Exit exit);

// The card's position when it is still there; else the card now at its old position, and
// past the end the first one.
qsizetype index(const Place &place, const QList<QString> &ids);

} // namespace HomeStack

} // namespace talvo
