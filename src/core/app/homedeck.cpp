/*
 * Picks what waits on the user out of the feed, turns it into one list of cards, and works out the
 * geometry of the deck that shows them. Inbox entries, permission requests and changed keys are
 * filtered separately against the same moment, then joined by cards() in that fixed order. The
 * qualifying rule is shared by the cards and the stage size, so the stage shrinks by the same rule
 * that earns an inbox item its card. Nothing is kept between calls apart from one compiled
 * pattern; the caller holds the index and the times until which keys are put off.
 */
#include "core/app/homedeck.h"

#include "core/feed/feedpermissions.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace talvo::HomeDeck {

namespace {

using Kind = InboxItem::Kind;

// The answers that make an item of each kind a decision for the home page.
bool oneOf(const QList<QString> &options, std::initializer_list<const char16_t *> wanted)
{
    return std::any_of(options.cbegin(), options.cend(), [&](const QString &option) {
        // The match is exact and case-sensitive, so "try again" does not count as "Try again". An
        // item with no options matches nothing.
        return std::any_of(wanted.begin(), wanted.end(),
                           [&](const char16_t *answer) { return option == QStringView(answer); });
    });
}

bool hasQualifyingOption(const InboxItem &item)
{
    // The first three kinds qualify even with no options, while the others need one of the listed
    // answers. These strings must stay the same as the ones the items carry, or the item loses its
    // card.
    switch (item.kind) {
    case Kind::question:
    case Kind::permission:
    case Kind::agentQuestion:
        return true;
    case Kind::review:
        return oneOf(item.options, {u"Open the PR", u"Ask Talvo to review again", u"One more round", u"Dismiss"});
    case Kind::failed:
    case Kind::limit:
        return oneOf(item.options, {u"Try again", u"One more round", u"Dismiss"});
    case Kind::audit:
        return oneOf(item.options, {u"Add the column", u"Try again", u"Ignore this status"});
    case Kind::merge:
        return oneOf(item.options, {u"One more round", u"Try again", u"Dismiss"});
    case Kind::failure:
        return oneOf(item.options, {u"Fix it", u"Dismiss"});
    case Kind::start:
        return oneOf(item.options, {u"Start", u"Cancel"});
    }
    return false;
}

bool offersAnotherColumn(const InboxItem &item)
{
    // The anchors make the whole option match: "Use Status instead" counts, "Use Status instead of
    // this" does not. The pattern is static so that it is built once, not for each item.
    static const QRegularExpression useInstead(QRegularExpression::anchoredPattern(u"Use (.+) instead"_qs),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return item.kind == Kind::audit && std::any_of(item.options.cbegin(), item.options.cend(), [](const QString &o) {
               return useInstead.match(o).hasMatch();
           });
}

} // namespace

bool qualifies(const InboxItem &item, const QHash<QString, InboxWords> &words)
{
    if (hasQualifyingOption(item) || offersAnotherColumn(item))
        return true;
    // The last chance for an item whose options did not qualify: words stored under its id that
    // carry a talvi value. An item without words is left out.
    const auto found = words.constFind(item.id);
    return found != words.cend() && found->talvi.has_value();
}

QList<IslandInbox::Entry> decisions(const FeedState &state, const QDateTime &now)
{
    QList<IslandInbox::Entry> entries = IslandInbox::entries(state, now);
    // Filtering keeps the order that IslandInbox::entries gave.
    entries.removeIf([&](const IslandInbox::Entry &entry) { return !qualifies(entry.item, state.inbox.words); });
    return entries;
}

QList<PermissionRecord> permissions(const FeedState &state, const QDateTime &now)
{
    QList<PermissionRecord> records = FeedPermissions::recordsOutsideInbox(state);
    records.removeIf([&](const PermissionRecord &record) { return !record.isOpen(now); });
    return records;
}

QList<SpherePin> keys(const QList<SpherePin> &pins, const QHash<QString, QDateTime> &later, const QDateTime &now)
{
    QList<SpherePin> shown;
    for (const SpherePin &pin : pins) {
        // Looked up by owner, so pins of one owner are put off together. A key comes back at the
        // exact moment its time is reached, not just after it.
        const auto until = later.constFind(pin.owner);
        if (until == later.cend() || *until <= now)
            shown.append(pin);
    }
    return shown;
}

QString Card::id() const
{
    if (const auto *entry = std::get_if<IslandInbox::Entry>(&source))
        return entry->id();
    if (const auto *record = std::get_if<PermissionRecord>(&source))
        return QStringLiteral("permission/") + record->id();
    // Relies on the key being the one alternative left. A fourth type in the variant would make
    // std::get throw here, and in job() it would silently give an empty job. The prefix keeps an
    // owner from clashing with the id of another kind of card.
    return QStringLiteral("key/") + std::get<SpherePin>(source).owner;
}

QString Card::job() const
{
    if (const auto *entry = std::get_if<IslandInbox::Entry>(&source))
        return entry->item.job;
    if (const auto *record = std::get_if<PermissionRecord>(&source))
        return record->job;
    return {};
}

QList<Card> cards(const FeedState &state, const QList<SpherePin> &pins, const QHash<QString, QDateTime> &later,
                  const QDateTime &now)
{
    const QList<IslandInbox::Entry> asked = decisions(state, now);
    const QList<PermissionRecord> requests = permissions(state, now);
    const QList<SpherePin> changed = keys(pins, later, now);
    QList<Card> made;
    made.reserve(asked.size() + requests.size() + changed.size());
    for (const IslandInbox::Entry &entry : asked)
        made.append(Card{entry});
    for (const PermissionRecord &record : requests)
        made.append(Card{record});
    for (const SpherePin &pin : changed)
        made.append(Card{pin});
    return made;
}

QList<QString> ids(const QList<Card> &cards)
{
    QList<QString> made;
    made.reserve(cards.size());
    for (const Card &card : cards)
        made.append(card.id());
    return made;
}

// Clamped to 3 before the cast, so a huge count cannot overflow the int: 0 and 1 give 0, 2 gives
// 1, and 3 or 50 give 2.
int behind(qsizetype count) { return count < 1 ? 0 : int(std::min<qsizetype>(count, 3)) - 1; }

QList<BackCard> backCards(qsizetype count)
{
    QList<BackCard> made;
    // Counts down so that the farthest card comes first and nearer ones can be painted over it.
    // For three cards: depth 2 has mix 0.4, scale 0.9 and drop 16, then depth 1 has 0.15, 0.95 and
    // 8.
    for (int depth = behind(count); depth >= 1; --depth)
        made.append(BackCard{depth, depth / 4.0 - 0.1, 1 - 0.05 * depth, 8.0 * depth});
    return made;
}

// Uses the same 8 per depth as the drop in backCards, so the two must change together: three cards
// leave 16, the drop of the farthest one.
int deckSpace(qsizetype count) { return 8 * behind(count); }

// The 140 limits the cap, not the card: a page of 700 caps at 300 and one of 500 at 140, but
// content of 90 stays 90.
int cardHeight(int content, int pageHeight) { return std::min(content, std::max(pageHeight - 400, 140)); }

std::optional<qsizetype> stepTarget(qsizetype index, int delta, qsizetype count)
{
    // Also keeps the remainder below from dividing by zero.
    if (count < 2)
        return std::nullopt;
    // The remainder of a negative number is negative in C++, hence the added count: from 0 by -1
    // among 3 gives -1, then 2. A step of 3 among 3 lands on the same card and gives none.
    const qsizetype target = ((index + delta) % count + count) % count;
    if (target == index)
        return std::nullopt;
    return target;
}

QSize stageSize(const FeedState &state, const QDateTime &now)
{
    const QList<InboxItem> open = pendingInboxItems(state.inbox.items, now);
    const bool asks = std::any_of(open.cbegin(), open.cend(),
                                  [&](const InboxItem &item) { return qualifies(item, state.inbox.words); });
    return asks || !permissions(state, now).isEmpty() ? QSize(200, 150) : QSize(280, 220);
}

} // namespace talvo::HomeDeck
