/*
 * Checks which inbox items become island entries at a given moment, and in what order. Each case
 * loads a listing into a feed through its inbox, then asks for the entries of the feed's state
 * with the time passed in, so no result depends on the real clock.
 */
#include "feedfixture.h"

#include "core/feed/islandinbox.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// One fixed day in UTC, so only the time of day tells two dates apart.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second), QTimeZone::utc());
}

// Without the last two dates an item is neither put off nor done, and so is listed.
InboxItem item(const char *id, QDateTime created, std::optional<QDateTime> later = std::nullopt,
               std::optional<QDateTime> done = std::nullopt)
{
    InboxItem made;
    made.id = QString::fromLatin1(id);
    made.created = created;
    made.later = later;
    made.done = done;
    return made;
}

QList<QString> ids(const QList<IslandInbox::Entry> &entries)
{
    QList<QString> found;
    for (const IslandInbox::Entry &entry : entries)
        found.append(entry.id());
    return found;
}

TEST(IslandInboxTest, ListsTheWaitingDecisionsOldestFirst)
{
    const QDateTime now = at(11, 0);
    // A done date hides an item whatever else is set. The put-off limit is inclusive: an item put
    // off until 11:00:00 shows at that moment, one until 11:00:01 does not. An item that returns
    // sorts by its creation, so a, put off until 10:30, still precedes b from 10:01.
    const struct
    {
        const char *name;
        QList<InboxItem> inbox;
        QList<QString> expected;
    } cases[] = {
        {"empty inbox", {}, {}},
        {"all done", {item("a", at(10, 0), std::nullopt, at(10, 5))}, {}},
        {"done, even when put off until now", {item("a", at(10, 0), now, at(10, 5))}, {}},
        {"put off one second past now", {item("a", at(10, 0), now.addSecs(1))}, {}},
        {"put off until now", {item("a", at(10, 0), now)}, {u"runner/a"_s}},
        {"neither put off nor done", {item("a", at(10, 0))}, {u"runner/a"_s}},
        {"by creation date",
         {item("c", at(10, 2)), item("a", at(10, 0)), item("b", at(10, 1))},
         {u"runner/a"_s, u"runner/b"_s, u"runner/c"_s}},
        {"same date keeps the inbox order",
         {item("y", at(10, 1)), item("x", at(10, 0)), item("w", at(10, 1))},
         {u"runner/x"_s, u"runner/y"_s, u"runner/w"_s}},
        {"put off earlier, back in its place",
         {item("b", at(10, 1)), item("a", at(10, 0), at(10, 30)), item("c", at(10, 2), at(12, 0))},
         {u"runner/a"_s, u"runner/b"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedFixture f;
        f.feed.inbox().applyListing(c.inbox, {});
        const QList<IslandInbox::Entry> entries = IslandInbox::entries(f.feed.state(), now);
        EXPECT_EQ(ids(entries), c.expected);
        // The prefix belongs to the entry's id alone; the item keeps its bare one.
        for (const IslandInbox::Entry &entry : entries)
            EXPECT_EQ(entry.id(), QStringLiteral("runner/") + entry.item.id);
    }
}

TEST(IslandInboxTest, EntriesCarryTheWholeItem)
{
    FeedFixture f;
    InboxItem asked = item("i1", at(10, 0));
    asked.kind = InboxItem::Kind::permission;
    asked.title = QStringLiteral("Run npm test?");
    f.feed.inbox().applyListing({asked}, {});
    const QList<IslandInbox::Entry> entries = IslandInbox::entries(f.feed.state(), at(10, 0));
    // Stops here on an empty list, where constFirst must not be called.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.constFirst().item, asked);
}

} // namespace
} // namespace talvo::test
