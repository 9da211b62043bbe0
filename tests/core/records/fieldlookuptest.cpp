// The field list finds its keys in one walk over an object; these objects probe that
// walk with keys it does not read, keys that are prefixes of others, missing keys and
// keys beyond Latin-1, keys that look alike by their length and a few of their bytes, built
// in code, parsed into Qt's values, and walked where the parse holds them.
#include "core/records/coding/fields.h"

#include "recordtesting.h"

#include <random>

namespace talvo {
namespace {

using namespace test;

// The members are all optional, so a key that wasn't found stays distinct from one found with an
// empty text, and the defaulted comparison covers every member.
struct Probe
{
    std::optional<QString> a, ab, abc, b, ba, id, idx, z, accented, kpqk, kzqk;
    bool operator==(const Probe &) const = default;
};

// Field names are Latin-1, so the accented letter is the single byte E9 here, while the lists
// below spell it in UTF-8 as C3 A9. The order differs from readKeys on purpose of the test: a
// lookup that relied on position would mix up the members.
const auto probeFields = recordFields<Probe>(
    field("z", &Probe::z), field("ab", &Probe::ab), field("a", &Probe::a), field("abc", &Probe::abc),
    field("b", &Probe::b), field("ba", &Probe::ba), field("id", &Probe::id), field("idx", &Probe::idx),
    field("caf\xe9", &Probe::accented), field("kpqk", &Probe::kpqk), field("kzqk", &Probe::kzqk));

// The order has to match the table in member(), which is indexed by position in this list.
const char *const readKeys[] = {"a", "ab", "abc", "b", "ba", "id", "idx", "z", "caf\xc3\xa9", "kpqk", "kzqk"};
// Near misses that must stay unread. "kyqk" differs from "kpqk" only in its second byte, and "kpq"
// and "kpqkk" are one letter shorter and longer. None may also stand in readKeys, or an object
// would hold that key twice. The literal before "d" is split because the compiler would otherwise
// read the d as part of the hex escape.
const char *const otherKeys[] = {"",
                                 "A",
                                 "aa",
                                 "abd",
                                 "c",
                                 "\xc3\xa9",
                                 "zz",
                                 "\xc3\xaf"
                                 "d",
                                 "ID",
                                 "caf",
                                 "cafe",
                                 "\xf0\x9f\x99\x82",
                                 "\xef\xbd\x81",
                                 "kyqk",
                                 "kpq",
                                 "kpqkk"};

// Returns a reference, so the test can fill the expected probe by index: key 2 is "abc" in
// readKeys and Probe::abc here.
std::optional<QString> &member(Probe &probe, int key)
{
    std::optional<QString> Probe::*const members[] = {&Probe::a,        &Probe::ab,   &Probe::abc, &Probe::b,
                                                      &Probe::ba,       &Probe::id,   &Probe::idx, &Probe::z,
                                                      &Probe::accented, &Probe::kpqk, &Probe::kzqk};
    return probe.*members[key];
}

TEST(FieldLookup, EveryReadKeyIsFoundWhateverSurroundsIt)
{
    // The fixed seed makes a failing round come back on the next run with the same library.
    std::mt19937 random(20260301);
    for (int round = 0; round < 400; ++round) {
        Probe expected;
        QList<std::pair<QString, QString>> entries;
        for (int key = 0; key < int(std::size(readKeys)); ++key) {
            // About a third of the read keys are left out, and their members must stay empty after
            // decoding.
            if (random() % 3 == 0)
                continue;
            const QString name = QString::fromUtf8(readKeys[key]);
            member(expected, key) = QStringLiteral("value of ") + name;
            entries.append({name, QStringLiteral("value of ") + name});
        }
        // The shared value "not read" shows up in the mismatch if one of these keys lands in a
        // member.
        for (const char *other : otherKeys) {
            if (random() % 2 == 0)
                entries.append({QString::fromUtf8(other), QStringLiteral("not read")});
        }
        // QJsonObject keeps its keys sorted, so the shuffled order reaches only the text and what
        // is walked directly from its parse.
        std::shuffle(entries.begin(), entries.end(), random);

        QJsonObject built;
        QByteArray text = "{";
        for (const auto &[key, value] : entries) {
            built.insert(key, value);
            // A length above 1 means an entry already follows the brace. With no entries at all
            // the text is "{}", which must decode to an empty probe.
            if (text.size() > 1)
                text += ',';
            text += serializeJson(key) + ':' + serializeJson(value);
        }
        text += '}';

        SCOPED_TRACE(text.toStdString());
        Probe fromBuilt, fromText, fromView;
        probeFields.decode(built, fromBuilt);
        probeFields.decode(parseJson(text), fromText);
        // Kept as a named local so that the document outlives the root that decode walks.
        const JsonDocument document(text);
        probeFields.decode(document.root(), fromView);
        EXPECT_EQ(fromBuilt, expected);
        EXPECT_EQ(fromText, expected);
        EXPECT_EQ(fromView, expected);
    }
}

} // namespace
} // namespace talvo
