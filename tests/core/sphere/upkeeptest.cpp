// The member card, the delegation and the loop that keeps them current.
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/ed25519.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"
#include "core/sphere/profile.h"

#include "spherefixture.h"

#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;

// Reads the middle part of a token without checking its signature. A token with no second part, or
// one that doesn't decode, gives an empty object, so a broken token shows up as missing claims
// rather than a crash.
QJsonObject jwtClaims(const QString &token)
{
    const QStringList parts = token.split(u'.');
    return QJsonDocument::fromJson(crypto::decodeBase64Url(QStringView(parts.value(1))).value_or(QByteArray()))
        .object();
}

// Canonical JSON as the workspace server computes it, written here apart from the writer under
// test: no white space, keys in the order of their UTF-16 units, integers, and texts escaped
// only for the quote, the backslash and the controls; every other character as its UTF-8.
QByteArray serverCanonical(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double:
        // Holds for whole numbers only: toInteger() gives 0 for a fraction such as 1.5, so cards
        // checked here must carry integers.
        return QByteArray::number(value.toInteger());
    case QJsonValue::String: {
        QByteArray out = "\"";
        // Walks code points, not UTF-16 units, so that a character outside the basic plane, such
        // as U+1F98A, is encoded once as four UTF-8 bytes instead of as two lone surrogates.
        for (const char32_t c : value.toString().toUcs4()) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c < 0x20 ? "\\u00" + QByteArray::number(uint(c), 16).rightJustified(2, '0')
                                : QStringView(QChar::fromUcs4(c)).toUtf8();
            }
        }
        return out + '"';
    }
    case QJsonValue::Array: {
        QByteArrayList elements;
        // Elements keep their order, unlike the keys of an object, since order carries meaning in
        // an array.
        for (const QJsonValue &element : value.toArray())
            elements.append(serverCanonical(element));
        return '[' + elements.join(',') + ']';
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // The order differs from that of code points: a key opening with U+1F98A (first unit D83E)
        // comes before one opening with U+FEFF.
        std::sort(keys.begin(), keys.end()); // QString compares UTF-16 units
        QByteArrayList members;
        for (const QString &key : std::as_const(keys))
            members.append(serverCanonical(key) + ':' + serverCanonical(object.value(key)));
        return '{' + members.join(',') + '}';
    }
    default:
        return "null";
    }
}

// Checks a signed card as the server does: its one signature, by `publicKey`, over the
// protected header and the canonical card without its signatures.
bool serverAccepts(QJsonObject card, const QByteArray &publicKey, const QString &fingerprint)
{
    // `card` is a copy, so taking the signatures out leaves the caller's card whole and makes the
    // rest the very payload that was signed.
    const QJsonArray signatures = card.take("signatures"_L1).toArray();
    if (signatures.size() != 1)
        return false;
    // Kept in its base64url form, because the signature covers the encoded header, a dot and the
    // encoded payload, not the decoded header.
    const QByteArray header = signatures.at(0)["protected"_L1].toString().toLatin1();
    const std::optional<QByteArray> signature =
        crypto::decodeBase64Url(QStringView(signatures.at(0)["signature"_L1].toString()));
    // Compared byte for byte, so the key order alg, kid, typ and the absence of white space
    // matter, and kid must be the key's fingerprint.
    const QByteArray expectedHeader = R"({"alg":"EdDSA","kid":")" + fingerprint.toLatin1() + R"(","typ":"JOSE"})";
    // A header that doesn't decode is an empty optional and so unequal to the expected one.
    // `signature` is tested before it is dereferenced.
    return crypto::decodeBase64Url(QByteArrayView(header)) == expectedHeader && signature
        && crypto::ed25519Verifies(publicKey, header + '.' + crypto::encodeBase64Url(serverCanonical(card)),
                                   *signature);
}

// Adds a model and the runner's two write endpoints to the fixture. The base class is built first,
// so the fake runner exists before `model` takes its source and outlives it too. Tests set the
// membership answer themselves; a test that wants another card answer registers it again for the
// same path.
class UpkeepTest : public test::SphereFixture
{
protected:
    UpkeepTest()
    {
        runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, R"({"card":{"name":"made"}})"));
        runner.on("PUT", "/v1/talvid/sphere/membership", FakeAnswer::json(200, "{}"));
    }

    // Lists what reached the runner, oldest first; requests to the workspace fake are not among
    // them.
    QStringList targets() const
    {
        QStringList found;
        for (const test::RecordedRequest &request : runner.requests())
            found.append(QString::fromUtf8(request.method + ' ' + request.target));
        return found;
    }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(runner.requests().constLast().body).object(); }

    SphereModel model{source()};
};

TEST_F(UpkeepTest, PutsACardOnlyWhenOneIsNeededOrStale)
{
    // The name a current card must have is computed from the shared profile, so the "current" case
    // holds whatever name the machine's profile gives.
    const QString wanted = cardName(owner, Profile::shared().given());
    // A card is put when the runner asks for one, or when the card it holds has another name or
    // none. Holding no card is not enough without the request, and a revoked membership or a
    // missing talvi id outweighs the request.
    struct Case
    {
        const char *what;
        QByteArray membership;
        bool put;
    } cases[] = {
        {"asked for", membership({{u"sealing"_s, u"card_needed"_s}}), true},
        {"current", membership({{u"card"_s, QJsonObject{{u"name"_s, wanted}}}}), false},
        {"renamed", membership({{u"card"_s, QJsonObject{{u"name"_s, u"Old's Talvo"_s}}}}), true},
        {"nameless card", membership({{u"card"_s, QJsonObject{}}}), true},
        {"no card", membership(), false},
        {"revoked", membership({{u"state"_s, u"revoked"_s}, {u"sealing"_s, u"card_needed"_s}}), false},
        {"no talvi id", membership({{u"talviId"_s, QJsonValue::Null}, {u"sealing"_s, u"card_needed"_s}}), false},
        {"not in one", "null", false},
    };
    for (const Case &c : cases) {
        answerMembership(c.membership);
        // Requests add up over the cases, so each case counts from its own start. A put takes
        // three: the membership read, the POST that has the runner make the card, and the PUT that
        // hands it back signed. Otherwise only the read is made.
        const qsizetype before = runner.requests().size();
        EXPECT_EQ(awaitTask(model.ensureCard()), c.put) << c.what;
        EXPECT_EQ(runner.requests().size() - before, c.put ? 3 : 1) << c.what;
        if (c.put) {
            const QJsonObject put = lastBody();
            // The body holds the card alone, so a card check sends no delegation along. The
            // runner's answer had no signatures; the model added them.
            EXPECT_EQ(put.keys(), QStringList{u"card"_s}) << c.what;
            EXPECT_TRUE(put.value("card"_L1).toObject().contains("signatures"_L1)) << c.what;
            // The request after the membership read is the POST for the card, which must carry the
            // wanted name and the talvi id from the membership.
            const QJsonObject asked = QJsonDocument::fromJson(runner.requests().at(before + 1).body).object();
            EXPECT_EQ(asked.value("name"_L1).toString(), wanted);
            EXPECT_EQ(asked.value("talviId"_L1).toString(), u"talvi-"_s + owner);
        }
    }
}

// A name pasted with a byte-order mark: U+FEFF opens a text and a key of the runner's card.
// The card keeps both as the runner wrote them and is signed over the bytes the server computes.
TEST_F(UpkeepTest, ACardHoldingUFeffIsSignedOverTheServersBytes)
{
    answerMembership(membership({{u"sealing"_s, u"card_needed"_s}}));
    // The literals are split after each mark because a hex escape takes as many hex digits as
    // follow: unsplit, the A of "Ann" would be read as part of \xBF.
    runner.on("POST", "/v1/talvid/sphere/card",
              FakeAnswer::json(200,
                               "{\"card\":{\"name\":\"\xEF\xBB\xBF"
                               "Ann's Talvo\",\"\xEF\xBB\xBF"
                               "note\":\"x\",\"sphere\":\"acme\",\"n\":[1,true]}}"));
    ASSERT_TRUE(awaitTask(model.ensureCard()));
    const QJsonObject card = parseJson(runner.requests().constLast().body)["card"_L1].toObject();
    EXPECT_EQ(card.value("name"_L1).toString(), u"\uFEFFAnn's Talvo"_s);
    EXPECT_TRUE(card.contains(u"\uFEFFnote"_s));

    QJsonObject payload = card;
    payload.remove("signatures"_L1);
    // Pins serverCanonical itself to bytes written by hand before it serves as the judge below.
    // "n" precedes "name" as its prefix, and the marked key comes last because U+FEFF is greater
    // than any letter used here.
    EXPECT_EQ(serverCanonical(payload),
              QByteArray("{\"n\":[1,true],\"name\":\"\xEF\xBB\xBF"
                         "Ann's Talvo\",\"sphere\":\"acme\",\"\xEF\xBB\xBF"
                         "note\":\"x\"}"));
    const OwnerKey key = awaitTask(OwnerKey::load(owner));
    EXPECT_TRUE(serverAccepts(card, key.publicKey(), key.fingerprint()));
    // Dropping only the mark from the name must break the signature, which shows that the mark is
    // among the signed bytes and that serverAccepts can say no.
    QJsonObject forged = card;
    forged.insert("name"_L1, u"Ann's Talvo"_s);
    EXPECT_FALSE(serverAccepts(forged, key.publicKey(), key.fingerprint()));
}

// A name that opens with U+FEFF reads back whole after a restart, so the card made under it
// stays current and nothing is put again.
TEST_F(UpkeepTest, AMarkedNameReadAfterARestartKeepsTheCardCurrent)
{
    Profile &profile = Profile::shared();
    const QString given = profile.given();
    // The shared profile belongs to the whole process, so the old name is put back even when an
    // ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { profile.save(given, profile.picture()); });
    profile.save(u"\uFEFFAnn \"A\" \U0001F98A"_s, profile.picture());
    // Writes the pending change to disk; the copy below would otherwise lack the new name.
    Settings::shared().sync();

    // QSettings keeps a file it read for the process: a copy is read afresh, as at a restart.
    QTemporaryDir restart;
    const QString file = restart.filePath(u"Talvo.conf"_s);
    ASSERT_TRUE(QFile::copy(Settings::shared().fileName(), file));
    Settings reread(file);
    const Profile restarted(reread, restart.filePath(u"profile-picture"_s));
    EXPECT_EQ(restarted.given(), profile.given());

    // The card's name comes from the reread profile while the model works in the running process,
    // so a name changed by the round trip would make the card stale and cause a put.
    answerMembership(membership({{u"card"_s, QJsonObject{{u"name"_s, cardName(owner, restarted.given())}}}}));
    const qsizetype before = runner.requests().size();
    EXPECT_FALSE(awaitTask(model.ensureCard()));
    EXPECT_EQ(runner.requests().size() - before, 1) << "the membership read, nothing put";
}

TEST_F(UpkeepTest, ACardAnswerWithoutACardPutsNothing)
{
    answerMembership(membership({{u"sealing"_s, u"card_needed"_s}}));
    // The card sits inside an array, not at the top of an object. The model must throw before the
    // PUT, so that nothing unsigned or empty reaches the membership.
    runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, R"([{"card":{}}])"));
    try {
        awaitTask(model.ensureCard());
        ADD_FAILURE() << "no error";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), u"talvid made no card."_s);
    }
    EXPECT_FALSE(targets().contains(u"PUT /v1/talvid/sphere/membership"_s));
}

TEST_F(UpkeepTest, RenewsTheDelegationWithinTheMargin)
{
    // A fixed moment in whole seconds: the end is written with Qt::ISODate, which drops fractions,
    // so the one-second difference between the first two cases survives the text form.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Builds a membership whose delegation ends `in` seconds after `now`, or has no end when `in`
    // is empty.
    const auto ending = [&](std::optional<qint64> in) {
        QJsonObject delegation{{u"scope"_s, u"reply receive"_s}};
        if (in)
            delegation.insert(u"expiresAt"_s, now.addSecs(*in).toString(Qt::ISODate));
        return membership({{u"delegation"_s, delegation}});
    };
    // The margin is inclusive: with 432000 seconds (five days) left and a margin of 432000 it
    // renews, with 432001 it doesn't. A delegation without an end is renewed even at margin zero,
    // and no margin at all renews one with 400 days left. Without a scope there is nothing to
    // renew.
    struct Case
    {
        const char *what;
        QByteArray membership;
        std::optional<std::chrono::seconds> margin;
        bool renewed;
    } cases[] = {
        {"at the margin", ending(432000), 432000s, true},
        {"a second later", ending(432001), 432000s, false},
        {"no end", ending(std::nullopt), 0s, true},
        {"any end without a margin", ending(400 * 24 * 3600), std::nullopt, true},
        {"no scope", membership({{u"delegation"_s, QJsonObject{}}}), std::nullopt, false},
        {"no delegation", membership(), std::nullopt, false},
    };
    for (const Case &c : cases) {
        answerMembership(c.membership);
        EXPECT_EQ(awaitTask(model.renewDelegation(now, c.margin)), c.renewed) << c.what;
    }
    answerMembership(ending(10));
    ASSERT_TRUE(awaitTask(model.renewDelegation(now, 60s)));
    const QJsonObject put = lastBody();
    EXPECT_EQ(put.keys(), QStringList{u"delegation"_s});
    const QJsonObject claims = jwtClaims(put.value("delegation"_L1).toString());
    EXPECT_EQ(claims.value("iat"_L1).toInteger(), 1'800'000'000);
    // The new delegation runs for 2592000 seconds, 30 days, from the `now` passed in, not from the
    // ten seconds the old one had left. Its scope is carried over from the old one.
    EXPECT_EQ(claims.value("exp"_L1).toInteger() - claims.value("iat"_L1).toInteger(), 2592000);
    EXPECT_EQ(claims.value("may_act"_L1).toObject(), (QJsonObject{{u"sub"_s, u"talvi-"_s + owner}}));
    EXPECT_EQ(claims.value("aud"_L1).toString(), u"talvi-sphere:acme"_s);
    EXPECT_EQ(claims.value("iss"_L1).toString(), owner);
    EXPECT_EQ(claims.value("scope"_L1).toString(), u"reply receive"_s);
    EXPECT_EQ(claims.value("jti"_L1).toString(), claims.value("jti"_L1).toString().toLower());
}

TEST_F(UpkeepTest, PublishingPutsCardAndDelegationThenRefreshes)
{
    // The url is no server address, yet publishing must still work, since the card and the
    // delegation go through the runner.
    answerMembership(membership({{u"url"_s, u"not a server"_s}}));
    for (const bool accepts : {true, false}) {
        awaitTask(model.publishCard(accepts));
        // Counted from the end, as requests add up over both rounds: the last three are the POST
        // for the card, the PUT, then the refreshing GET.
        const qsizetype n = runner.requests().size();
        const QJsonObject asked = QJsonDocument::fromJson(runner.requests().at(n - 3).body).object();
        EXPECT_EQ(asked.value("accepts"_L1).toArray(),
                  (accepts ? QJsonArray{u"run_request"_s, u"share_offer"_s} : QJsonArray()));
        const QJsonObject put = QJsonDocument::fromJson(runner.requests().at(n - 2).body).object();
        // Card and delegation travel in one PUT, so the runner gets both or neither.
        EXPECT_TRUE(put.contains("card"_L1) && put.contains("delegation"_L1));
        EXPECT_EQ(jwtClaims(put.value("delegation"_L1).toString()).value("scope"_L1).toString().split(u' ').size(), 8);
        EXPECT_EQ(targets().constLast(), u"GET /v1/talvid/sphere"_s); // the refresh
    }
    answerMembership(membership({{u"state"_s, u"revoked"_s}}));
    // A revoked membership makes publishing fail with an error, whereas ensureCard quietly returns
    // false for it.
    EXPECT_THROW(awaitTask(model.publishCard(true)), RunnerError);
}

TEST_F(UpkeepTest, TheLoopWaitsAMinuteUntilTheFirstCheckThenFiveMinutes)
{
    // In no workspace there is nothing to put, so each pass that reaches the runner leaves exactly
    // one request, and counting requests counts passes.
    answerMembership("null");
    bool up = false;
    std::chrono::seconds boot{1000};
    QList<qint64> sleeps;
    CancellationToken cancel;
    // A clock moved by the loop's own sleeps: each sleep returns at once and advances `boot` by
    // its length, so six hours pass without waiting.
    SphereModel::UpkeepClock clock{
        [&] { return boot; },
        [] { return QDateTime::currentDateTimeUtc(); },
        [&](std::chrono::seconds duration, CancellationToken) -> QCoro::Task<> {
            sleeps.append(duration.count());
            boot += duration;
            // The runner appears after the second sleep. Passes one and two find none and sleep 60
            // seconds each; pass three, at boot 1120, is the first check to get through.
            up = sleeps.size() >= 2;
            // Six hours are 72 sleeps of 300 seconds, so the second delegation check falls in pass
            // 75. Cancelling in the 76th sleep lets one more pass run after it and then ends the
            // loop.
            if (sleeps.size() == 4 + 72)
                cancel.cancel();
            co_return;
        },
    };
    awaitTask(SphereModel::runTimedLoop(
        [&]() -> std::optional<Runner> {
            if (!up)
                return std::nullopt;
            return runner.runner();
        },
        cancel, clock));
    ASSERT_EQ(sleeps.size(), 76);
    EXPECT_EQ(sleeps.mid(0, 3), (QList<qint64>{60, 60, 300}));
    // 76 sleeps less the two of a minute. The same number of reads below shows that a delegation
    // check adds none of its own.
    EXPECT_EQ(sleeps.count(300), 74);
    // One read a pass that reached the runner, shared by its card check and, at the first
    // such pass and six hours later, its delegation check.
    EXPECT_EQ(runner.requests().size(), 74);
}

TEST_F(UpkeepTest, CancellingEndsTheLoopDuringItsSleep)
{
    answerMembership("null");
    CancellationToken cancel;
    // The lambda holds a copy of the token; copies share their state, so cancelling this one
    // reaches the loop.
    QTimer::singleShot(100ms, [cancel] { cancel.cancel(); });
    // Uses the real clock. The five-second limit is far below the five-minute sleep, so the test
    // passes only if cancelling interrupts the sleep.
    awaitTask(SphereModel::runTimedLoop(source(), cancel), 5s);
    EXPECT_EQ(runner.requests().size(), 1);
}

// A runner without workspace endpoints is in no workspace: each pass reads once, and the
// loop waits five minutes, as after any check that got through.
TEST_F(UpkeepTest, ARunnerWithoutAWorkspaceIsReadOnceAPass)
{
    // A 404 counts as an answer, not as a failed check: the sleeps are 300 seconds from the first
    // pass on, not the 60 that follow a missing runner.
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(404, R"({"error":"not found"})"));
    std::chrono::seconds boot{1000};
    QList<qint64> sleeps;
    CancellationToken cancel;
    SphereModel::UpkeepClock clock{
        [&] { return boot; },
        [] { return QDateTime::currentDateTimeUtc(); },
        [&](std::chrono::seconds duration, CancellationToken) -> QCoro::Task<> {
            sleeps.append(duration.count());
            boot += duration;
            // Cancelling in the third sleep stops the loop before a fourth pass, so three sleeps
            // go with three reads.
            if (sleeps.size() == 3)
                cancel.cancel();
            co_return;
        },
    };
    awaitTask(SphereModel::runTimedLoop(source(), cancel, clock));
    EXPECT_EQ(sleeps, (QList<qint64>{300, 300, 300}));
    EXPECT_EQ(runner.requests().size(), 3);
}

} // namespace
} // namespace talvo
