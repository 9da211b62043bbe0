#pragma once

// The rules of the home page's deck of what waits on the user: which inbox decisions,
// permission requests and changed teammate keys get a card at a moment, in which order, how
// the deck behind the shown card looks, how tall the shown card may be, where a step lands,
// and how large the character's stage is meanwhile. Pure functions over the feed's state.

#include "core/feed/feedstate.h"
#include "core/feed/islandinbox.h"
#include "core/records/sphere/spheremembership.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

namespace talvo::HomeDeck {

// Whether an open inbox item earns a card: questions always, else one of its kind's
// answers, an audit's whole "Use … instead", or a Talvo ask in its words.
bool qualifies(const InboxItem &item, const QHash<QString, InboxWords> &words);

// The decisions shown at `now`, oldest first.
QList<IslandInbox::Entry> decisions(const FeedState &state, const QDateTime &now);
// The permission requests without an inbox item, open at `now`, in the feed's order.
QList<PermissionRecord> permissions(const FeedState &state, const QDateTime &now);
// The changed keys not put off past `now`, in the loaded order.
QList<SpherePin> keys(const QList<SpherePin> &pins, const QHash<QString, QDateTime> &later, const QDateTime &now);

struct Card
{
    std::variant<IslandInbox::Entry, PermissionRecord, SpherePin> source;

    // "runner/<item>", "permission/<job>/<permission>" or "key/<owner>".
    QString id() const;
    // The task it belongs to; empty for a key.
    QString job() const;
    bool operator==(const Card &) const = default;
};

// Decisions, then permission requests, then keys.
QList<Card> cards(const FeedState &state, const QList<SpherePin> &pins, const QHash<QString, QDateTime> &later,
                  const QDateTime &now);
QList<QString> ids(const QList<Card> &cards);

// A card drawn behind the shown one: its depth, how far its fill goes from the card colour
// toward the window's, its scale about its bottom centre and how far it sits lower.
struct BackCard
{
    int depth = 1;
    qreal mix = 0;
    qreal scale = 1;
    qreal drop = 0;
    bool operator==(const BackCard &) const = default;
};

// How many cards show behind the front one: 0, 1 or 2.
int behind(qsizetype count);
// The back cards, the farthest first.
QList<BackCard> backCards(qsizetype count);
// The empty space the deck leaves under the front card so its back cards show.
int deckSpace(qsizetype count);

// The front card's height: its content, capped at the home page's height less 400 but never
// below 140.
int cardHeight(int content, int pageHeight);

// Where a step of `delta` from `index` lands among `count` cards, wrapping at both ends;
// none when it would not move.
std::optional<qsizetype> stepTarget(qsizetype index, int delta, qsizetype count);

// The character's stage: smaller while a decision or a permission request waits. Changed
// keys do not shrink it.
QSize stageSize(const FeedState &state, const QDateTime &now);

} // namespace talvo::HomeDeck
