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
#include <array>
#include <compare>
#include <numeric>
#include <optional>
#include <utility>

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

// The word a task is read as after its title: "New", "Queued", "Working", "Needs you", "Done".
QString statusWord(WorkStatus status, bool queued, bool fresh);

template<typename Row>
QString statusWord(const Item<Row> &item)
{
    return statusWord(item.status, item.queued, item.fresh);
}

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
// Four classes: each item is counted, then put straight into its place, moved when the list
// is not shared and copied once when it is.
template<typename Row>
QList<Item<Row>> sortByAttention(QList<Item<Row>> items)
{
    const QList<Item<Row>> &read = items;
    std::array<qsizetype, 4> next{};
    bool inOrder = true;
    int previous = 0;
    for (const Item<Row> &item : read) {
        const int at = attentionClass(item);
        ++next[at];
        inOrder = inOrder && at >= previous;
        previous = at;
    }
    if (inOrder)
        return items;
    qsizetype start = 0;
    for (qsizetype &first : next)
        start += std::exchange(first, start);
    QList<Item<Row>> sorted(items.size());
    if (items.isDetached()) {
        for (Item<Row> &item : items)
            sorted[next[attentionClass(item)]++] = std::move(item);
    } else {
        for (const Item<Row> &item : read)
            sorted[next[attentionClass(item)]++] = item;
    }
    return sorted;
}

namespace detail {

// The group of one type over its items, already in attention order.
template<typename Row>
Group<Row> typeGroupOf(const WorkType &type, QList<Item<Row>> items)
{
    Group<Row> group{type.groupID(), type, type.label(), {}, 0, QStringLiteral("open"), 0, false};
    for (const Item<Row> &item : std::as_const(items)) {
        group.count += item.status != WorkStatus::done ? 1 : 0;
        group.needs += item.status == WorkStatus::needs ? 1 : 0;
        group.fresh = group.fresh || item.fresh;
    }
    group.items = std::move(items);
    return group;
}

// The group of one status over its items, already in attention order; none without items.
template<typename Row>
std::optional<Group<Row>> statusGroupOf(WorkStatus status, const QString &key, const QString &label,
                                        QList<Item<Row>> items)
{
    if (items.isEmpty())
        return std::nullopt;
    Group<Row> group{QStringLiteral("status:") + key, std::nullopt, label, {}, 0, QStringLiteral("tasks"), 0, false};
    group.count = items.size();
    group.needs = status == WorkStatus::needs ? group.count : 0;
    for (const Item<Row> &item : std::as_const(items))
        group.fresh = group.fresh || item.fresh;
    group.items = std::move(items);
    return group;
}

// The items dealt into `count` lists by `slots` (one slot per item), each list in attention
// order. Each list is made at its final size and each item copied once, straight into its
// place: no list grows and nothing is sorted afterwards.
template<typename Row>
QList<QList<Item<Row>>> deal(const QList<Item<Row>> &items, const QList<int> &slots, qsizetype count)
{
    QList<std::array<qsizetype, 4>> next(count, std::array<qsizetype, 4>{});
    for (qsizetype at = 0; at < items.size(); ++at)
        ++next[slots.at(at)][attentionClass(items.at(at))];
    QList<QList<Item<Row>>> dealt;
    dealt.reserve(count);
    for (std::array<qsizetype, 4> &firsts : next) {
        qsizetype start = 0;
        for (qsizetype &first : firsts)
            start += std::exchange(first, start);
        dealt.append(QList<Item<Row>>(start));
    }
    for (qsizetype at = 0; at < items.size(); ++at) {
        const Item<Row> &item = items.at(at);
        const int slot = slots.at(at);
        dealt[slot][next[slot][attentionClass(item)]++] = item;
    }
    return dealt;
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
    return detail::typeGroupOf(type, sortByAttention(std::move(kept)));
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
    return detail::statusGroupOf(status, key, label, sortByAttention(std::move(kept)));
}

// By status: needs, running, done, leaving out the empty ones. By type: one group per type
// present, in the types' order. Each item is copied once, straight to its place in its group.
template<typename Row>
QList<Group<Row>> groups(const QList<Item<Row>> &items, bool byStatus)
{
    QList<Group<Row>> made;
    QList<int> slots;
    slots.reserve(items.size());
    if (byStatus) {
        // Slots in the groups' order: needs, running, done.
        for (const Item<Row> &item : items)
            slots.append(item.status == WorkStatus::needs ? 0 : (item.status == WorkStatus::running ? 1 : 2));
        QList<QList<Item<Row>>> dealt = detail::deal(items, slots, 3);
        const auto add = [&made](WorkStatus status, const char16_t *key, const char16_t *label,
                                 QList<Item<Row>> &bucket) {
            if (auto group = detail::statusGroupOf(status, QString::fromUtf16(key), QString::fromUtf16(label),
                                                   std::move(bucket)))
                made.append(std::move(*group));
        };
        add(WorkStatus::needs, u"needs", u"Needs you", dealt[0]);
        add(WorkStatus::running, u"running", u"Running", dealt[1]);
        add(WorkStatus::done, u"done", u"Completed", dealt[2]);
        return made;
    }
    // Slots by first appearance; neighbours mostly share a type, so the hash is asked little.
    QHash<WorkType, int> slotOf;
    QList<WorkType> types;
    const WorkType *previous = nullptr;
    int slot = -1;
    for (const Item<Row> &item : items) {
        if (!previous || !(item.type == *previous)) {
            auto found = slotOf.constFind(item.type);
            if (found == slotOf.cend()) {
                found = slotOf.insert(item.type, int(types.size()));
                types.append(item.type);
            }
            slot = *found;
            previous = &item.type;
        }
        slots.append(slot);
    }
    QList<QList<Item<Row>>> dealt = detail::deal(items, slots, types.size());
    QList<int> order(types.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&types](int a, int b) { return types.at(a) < types.at(b); });
    made.reserve(types.size());
    for (int at : order)
        made.append(detail::typeGroupOf(types.at(at), std::move(dealt[at])));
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
