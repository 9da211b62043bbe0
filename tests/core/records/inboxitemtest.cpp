/*
 * Checks how inbox items are read from the runner's JSON and written back, and then the rules that
 * decide which of them are open, due or answerable on the spot. The reading tests start from
 * inbox-items.json, and most change one key at a time, so a refusal can be traced to that key.
 * decodeOne answers a bad item with no value, while decodeList skips bad elements and throws when
 * the whole is not a JSON array. The tests of the rules build their items in memory and set only
 * the fields that the rule looks at.
 */
#include "core/records/inbox/inboxitem.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;
using Kind = InboxItem::Kind;

// "full" is a single item and "list" an array that mixes readable and unreadable elements. Tests
// below pick elements of "list" by position, 0 and 2, so a change to its order changes what they
// test.
QJsonValue items(const char *key) { return fixture("inbox-items.json").value(QLatin1StringView(key)); }

TEST(InboxItem, FullItemRoundTrips)
{
    const QJsonValue full = items("full");
    const auto item = fromJson<InboxItem>(full);
    EXPECT_EQ(item.kind, Kind::review);
    // An assertion that stops the test, because the next line dereferences the optional.
    ASSERT_TRUE(item.proposed.has_value());
    EXPECT_EQ(item.proposed->id, QStringLiteral("j-min"));
    EXPECT_EQ(item.outgoing->at(0).action.rawValue, QStringLiteral("comment"));
    // Equality works both ways: the encoder must write each key the fixture holds and add none, so
    // the fixture has to spell out exactly what encodeJson writes.
    EXPECT_EQ(encodeJson(item), full);
    EXPECT_EQ(fromJson<InboxItem>(encodeJson(item)), item);
    EXPECT_EQ(InboxItem::decodeOne(serializeJson(full)), item);
}

TEST(InboxItem, DecodeListKeepsEveryGoodItemOfAMixedArray)
{
    const QList<InboxItem> list = InboxItem::decodeList(serializeJson(items("list")));
    QStringList ids;
    QList<Kind> kinds;
    for (const InboxItem &item : list) {
        ids << item.id;
        kinds << item.kind;
    }
    // Unreadable elements of the fixture leave neither a gap nor an error, and the readable ones
    // keep the order of the array.
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i4"), QStringLiteral("i9")}));
    EXPECT_EQ(kinds, (QList<Kind>{Kind::question, Kind::start, Kind::start, Kind::agentQuestion}));
    EXPECT_EQ(list[0].headline, QStringLiteral("Pick one"));

    EXPECT_TRUE(InboxItem::decodeList("[]").isEmpty());
    // An array in which no element is readable is still an inbox, just an empty one.
    EXPECT_TRUE(InboxItem::decodeList(" [ 1, \"x\", [], {} ] ").isEmpty());
    // An object is valid JSON but not an inbox, so it must raise an Error with a sentence to show,
    // not a DecodeError. EXPECT_THROW could not check the sentence, hence the handlers.
    try {
        InboxItem::decodeList("{}");
        ADD_FAILURE() << "an object is not an inbox";
    } catch (const DecodeError &) {
        ADD_FAILURE() << "an object is JSON";
    } catch (const Error &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The runner's inbox couldn't be read."));
    }
    // Bytes that are not JSON, whether cut short or empty, do raise DecodeError.
    EXPECT_THROW(InboxItem::decodeList("[{\"id\":"), DecodeError);
    EXPECT_THROW(InboxItem::decodeList(""), DecodeError);
}

// A "talviRequest" takes its kind from the type under talvi: "question" becomes question,
// "share_used" becomes limit, and run_request, review_request and host_approval become start. The
// type must be a text inside an object and match in exact case. A "confirm" becomes start as soon
// as its confirm key holds an object, even an empty one. Kinds that are already known, here
// "start" and "question", stay as sent, whatever the other two keys hold.
TEST(InboxItem, KindsTheRunnerSendsUnderOtherNamesAreRewritten)
{
    const QJsonValue base = items("list").toArray().at(0);
    const struct
    {
        const char *kind;
        // No value takes the key out of the item, which is not the same as setting it to null.
        std::optional<QJsonValue> talvi;
        std::optional<QJsonValue> confirm;
        std::optional<Kind> expected;
    } cases[] = {
        {"talviRequest", json(R"({"type":"run_request"})"), std::nullopt, Kind::start},
        {"talviRequest", json(R"({"type":"question"})"), std::nullopt, Kind::question},
        {"talviRequest", json(R"({"type":"review_request"})"), std::nullopt, Kind::start},
        {"talviRequest", json(R"({"type":"host_approval"})"), std::nullopt, Kind::start},
        {"talviRequest", json(R"({"type":"share_used"})"), std::nullopt, Kind::limit},
        {"talviRequest", json(R"({"type":"Run_Request"})"), std::nullopt, std::nullopt},
        {"talviRequest", json(R"({"type":5})"), std::nullopt, std::nullopt},
        {"talviRequest", json(R"({})"), std::nullopt, std::nullopt},
        {"talviRequest", json(R"("run_request")"), std::nullopt, std::nullopt},
        {"talviRequest", std::nullopt, json(R"({"action":"start"})"), std::nullopt},
        {"confirm", std::nullopt, json(R"({"action":"push"})"), Kind::start},
        {"confirm", std::nullopt, json(R"({})"), Kind::start},
        {"confirm", std::nullopt, json(R"("push")"), std::nullopt},
        {"confirm", std::nullopt, std::nullopt, std::nullopt},
        {"confirm", json(R"({"type":"run_request"})"), std::nullopt, std::nullopt},
        {"TalviRequest", json(R"({"type":"run_request"})"), std::nullopt, std::nullopt},
        {"start", json(R"({"type":"question"})"), std::nullopt, Kind::start},
        {"question", std::nullopt, json(R"({"action":"push"})"), Kind::question},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.talvi ? compact(*c.talvi) : "-") + " "
                     + (c.confirm ? compact(*c.confirm) : "-"));
        QJsonValue item = edited(base, "kind", QJsonValue(QString::fromLatin1(c.kind)));
        item = edited(item, "talvi", c.talvi);
        item = edited(item, "confirm", c.confirm);
        const auto decoded = InboxItem::decodeOne(serializeJson(item));
        // An item whose kind stays unknown is refused as a whole, so there is no kind to compare.
        EXPECT_EQ(decoded ? std::optional(decoded->kind) : std::nullopt, c.expected);
        if (decoded) {
            // The title is the base item's own and must come through the rewrite unchanged.
            EXPECT_EQ(decoded->title, QStringLiteral("Which repo?"));
        }
    }
}

TEST(InboxItem, TheRewriteSuppliesNothingElse)
{
    const QJsonValue request = items("list").toArray().at(2);
    // The unedited item has to decode first; otherwise the refusals below would pass for the wrong
    // reason.
    ASSERT_TRUE(InboxItem::decodeOne(request).has_value());
    // Each row spoils one key. created and options may not be missing, created must be a text
    // without fractional seconds, and a job that is null is refused.
    const struct
    {
        const char *path;
        std::optional<QJsonValue> value;
    } cases[] = {
        {"created", std::nullopt},
        {"options", std::nullopt},
        {"created", QJsonValue(QStringLiteral("2026-03-02T09:01:00.500Z"))},
        {"created", QJsonValue(1772442060)},
        {"job", QJsonValue()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(InboxItem::decodeOne(edited(request, c.path, c.value)).has_value());
        // The same edit with the kind written plainly as "start" is refused as well, so the
        // runner's other names for a kind get no extra tolerance.
        EXPECT_FALSE(
            InboxItem::decodeOne(edited(edited(request, "kind", QJsonValue(QStringLiteral("start"))), c.path, c.value))
                .has_value());
    }
    // decodeOne gives no value even for broken JSON, where decodeList throws.
    for (const char *bytes : {"", "nul", "[]", "\"item\"", "null"})
        EXPECT_FALSE(InboxItem::decodeOne(QByteArray(bytes)).has_value()) << bytes;
}

// An item is open until done is set. It is due when it is open and later is absent or not after
// now. The limit itself counts: later equal to now is due, one second after now is not. In the
// last row later passed an hour ago, yet done still rules the item out.
TEST(InboxItem, OpenAndDue)
{
    const QDateTime now = utc(2026, 3, 2, 12);
    const struct
    {
        std::optional<QDateTime> done;
        std::optional<QDateTime> later;
        bool open;
        bool due;
    } cases[] = {
        {std::nullopt, std::nullopt, true, true},       {std::nullopt, now, true, true},
        {std::nullopt, now.addSecs(-1), true, true},    {std::nullopt, now.addSecs(1), true, false},
        {now.addSecs(-60), std::nullopt, false, false}, {now.addSecs(-60), now.addSecs(-3600), false, false},
    };
    for (const auto &c : cases) {
        InboxItem item;
        item.done = c.done;
        item.later = c.later;
        EXPECT_EQ(item.isOpen(), c.open);
        EXPECT_EQ(item.isDue(now), c.due);
    }
}

// Questions, agent questions and permissions are decided inline even with no options or unrelated
// ones. The other kinds need an option whose wording belongs to that kind: "Start" counts for
// start but not for merge, "Fix it" for failure but not for failed. One match is enough, as in the
// review row that also offers "Later". Case and trailing spaces matter.
TEST(InboxItem, InlineDecisions)
{
    // Audit also takes "Use ... instead" with at least one character in between, on one line and
    // with nothing before or after it. "Use   instead" has three spaces: one belongs to "Use ",
    // one to " instead", and the third is the character in between, so it matches. With two spaces
    // nothing is left between them. U+2028 counts as a line break.
    const struct
    {
        Kind kind;
        QList<QString> options;
        bool inlineDecision;
    } cases[] = {
        {Kind::question, {}, true},
        {Kind::agentQuestion, {}, true},
        {Kind::permission, {QStringLiteral("Something else")}, true},
        {Kind::review, {}, false},
        {Kind::review, {QStringLiteral("open the PR")}, false},
        {Kind::review, {QStringLiteral("Open the PR ")}, false},
        {Kind::review, {QStringLiteral("Later"), QStringLiteral("Ask Talvo to review again")}, true},
        {Kind::failed, {QStringLiteral("Try again")}, true},
        {Kind::failed, {QStringLiteral("Fix it")}, false},
        {Kind::failure, {QStringLiteral("Fix it")}, true},
        {Kind::start, {QStringLiteral("Start")}, true},
        {Kind::merge, {QStringLiteral("Start")}, false},
        {Kind::audit, {QStringLiteral("Ignore this status")}, true},
        {Kind::audit, {QStringLiteral("Use dev instead")}, true},
        {Kind::audit, {QStringLiteral("Use release/2.0 branch instead")}, true},
        {Kind::audit, {QStringLiteral("use dev instead")}, false},
        {Kind::audit, {QStringLiteral("Use   instead")}, true},
        {Kind::audit, {QStringLiteral("Use  instead")}, false},
        {Kind::audit, {QStringLiteral("Use instead")}, false},
        {Kind::audit, {QStringLiteral("Use dev\ninstead")}, false},
        {Kind::audit, {QStringLiteral("Use dev\u2028x instead")}, false},
        {Kind::audit, {QStringLiteral("Please Use dev instead")}, false},
        {Kind::audit, {QStringLiteral("Use dev instead.")}, false},
        {Kind::limit, {QStringLiteral("Use dev instead")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char('|')).toStdString() + " " + rawValue(c.kind).toString().toStdString());
        InboxItem item;
        item.kind = c.kind;
        item.options = c.options;
        EXPECT_EQ(item.isInlineDecision(), c.inlineDecision);
    }
}

// Only a whole answer that matches a known wording grants anything; all other text is a denial
// that carries the text along as its message. Nothing is trimmed, so "Allow " with a trailing
// space denies, and "always" alone is not "Always allow".
TEST(InboxItem, PermissionAnswersIgnoreCase)
{
    const struct
    {
        const char *answer;
        PermissionDecision decision;
        std::optional<QString> message;
    } cases[] = {
        {"Allow", PermissionDecision::allow, std::nullopt},
        {"ALLOW", PermissionDecision::allow, std::nullopt},
        {"yEs", PermissionDecision::allow, std::nullopt},
        {"Always allow", PermissionDecision::always, std::nullopt},
        {"ALWAYS ALLOW", PermissionDecision::always, std::nullopt},
        {"Deny", PermissionDecision::deny, std::nullopt},
        {"No", PermissionDecision::deny, std::nullopt},
        {"Not in that folder, please", PermissionDecision::deny, QStringLiteral("Not in that folder, please")},
        {"Allow ", PermissionDecision::deny, QStringLiteral("Allow ")},
        {"always", PermissionDecision::deny, QStringLiteral("always")},
        {"", PermissionDecision::deny, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        const auto [decision, message] = InboxItem::permissionAnswer(QString::fromLatin1(c.answer));
        EXPECT_EQ(decision, c.decision);
        // A bare "Deny" has no message at all, while an empty answer has one that is present but
        // empty.
        EXPECT_EQ(message, c.message);
    }
}

TEST(InboxRewrite, RoundTrips)
{
    const QJsonValue rewrite = json(R"({"headline":"h","happened":"x","why":"y"})");
    EXPECT_EQ(reencode<InboxRewrite>(rewrite), rewrite);
    // A missing key makes the whole rewrite unreadable, and the failure names that key.
    EXPECT_EQ(decodeFailure<InboxRewrite>(edited(rewrite, "why", std::nullopt)), "why");
}

// The order follows created, not later: "exactlyNow" was created at 9 and stands between the items
// of 8 and 11. "first" and "twin" share hour 8 and keep their input order, so the sort must be
// stable. "putOff" is left out because its time comes one second after now, and "done" although it
// is the oldest.
TEST(InboxItem, DueItemsOldestFirst)
{
    const QDateTime now = utc(2026, 3, 10, 12);
    const auto item = [&](const char *id, int createdHour, std::optional<QDateTime> later = std::nullopt,
                          std::optional<QDateTime> done = std::nullopt) {
        InboxItem i;
        i.id = QString::fromLatin1(id);
        i.created = utc(2026, 3, 10, createdHour);
        i.later = later;
        i.done = done;
        return i;
    };
    const QList<InboxItem> due =
        dueInboxItems({item("late", 11), item("putOff", 8, now.addSecs(1)), item("exactlyNow", 9, now),
                       item("done", 7, {}, now), item("first", 8), item("twin", 8)},
                      now);
    QStringList ids;
    for (const InboxItem &i : due)
        ids.append(i.id);
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("first"), QStringLiteral("twin"), QStringLiteral("exactlyNow"),
                           QStringLiteral("late")}));
}

} // namespace
} // namespace talvo
