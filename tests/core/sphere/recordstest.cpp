// Decoding of the workspace records and the building of members and invitations from the
// server's entries.
#include "core/records/coding/json.h"
#include "core/records/sphere/spheremember.h"
#include "core/records/sphere/spheremembership.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

// Goes through the records' own parser, so the tests start from the same QJsonValue form that
// fromJson takes.
QJsonValue json(const char *text) { return parseJson(QByteArray(text)); }

// Strict here means that state and owner stand in the accepted records and a missing owner is
// refused, unknown keys are ignored, and a known key holding the wrong type fails the whole
// record.
TEST(SphereRecordsTest, MembershipDecodesStrictly)
{
    const SphereMembership bare = fromJson<SphereMembership>(json(R"({"state":"joined","owner":"ann"})"));
    EXPECT_EQ(bare.owner, u"ann"_s);
    EXPECT_TRUE(bare.joined());
    EXPECT_FALSE(bare.url || bare.delegation || bare.card || bare.accepts);

    const SphereMembership full = fromJson<SphereMembership>(json(
        R"({"state":"joined","owner":"ann","url":"https://s.example","sphere":"acme","talviId":"talvi-ann",
            "delegation":{"scope":"reply","expiresAt":"2026-01-02T03:04:05Z"},"sealing":"card_needed",
            "accepts":["run_request"],"card":{"name":"Ann's Talvo"},"extra":1})"));
    ASSERT_TRUE(full.delegation && full.delegation->expiresAt);
    // This is 2026-01-02T03:04:05Z in seconds since the epoch, which also proves that the Z is
    // read as UTC and not as local time.
    EXPECT_EQ(full.delegation->expiresAt->toSecsSinceEpoch(), 1767323045);
    EXPECT_EQ(full.card->name, u"Ann's Talvo"_s);

    // An empty object is a delegation that is present with nothing filled in, while null means
    // there is none. The two must stay apart.
    EXPECT_EQ(fromJson<SphereMembership>(json(R"({"state":"x","owner":"a","delegation":{}})")).delegation,
              SphereMembership::Delegation{});
    EXPECT_FALSE(fromJson<SphereMembership>(json(R"({"state":"x","owner":"a","delegation":null})")).delegation);

    // The faults sit at different depths: a missing or null owner, a string in place of a list, a
    // number inside the list, an unreadable date and a card name of the wrong type. None is
    // quietly treated as an absent value.
    for (const char *bad : {R"({"state":"joined"})", R"({"state":"joined","owner":null})",
                            R"({"state":"joined","owner":"a","accepts":"run_request"})",
                            R"({"state":"joined","owner":"a","accepts":[1]})",
                            R"({"state":"joined","owner":"a","delegation":{"expiresAt":"tomorrow"}})",
                            R"({"state":"joined","owner":"a","card":{"name":7}})"}) {
        EXPECT_THROW(fromJson<SphereMembership>(json(bad)), DecodeError) << bad;
    }
}

TEST(SphereRecordsTest, EqualityComparesEveryField)
{
    // The two texts differ by one second in a nested date, so a comparison that skipped the
    // delegation or its expiry would fail here.
    const char *base =
        R"({"state":"joined","owner":"a","delegation":{"scope":"s","expiresAt":"2026-01-02T03:04:05Z"}})";
    const char *later =
        R"({"state":"joined","owner":"a","delegation":{"scope":"s","expiresAt":"2026-01-02T03:04:06Z"}})";
    EXPECT_EQ(fromJson<SphereMembership>(json(base)), fromJson<SphereMembership>(json(base)));
    EXPECT_NE(fromJson<SphereMembership>(json(base)), fromJson<SphereMembership>(json(later)));

    // A null verified means the runner didn't say, which is a different value from a stated false.
    const SpherePin unsaid = fromJson<SpherePin>(json(R"({"owner":"a","fingerprint":"f","verified":null})"));
    EXPECT_FALSE(unsaid.verified);
    EXPECT_NE(unsaid, fromJson<SpherePin>(json(R"({"owner":"a","fingerprint":"f","verified":false})")));

    // The order of accepts counts: the same two entries swapped make the members unequal.
    SphereMember one{.talvi = u"t"_s, .accepts = {u"run_request"_s, u"share_offer"_s}};
    SphereMember other = one;
    other.accepts = {u"share_offer"_s, u"run_request"_s};
    EXPECT_NE(one, other);
}

// Decoding a plain list is all or nothing. The tolerance for one bad pin beside good ones belongs
// to the runner's spherePins, which drops them singly.
TEST(SphereRecordsTest, OneBadPinFailsTheList)
{
    EXPECT_EQ(fromJson<QList<SpherePin>>(json(R"([{"owner":"a","fingerprint":"f"}])")).size(), 1);
    EXPECT_THROW(fromJson<QList<SpherePin>>(json(R"([{"owner":"a","fingerprint":"f"},{"owner":"b"}])")), DecodeError);
}

TEST(SphereRecordsTest, MembersComeFromActiveEntriesOfOthers)
{
    // The accepted kinds lie deep inside the card, under capabilities, extensions and params, and
    // fromEntry has to lift them into the flat accepts list.
    const QJsonObject entry = json(R"({"talvi":"talvi-bo","owner":"bo","status":"active",
        "card":{"name":"Bo's Talvo","capabilities":{"extensions":[{"params":{"accepts":["run_request"]}}]}}})")
                                  .toObject();
    const std::optional<SphereMember> member = SphereMember::fromEntry(entry, QStringLiteral("talvi-ann"));
    ASSERT_TRUE(member);
    // The two empty fields after accepts and the final false are the pin's data. An entry doesn't
    // carry them, so they start unset and are filled from the pins during a refresh.
    EXPECT_EQ(*member,
              (SphereMember{u"talvi-bo"_s, u"bo"_s, u"Bo's Talvo"_s, true, {u"run_request"_s}, {}, {}, false}));

    // The second argument is this Talvo's own id, and the entry that matches it is left out. With
    // nullopt no entry counts as our own.
    EXPECT_FALSE(SphereMember::fromEntry(entry, QStringLiteral("talvi-bo"))) << "this Talvo itself";
    EXPECT_FALSE(SphereMember::fromEntry(json(R"({"talvi":"t","status":"left"})").toObject(), std::nullopt));
    EXPECT_FALSE(SphereMember::fromEntry(json(R"({"talvi":"t"})").toObject(), std::nullopt));
    EXPECT_FALSE(SphereMember::fromEntry(json(R"({"talvi":3,"status":"active"})").toObject(), std::nullopt));
    // Only the id and an active status are needed. Owner, name and accepts may be missing and then
    // stay empty.
    const auto bare = SphereMember::fromEntry(json(R"({"talvi":"t","status":"active"})").toObject(), std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->owner.isEmpty() && bare->name.isEmpty() && bare->accepts.isEmpty());
}

TEST(SphereRecordsTest, InvitationCountsTakeWholeNumbersOnly)
{
    // Addresses are looked up by invitation id, since the entries below carry none themselves.
    const QHash<QString, QString> emails{{QStringLiteral("i1"), QStringLiteral("zoe@example.com")}};
    // A count that isn't a whole number falls back to its default, 1 for max_uses and 0 for uses.
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so it proves the integer isn't read
    // through one. 1e300 doesn't fit qint64 and gives the default.
    struct Case
    {
        const char *entry;
        qint64 maxUses;
        qint64 uses;
    } cases[] = {
        {R"({"invitation_id":"i1"})", 1, 0},
        {R"({"invitation_id":"i1","max_uses":5,"uses":2})", 5, 2},
        {R"({"invitation_id":"i1","max_uses":2.5,"uses":true})", 1, 0},
        {R"({"invitation_id":"i1","max_uses":"5","uses":null})", 1, 0},
        {R"({"invitation_id":"i1","max_uses":9007199254740993,"uses":1e300})", 9007199254740993, 0},
    };
    for (const Case &c : cases) {
        const auto invitation = SphereInvitation::fromEntry(json(c.entry).toObject(), emails);
        ASSERT_TRUE(invitation) << c.entry;
        EXPECT_EQ(invitation->maxUses, c.maxUses) << c.entry;
        EXPECT_EQ(invitation->uses, c.uses) << c.entry;
        EXPECT_EQ(invitation->email, u"zoe@example.com"_s);
    }
    // The id must be under invitation_id. An entry without that key gives no invitation, even if
    // it has an id.
    EXPECT_FALSE(SphereInvitation::fromEntry(json(R"({"id":"i1"})").toObject(), emails));
}

TEST(SphereRecordsTest, AMemberShowsAsThePersonOnItsCardUnlessTheNameCouldDeceive)
{
    // The name is what stands before "'s Talvo", trimmed at both ends. If the suffix doesn't
    // match, nothing is left, the rest equals the owner, or it holds a control or invisible
    // character, the owner is shown with its first letter in upper case: "ann@x" becomes "Ann@x".
    // An owner that begins with a surrogate pair must come through whole.
    const struct
    {
        const char *name;
        QString card;
        QString owner;
        QString shown;
    } cases[] = {
        {"the suffix, its case kept", u"ann lee's Talvo"_s, u"ann@x"_s, u"ann lee"_s},
        {"spaces around the person", u" \u00a0Ann\t 's Talvo"_s, u"ann@x"_s, u"Ann"_s},
        {"the typographic apostrophe", u"Ann\u2019s Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"the owner's own name", u"ann@x's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"only the suffix", u"  's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"a tab inside", u"An\tn's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"a right-to-left override", u"Ann\u202eeb's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"a zero-width space", u"A\u200bnn's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"a byte-order mark", u"\ufeffBo's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"a line separator", u"Bo\u2028Ann's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"an Arabic letter mark", u"Bo\u061c's Talvo"_s, u"ann@x"_s, u"Ann@x"_s},
        {"no owner to fall back to", u"Talvo"_s, QString(), QString()},
        {"an owner starting outside the basic plane", u"x"_s, u"\U0001d41a-b"_s, u"\U0001d41a-b"_s},
        {"an owner starting with a lower-case letter", u""_s, u"\u00e9mile"_s, u"\u00c9mile"_s},
    };
    for (const auto &c : cases) {
        SphereMember member;
        member.name = c.card;
        member.owner = c.owner;
        EXPECT_EQ(member.shownName(), c.shown) << c.name;
    }
}

} // namespace
} // namespace talvo
