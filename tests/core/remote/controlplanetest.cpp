/*
 * Drives a ControlPlane client against a fake service that checks signatures, and against a
 * transport that returns set replies. The signing tests follow a request from the key through the
 * canonical text to the headers, then spoil one part and expect a 401. The client tests cover how
 * status, body and dates turn into an Installation or a ControlPlaneFailure. The planes share a
 * fixed clock, so that headers can be compared exactly.
 */
#include "core/remote/controlplane.h"
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/error.h"
#include "core/records/coding/json.h"
#include "core/remote/wireconstants.h"
#include "support/awaittask.h"
#include "support/fakecontrolplane.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// Whole seconds, so the Talvo-Timestamp header must read exactly 1780000000.
const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);

InstallationSigner freshKey()
{
    // Each call makes a new random key and passes it through a text form: a kind prefix, then the
    // scalar in base64.
    const crypto::P256PrivateKey key = crypto::P256PrivateKey::generate();
    return installationSigner(u"sw:"_s + QString::fromLatin1(crypto::encodeBase64(key.scalar().view())));
}

ControlPlane planeAt(const QUrl &base)
{
    ControlPlane plane;
    plane.base = base;
    plane.now = [] { return fixedNow; };
    return plane;
}

// Has none of account, lastSeenAt and endpoint, so it doubles as the case where the optional keys
// are absent. createdAt is 1767323045 in Unix seconds.
const QByteArray installationJson =
    R"({"installation":{"id":"i1","name":"Desk","platform":"macos","createdAt":"2026-01-02T03:04:05Z"}})";

TEST(ControlPlaneSigning, RequestsUnderABasePathVerifyWithTheKeyTheyCarry)
{
    // The service sits under a path of its own, so the signed path must include /mounted/cp and
    // not just the route.
    FakeControlPlane fake("/mounted/cp");
    fake.on("GET", "v1/installations/self", {200, installationJson});
    fake.on("POST", "v1/installations",
            {201,
             R"({"installation":{"id":"i1","name":"Desk","platform":"macos",)"
             R"("createdAt":"2026-01-02T03:04:05Z"}})"});
    const ControlPlane plane = planeAt(fake.base());
    const InstallationSigner key = freshKey();

    EXPECT_EQ(awaitTask(plane.installation(key)).id, u"i1"_s);
    // The é makes the body non-ASCII, so the signature has to cover the encoded bytes that are
    // sent.
    awaitTask(plane.registration(QJsonObject{{u"name"_s, u"Desk \u00e9"_s}}, key));

    EXPECT_TRUE(fake.rejections().isEmpty()) << fake.rejections().join(u"; "_s).toStdString();
    ASSERT_EQ(fake.verifiedKeys(), (QList<QByteArray>{key.publicKey, key.publicKey}));
    for (const SphereRequest &request : fake.requests()) {
        // Base64 without padding: 65 key bytes are 520 bits, which take 87 characters of 6 bits,
        // and 64 signature bytes are 512 bits, which take 86.
        EXPECT_EQ(request.header("Talvo-Key").size(), 87);
        EXPECT_EQ(request.header("Talvo-Signature").size(), 86);
        EXPECT_EQ(request.header("Talvo-Timestamp"), "1780000000");
        for (const char *name : {"Talvo-Key", "Talvo-Signature"})
            EXPECT_FALSE(request.header(name).contains('+') || request.header(name).contains('/')
                         || request.header(name).contains('='));
    }
    // With the clock fixed, a repeated request could carry the same timestamp, so the nonce must
    // be new each time.
    EXPECT_NE(fake.requests().at(0).header("Talvo-Nonce"), fake.requests().at(1).header("Talvo-Nonce"));
    EXPECT_EQ(fake.requests().at(1).header("Content-Type"), "application/json");
}

// Each case spoils one part of a properly signed request on its way out; the fake, which knows
// only the signing rules, must refuse every one.
TEST(ControlPlaneSigning, TheServiceRefusesEveryDeparture)
{
    struct Case
    {
        const char *name;
        std::function<void(RunnerRequest &, const InstallationSigner &)> spoil;
    };
    const auto resign = [](RunnerRequest &request, const InstallationSigner &key, const QString &path,
                           const QByteArray &nonce) {
        // Signs with the real key, so the signature is genuine for the text it covers and only the
        // path or nonce passed in departs from the rules. The body follows the canonical text
        // directly, and a missing body signs as an empty one.
        QByteArray message = controlPlaneCanonicalText(request.method, path, fixedNow.toSecsSinceEpoch(), nonce);
        message += request.body.value_or(QByteArray());
        // The first set of signing headers must go before the new set is added, or the request
        // would carry both.
        request.headers.removeIf([](const auto &header) { return header.first.startsWith("Talvo-"); });
        request.headers.append({"Talvo-Key", crypto::encodeBase64Url(key.publicKey)});
        request.headers.append({"Talvo-Timestamp", QByteArray::number(fixedNow.toSecsSinceEpoch())});
        request.headers.append({"Talvo-Nonce", nonce});
        request.headers.append({"Talvo-Signature", crypto::encodeBase64Url(key.sign(message))});
    };
    const QByteArray nonce = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // The changed body still parses to the same object that registration is given. The signature
    // covers bytes and not meaning, so different spacing alone must be refused.
    const std::vector<Case> cases{
        {"body changed after signing",
         [](RunnerRequest &request, const InstallationSigner &) { request.body = R"({"name": "Desk"})"; }},
        {"base path left out",
         [&](RunnerRequest &request, const InstallationSigner &key) {
             // The request goes to /cp/v1/installations, but this signature covers the path
             // without /cp.
             resign(request, key, u"/v1/installations"_s, nonce);
         }},
        {"query signed",
         [&](RunnerRequest &request, const InstallationSigner &key) {
             resign(request, key, request.url.path() + u"?a=1"_s, nonce);
         }},
        {"lower-case nonce",
         [&](RunnerRequest &request, const InstallationSigner &key) {
             resign(request, key, request.url.path(), nonce.toLower());
         }},
        {"DER signature",
         [](RunnerRequest &request, const InstallationSigner &) {
             // Rewraps the two numbers of the raw signature as DER and encodes that, so the
             // signature still fits the message and only its format is refused.
             for (auto &[name, value] : request.headers) {
                 if (name == "Talvo-Signature")
                     value = crypto::encodeBase64Url(
                         *crypto::ecdsaRawToDer(*crypto::decodeBase64Url(QByteArrayView(value))));
             }
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeControlPlane fake("/cp");
        fake.on("POST", "v1/installations", {201, installationJson});
        ControlPlane plane = planeAt(fake.base());
        const InstallationSigner key = freshKey();
        // The plane signs before it calls its transport, so a change made here comes after
        // signing. The result then goes out through the ordinary HTTP transport.
        plane.transport = [spoil = testCase.spoil, key](RunnerRequest request) {
            spoil(request, key);
            return ControlPlane::httpTransport()(std::move(request));
        };
        try {
            awaitTask(plane.registration(QJsonObject{{u"name"_s, u"Desk"_s}}, key));
            ADD_FAILURE() << "accepted";
        } catch (const ControlPlaneFailure &failure) {
            EXPECT_EQ(failure.status(), 401);
        }
        // A single rejection also means the client did not try again after the 401.
        EXPECT_EQ(fake.rejections().size(), 1);
    }
}

TEST(ControlPlaneSigning, ASignerFailureSendsNothing)
{
    FakeControlPlane fake;
    fake.on("GET", "v1/installations/self", {200, installationJson});
    InstallationSigner key = freshKey();
    // Signing comes before sending, so the error must reach the caller and the fake must see no
    // request.
    key.sign = [](QByteArrayView) -> QByteArray { throw Error(u"The key refused."_s); };
    EXPECT_THROW(awaitTask(planeAt(fake.base()).installation(key)), Error);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST(ControlPlaneClient, ARedirectIsNeverFollowed)
{
    FakeControlPlane elsewhere;
    // This target would give a proper answer, so a client that followed the redirect would return
    // normally and reach the added failure.
    elsewhere.on("GET", "v1/installations/self", {200, installationJson});
    FakeControlPlane fake;
    const QByteArray location = elsewhere.base().toEncoded() + "/v1/installations/self";
    fake.on("GET", "v1/installations/self", SphereAnswer{307, {}, {{"Location", location}}});

    try {
        awaitTask(planeAt(fake.base()).installation(freshKey()));
        ADD_FAILURE() << "followed";
    } catch (const ControlPlaneFailure &failure) {
        // The 307 reply has an empty body, so the sentence is made from the status.
        EXPECT_EQ(failure, ControlPlaneFailure(u"The control plane answered 307."_s, 307));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(ControlPlaneClient, ProvidersAreUnsignedAndNameTheirStartPath)
{
    FakeControlPlane fake;
    // Signing::none makes the fake take this route without signing headers.
    fake.on("GET", "v1/auth", {200, R"({"providers":["google","apple"],"workspaces":[]})"},
            FakeControlPlane::Signing::none);
    fake.on("POST", "v1/auth/apple/start", {200, R"({"url":"https://id.example/start","state":"s1"})"});
    const ControlPlane plane = planeAt(fake.base());

    EXPECT_EQ(awaitTask(plane.signInOptions()), (ControlPlane::SignInOptions{{u"google"_s, u"apple"_s}, {}}));
    EXPECT_EQ(awaitTask(plane.startSignIn(ControlPlane::Provider::apple, freshKey())),
              (ControlPlane::SignIn{QUrl(u"https://id.example/start"_s), u"s1"_s}));
    EXPECT_TRUE(fake.requests().at(0).header("Talvo-Signature").isEmpty());
}

// The answer check, against a transport that answers as told.
TEST(ControlPlaneClient, AnswersAndFailures)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        std::optional<ControlPlaneFailure> failure; // none: the installation decodes
    };
    const QByteArray withNulls = R"({"installation":{"id":"i1","account":null,"name":"Desk","platform":"macos",)"
                                 R"("createdAt":"2026-01-02T03:04:05.123456Z","lastSeenAt":null,"endpoint":null}})";
    // 05:04:05 at +02:00 is 03:04:05 UTC, the same second as in the other bodies, so one expected
    // value serves the cases that decode.
    const QByteArray offsetDates =
        R"({"installation":{"id":"i1","account":{"provider":"google"},"name":"Desk","platform":"macos",)"
        R"("createdAt":"2026-01-02T05:04:05+02:00","lastSeenAt":"2026-01-02T03:04:05.5-01:30",)"
        R"("endpoint":{"hostname":"a.example","tunnelId":"t","createdAt":"2026-01-02T03:04:05Z"}}})";
    const ControlPlaneFailure unreadable(u"The control plane\u2019s answer couldn\u2019t be read."_s, 0);
    // A failing status uses the error sentence in the body when there is one, and otherwise a
    // sentence naming the number. Status 0 means no answer came, but a 200 that cannot be decoded
    // also fails with status 0, so only the sentence tells the two apart. The numeric date is the
    // right instant, yet a number is refused where text is expected.
    const std::vector<Case> cases{
        {"404 with error", 404, R"({"error":"No such installation."})",
         ControlPlaneFailure(u"No such installation."_s, 404)},
        {"503 empty", 503, "", ControlPlaneFailure(u"The control plane answered 503."_s, 503)},
        {"503 not JSON", 503, "<html>", ControlPlaneFailure(u"The control plane answered 503."_s, 503)},
        {"status 0", 0, "{}", ControlPlaneFailure(u"The control plane didn\u2019t answer."_s, 0)},
        {"410 said", 410, R"({"error":"Gone."})", ControlPlaneFailure(u"Gone."_s, 410)},
        {"optionals absent", 200, installationJson, std::nullopt},
        {"optionals null, fractional date", 200, withNulls, std::nullopt},
        {"offset dates", 200, offsetDates, std::nullopt},
        {"numeric date", 200, R"({"installation":{"id":"i1","name":"Desk","platform":"macos","createdAt":1767323045}})",
         unreadable},
        {"required key missing", 200,
         R"({"installation":{"id":"i1","platform":"macos","createdAt":"2026-01-02T03:04:05Z"}})", unreadable},
        {"not JSON", 200, "ok", unreadable},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ControlPlane plane = planeAt(QUrl(u"https://control.test"_s));
        // The coroutine reads testCase through the closure, so the closure must live until the
        // coroutine finishes; awaitTask returns before plane goes out of scope.
        plane.transport = [testCase](RunnerRequest) -> QCoro::Task<ControlPlaneReply> {
            co_return ControlPlaneReply{testCase.body, testCase.status};
        };
        try {
            const ControlPlane::Installation installation = awaitTask(plane.installation(freshKey()));
            EXPECT_FALSE(testCase.failure) << "decoded";
            EXPECT_EQ(installation.createdAt.toSecsSinceEpoch(), 1767323045);
        } catch (const ControlPlaneFailure &failure) {
            ASSERT_TRUE(testCase.failure) << failure.message().toStdString();
            EXPECT_EQ(failure, *testCase.failure);
        }
    }
}

TEST(ControlPlaneClient, DatesKeepTheirFractionAndOffset)
{
    ControlPlane::Installation installation;
    decodeJson(parseJson(R"({"id":"i","name":"n","platform":"macos","createdAt":"2026-01-02T03:04:05.25+01:00",)"
                         R"("lastSeenAt":"2026-01-02T03:04:05.999999Z"})"),
               installation);
    // 03:04:05.25 at +01:00 is 02:04:05.25 UTC, so 3600 seconds come off 1767323045 and 250
    // milliseconds are added.
    EXPECT_EQ(installation.createdAt, QDateTime::fromMSecsSinceEpoch(1767319445250, Qt::UTC));
    // Digits past the milliseconds are cut, not rounded: .999999 gives 999, where rounding would
    // carry into the next second.
    EXPECT_EQ(installation.lastSeenAt, QDateTime::fromMSecsSinceEpoch(1767323045999, Qt::UTC));
    // In turn: a point with no digits after it, no time zone, and a space in place of the T. The
    // call allows fractions, so a fraction as such is not what fails.
    for (const char *bad : {"2026-01-02T03:04:05.Z", "2026-01-02T03:04:05.1", "2026-01-02 03:04:05Z"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeJson(QJsonValue(QString::fromLatin1(bad)), installation.createdAt, DateFraction::allowed),
                     DecodeError);
    }
}

TEST(ControlPlaneClient, DeleteAndRegistrationAnswers)
{
    FakeControlPlane fake;
    // A 204 has no body, so the delete must succeed without decoding one.
    fake.on("DELETE", "v1/installations/self", {204, {}});
    int registrations = 0;
    // A signIn of taken gives 409 whatever the count. Otherwise call 1 gives 201 with an evicted
    // computer, and later calls give 200 without one.
    fake.on("POST", "v1/installations", [&](const SphereRequest &request) {
        const QJsonObject body = parseJson(request.body).toObject();
        ++registrations;
        if (body.value(u"signIn"_s) == u"taken"_s)
            return SphereAnswer{409, R"({"error":"This computer is already registered."})"};
        if (registrations == 1)
            return SphereAnswer{201,
                                R"({"installation":{"id":"i1","name":"Desk","platform":"macos",)"
                                R"("createdAt":"2026-01-02T03:04:05Z"},"evicted":{"name":"Old desk"}})"};
        return SphereAnswer{200, installationJson};
    });
    const ControlPlane plane = planeAt(fake.base());
    const InstallationSigner key = freshKey();

    awaitTask(plane.deleteInstallation(key));
    const auto first = awaitTask(plane.registration(QJsonObject{{u"signIn"_s, u"s"_s}}, key));
    ASSERT_TRUE(first.evicted);
    EXPECT_EQ(first.evicted->name, u"Old desk"_s);
    EXPECT_FALSE(awaitTask(plane.registration(QJsonObject{{u"signIn"_s, u"s"_s}}, key)).evicted);
    try {
        awaitTask(plane.registration(QJsonObject{{u"signIn"_s, u"taken"_s}}, key));
        ADD_FAILURE() << "registered";
    } catch (const ControlPlaneFailure &failure) {
        EXPECT_EQ(failure, ControlPlaneFailure(u"This computer is already registered."_s, 409));
    }
}

TEST(ControlPlaneClient, OnlyHttpsOrLoopbackBases)
{
    // Plain http passes only for the loopback forms. A path may be part of the base, but a query
    // may not.
    const std::vector<std::pair<const char *, bool>> cases{
        {"https://control.example", true},
        {"https://control.example/mounted", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://control.example", false},
        {"ftp://control.example", false},
        {"https://control.example?x=1", false},
        {"not a url", false},
    };
    // StrictMode keeps QUrl from mending malformed text before the check sees it.
    for (const auto &[text, usable] : cases)
        EXPECT_EQ(ControlPlane::isUsableBase(QUrl(QString::fromLatin1(text), QUrl::StrictMode)), usable) << text;
}

} // namespace
} // namespace talvo::test
