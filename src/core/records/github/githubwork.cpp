/*
 * Turns the runner's JSON into a GitHubWork and decides whether an arriving snapshot replaces the
 * one shown. Field tables describe each record once, and the decodeJson() overloads for QJsonValue
 * and JsonView run the same tables, so both sources follow the same rules. A snapshot is first
 * decoded into Wire, which mirrors the JSON, and decodeWork() then joins its three lists into one
 * and turns the counts into a map. newer() works on decoded snapshots and compares their checkedAt
 * dates.
 */
#include "core/records/github/githubwork.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Item = GitHubWork::Item;
using ItemBoard = Item::Board;

const auto boardFields = recordFields<ItemBoard>(field("project", &ItemBoard::project).lenient(),
                                                 field("column", &ItemBoard::column).lenient());

const auto itemFields = recordFields<Item>(
    field("id", &Item::id), field("list", &Item::list), field("repo", &Item::repo), field("number", &Item::number),
    field("title", &Item::title), field("url", &Item::url), field("author", &Item::author),
    field("updated", &Item::updated).lenient(), field("draft", &Item::draft).lenient().orDefault(false),
    field("reviewDecision", &Item::reviewDecision), field("checks", &Item::checks),
    field("fork", &Item::fork).lenient().orDefault(false), field("known", &Item::known).orDefault(true),
    field("job", &Item::job), field("board", &Item::board).lenient(), field("milestone", &Item::milestone).lenient());

// The object under "counts": one malformed member empties all counts.
struct Counts
{
    std::optional<qint64> reviews;
    std::optional<qint64> assigned;
    std::optional<qint64> mine;
};

const auto countsFields = recordFields<Counts>(field("reviews", &Counts::reviews), field("assigned", &Counts::assigned),
                                               field("mine", &Counts::mine));

void decodeJson(const QJsonValue &json, Counts &value) { countsFields.decode(json, value); }
void decodeJson(const JsonView &json, Counts &value) { countsFields.decode(json, value); }

// The snapshot as it travels: the three lists arrive under their own keys.
struct Wire
{
    bool signedIn = false;
    std::optional<QString> login;
    std::optional<QString> error;
    std::optional<QDateTime> checkedAt;
    std::optional<Counts> counts;
    // The key an item arrives under decides its place in the joined list. Which list it belongs to
    // is read from its own "list" member and isn't set from the key.
    QList<Item> reviews;
    QList<Item> assigned;
    QList<Item> mine;
};

const auto wireFields = recordFields<Wire>(field("signedIn", &Wire::signedIn), field("login", &Wire::login),
                                           field("error", &Wire::error), field("checkedAt", &Wire::checkedAt).lenient(),
                                           field("counts", &Wire::counts).lenient(),
                                           field("reviews", &Wire::reviews).droppingBadElements().orDefault({}),
                                           field("assigned", &Wire::assigned).droppingBadElements().orDefault({}),
                                           field("mine", &Wire::mine).droppingBadElements().orDefault({}));

} // namespace

std::optional<GitHubWork> GitHubWork::newer(const Answer &answer, const std::optional<GitHubWork> &current)
{
    if (answer.keeps)
        return current;
    const std::optional<GitHubWork> &incoming = answer.work;
    // Without a date on both sides there is nothing to compare, so the answer wins. That includes
    // an answer without work, which clears what is shown.
    if (!incoming || !incoming->checkedAt || !current || !current->checkedAt)
        return incoming;
    // On equal dates the incoming snapshot is taken.
    return *incoming->checkedAt < *current->checkedAt ? current : incoming;
}

void decodeJson(const QJsonValue &json, ItemBoard &value) { boardFields.decode(json, value); }
void decodeJson(const JsonView &json, ItemBoard &value) { boardFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Item &value) { itemFields.decode(json, value); }
void decodeJson(const JsonView &json, Item &value) { itemFields.decode(json, value); }

namespace {

template<class Json>
void decodeWork(const Json &json, GitHubWork &value)
{
    Wire wire;
    wireFields.decode(json, wire);
    // Built afresh and moved into value at the end, so items or counts that value held before
    // don't survive into the new snapshot.
    GitHubWork work;
    work.signedIn = wire.signedIn;
    work.login = std::move(wire.login);
    work.error = std::move(wire.error);
    work.checkedAt = wire.checkedAt;
    // This order shows later: the stable sort in itemsFor() keeps it for items with the same date,
    // so reviews come before mine.
    work.items = std::move(wire.reviews) + std::move(wire.assigned) + std::move(wire.mine);
    if (wire.counts) {
        const std::pair<std::optional<qint64>, Item::List> counts[] = {
            {wire.counts->reviews, Item::List::reviews},
            {wire.counts->assigned, Item::List::assigned},
            {wire.counts->mine, Item::List::mine},
        };
        for (const auto &[count, list] : counts) {
            // An absent number leaves no entry, and notesFor() then skips that list. Zero is a
            // number and is entered, but gives no note, as no fewer than zero items can be shown.
            if (count)
                work.counts.insert(list, *count);
        }
    }
    value = std::move(work);
}

} // namespace

void decodeJson(const QJsonValue &json, GitHubWork &value) { decodeWork(json, value); }

void decodeJson(const JsonView &json, GitHubWork &value) { decodeWork(json, value); }

} // namespace talvo
