/*
 * Tests the page that invites another device to this computer: the routes it offers, the
 * invitations it asks the runner for, the list of paired devices and the QR code. The fixture
 * feeds PairingPage a fake runner, a switchable remote access state and a folder with a config
 * file and a shell script in place of the tailscale tool. A test writes those inputs, calls the
 * page and reads the outcome from its getters and from the requests the fake recorded.
 * createInvitation() and revoke() report failures through problem() rather than by throwing. The
 * last two tests check the QR payload and its picture without building a page.
 */
#include "core/remote/pairing/pairingpage.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/remote/macdevice.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/signaturecheck.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qrencode.h>

namespace talvo {

// GoogleTest finds this by argument-dependent lookup, so it must stand in talvo, beside the type,
// and not in the unnamed namespace below. It makes a failed comparison of routes readable.
void PrintTo(const PairingRoute &route, std::ostream *out)
{
    *out << int(route.kind) << " " << route.host.toStdString();
}

namespace {

using namespace Qt::StringLiterals;
using test::awaitTask;
using test::FakeAnswer;

const QString remoteName = u"talvo-0123456789abcdef.relay.example"_s;
// The port is included because it is part of the key under "Web" in served().
const QString tailHost = u"desk.tail-net.ts.net:8443"_s;

// `on` and `host` are set apart from each other: tests leave a host name in place while remote
// access is off, and the page must then offer no remote route.
class FakeRemote : public RemoteAccessState
{
public:
    bool isOn() const override { return on; }
    std::optional<QString> hostname() const override { return host; }
    bool on = false;
    std::optional<QString> host;
};

// `link` is a JSON string whose content is JSON again; decoded, it reads {"relay": "r1"}.
// InvitationFailuresKeepTheShownOne alters pieces of this text by exact match, so a change in
// spacing here could leave its cases unaltered.
const QByteArray invitationJson = R"({"url": "https://sphere.example/pair", "name": "n", "hostname": "h",
    "link": "{\"relay\": \"r1\"}", "secret": "s3", "code": "123-456", "expiresAt": "2026-01-31T09:30:00Z"})";

class PairingPageTest : public testing::Test
{
protected:
    // The feed's lambdas read the fixture's flags at each call, so a test can change `local` or
    // `hasRunner` after the page is built.
    PairingPageTest()
        : settings(folder.filePath(u"settings.conf"_s))
        , device(settings, systemSecretStore(), u"Studio"_s)
        , page(PairingFeed{[this] { return std::optional<Runner>(fake.runner()); }, [this] { return local; },
                           [this](QString sentence) {
                               // The page supplies the sentence for a missing runner, so
                               // InvitationRefusals can compare it word for word.
                               if (!hasRunner)
                                   throw RunnerError(sentence);
                               return fake.runner();
                           },
                           &device},
               &remote, settings, places())
    {
        // These answers are enough for a whole invitation: the device registers, the sphere is
        // invited but not joined, and the invitation is granted.
        fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-1"})"));
        fake.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, R"({"state": "invited", "owner": "o"})"));
        fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(200, invitationJson));
    }

    // Both paths lie in the temporary folder, so the results don't depend on the machine's own
    // config file or tailscale.
    PairingPage::Places places() { return {folder.filePath(u"config.json"_s), {folder.filePath(u"tailscale"_s)}}; }

    void writeConfig(const QByteArray &content)
    {
        QFile file(folder.filePath(u"config.json"_s));
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // expectations still run.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A tailscale that prints `status`, after `seconds` when given.
    void writeTailscale(const QByteArray &script)
    {
        // The argument is the body of a shell script, so a case can print a status, fail with
        // "exit 1" or wait. Each call replaces the script before it.
        QFile file(folder.filePath(u"tailscale"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + '\n');
        // Closing flushes the content before the script can be run, and Linux refuses to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Builds the status of a gateway published on the tailnet and proxied to port 8810, the port
    // that applies when there is no config file. With `funnel` the same host is also marked as
    // public.
    static QByteArray served(bool funnel = false)
    {
        // The outer brace stays open here, so the funnel part can be added before the last line
        // closes it.
        QByteArray json =
            R"({"Web": {")" + tailHost.toUtf8() + R"(": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:8810"}}}})";
        if (funnel)
            json += R"(, "AllowFunnel": {")" + tailHost.toUtf8() + R"(": true})";
        return json + '}';
    }

    // Searches from the newest request back; the target must match as the fake recorded it. A
    // target that was not asked for gives an empty object.
    QJsonObject lastBody(const QByteArray &target) const
    {
        for (auto request = fake.requests().crbegin(); request != fake.requests().crend(); ++request)
            if (request->target == target)
                return QJsonDocument::fromJson(request->body).object();
        return {};
    }

    // `page` comes last because its feed and constructor arguments use the members above it; it is
    // then also the first to be destroyed.
    QTemporaryDir folder;
    Settings settings;
    test::FakeRunner fake;
    MacDevice device;
    FakeRemote remote;
    bool local = true;
    bool hasRunner = true;
    PairingPage page;
};

TEST_F(PairingPageTest, TheStateTable)
{
    using Kind = PairingRoute::Kind;
    const QString noWay = u"No way to reach this computer yet"_s;
    // A config file that exists but says nothing of a gateway means off, and then even remote
    // access is no route; a missing file doesn't mean off. Funnel takes away the Tailscale route
    // and raises a notice, but leaves remote access usable.
    const struct
    {
        const char *name;
        bool remoteOn;
        std::optional<QByteArray> config; // none: no file, port 8810
        QByteArray tailscale;
        QList<PairingRoute> routes;
        std::optional<QString> notice;
        // Empty without a route and also with two, where one text couldn't name the way.
        QString routeText;
    } cases[] = {
        {"gateway off", true, R"({"other": 1})", "exit 1", {}, u"The gateway is off"_s, QString()},
        {"funnel without remote access",
         false,
         std::nullopt,
         "printf '%s' '" + served(true) + "'",
         {},
         u"The gateway is public through Tailscale Funnel"_s,
         QString()},
        {"funnel with remote access",
         true,
         std::nullopt,
         "printf '%s' '" + served(true) + "'",
         {PairingRoute::remote(remoteName)},
         u"The gateway is public through Tailscale Funnel"_s,
         u"Through Remote access: "_s + remoteName},
        {"no route", false, std::nullopt, "echo '{}'", {}, noWay, QString()},
        {"remote access only",
         true,
         std::nullopt,
         "exit 1",
         {PairingRoute::remote(remoteName)},
         std::nullopt,
         u"Through Remote access: "_s + remoteName},
        {"tailscale only",
         false,
         std::nullopt,
         "printf '%s' '" + served() + "'",
         {PairingRoute::tailscale(tailHost)},
         std::nullopt,
         u"Over Tailscale: "_s + tailHost},
        {"both",
         true,
         std::nullopt,
         "printf '%s' '" + served() + "'",
         {PairingRoute::remote(remoteName), PairingRoute::tailscale(tailHost)},
         std::nullopt,
         QString()},
    };
    // The rows share one page, so each refresh also has to clear what the row before left behind.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Rows without a config need the file gone, not empty.
        QFile::remove(folder.filePath(u"config.json"_s));
        if (row.config)
            writeConfig(*row.config);
        writeTailscale(row.tailscale);
        remote.on = row.remoteOn;
        // Set even in rows where remote access is off, to show that the host alone makes no route.
        remote.host = remoteName;
        awaitTask(page.refreshRoute());
        EXPECT_EQ(page.routes(), row.routes);
        EXPECT_EQ(page.notice() ? std::optional(page.notice()->title) : std::nullopt, row.notice);
        EXPECT_EQ(page.routeText(), row.routeText);
        EXPECT_EQ(page.route().has_value(), !row.routes.isEmpty());
        if (!row.routes.isEmpty()) {
            // With nothing chosen the first route offered is used: in the row "both" that is
            // remote access, ahead of Tailscale.
            EXPECT_EQ(page.route()->kind, row.routes.first().kind == Kind::remote ? Kind::remote : Kind::tailscale);
        }
    }
}

TEST_F(PairingPageTest, TheChosenRouteHoldsWhileOfferedAndIsKept)
{
    remote.on = true;
    remote.host = remoteName;
    writeTailscale("printf '%s' '" + served() + "'");
    awaitTask(page.refreshRoute());
    page.choose(PairingRoute::tailscale(tailHost));
    EXPECT_EQ(page.route(), PairingRoute::tailscale(tailHost));

    // The tool now fails, so the chosen route is no longer offered. route() falls back to remote
    // access while chosen() still holds the choice.
    writeTailscale("exit 1");
    awaitTask(page.refreshRoute());
    EXPECT_EQ(page.route(), PairingRoute::remote(remoteName));
    EXPECT_EQ(page.chosen(), PairingRoute::tailscale(tailHost));
}

// Route checks overlap (the page appears, the application becomes active, "Check again"):
// a slower, older check must not overwrite what a newer one found.
TEST_F(PairingPageTest, AnOlderRouteCheckNeverOverwritesANewerOne)
{
    // The older check's tool answers only once the newer check has ended.
    const QString count = folder.filePath(u"count"_s);
    const QString go = folder.filePath(u"go"_s);
    // The script counts its runs in a file. The first run reads n = 0, writes 1 and waits for the
    // `go` file before it reports Funnel; a later run reads another n and reports the plain route
    // at once.
    writeTailscale("n=$(cat '" + count.toUtf8() + "' 2>/dev/null || echo 0); echo $((n+1)) > '" + count.toUtf8()
                   + "'; if [ \"$n\" = 0 ]; then while [ ! -e '" + go.toUtf8()
                   + "' ]; do sleep 0.02; done; printf '%s' '" + served(true) + "'; else printf '%s' '" + served()
                   + "'; fi");
    QCoro::Task<> older = page.refreshRoute();
    // Once the count file exists, the older check has taken the first run. Without this wait the
    // newer check might become the first run and hang, as `go` isn't there yet.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(count); }));
    awaitTask(page.refreshRoute());
    // Opening for writing creates the file, which lets the older run finish last with its
    // different answer.
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    awaitTask(std::move(older));
    ASSERT_TRUE(page.tailnet());
    // The plain route and not the Funnel state: the late answer was dropped.
    EXPECT_EQ(page.tailnet()->state, PairingRoute::Tailnet::route(tailHost));
}

TEST_F(PairingPageTest, InvitationBodiesWithAndWithoutARoute)
{
    remote.on = true;
    remote.host = remoteName;
    // Leaves remote access as the sole route, so the invitation must name that host.
    writeTailscale("exit 1");
    awaitTask(page.refreshRoute());
    awaitTask(page.createInvitation());
    ASSERT_EQ(page.problem(), std::nullopt);
    QJsonObject body = lastBody("/v1/pairing/invite");
    EXPECT_EQ(body.value(u"hostname"_s).toString(), remoteName);
    EXPECT_EQ(body.value(u"url"_s).toString(), u"https://"_s + remoteName);
    EXPECT_FALSE(body.value(u"name"_s).toString().isEmpty());
    EXPECT_EQ(page.invited(), u"Through Remote access: "_s + remoteName);
    ASSERT_TRUE(page.invitation());
    EXPECT_EQ(page.invitation()->code, u"123-456"_s);

    // The approval has an empty action and verifies as the runner checks it.
    const QJsonObject approval = body.value(u"approval"_s).toObject();
    // Checked apart from the value, as a missing member would also read as an empty string.
    ASSERT_TRUE(approval.contains(u"action"_s));
    EXPECT_EQ(approval.value(u"action"_s).toString(), QString());
    EXPECT_EQ(approval.value(u"device"_s).toString(), u"dev-1"_s);
    const QString publicKey = lastBody("/v1/devices").value(u"publicKey"_s).toString();
    // What is signed is the tag and the time alone; the empty action adds no field and no line
    // feed.
    const QByteArray text = MacDevice::pairInviteTag() + approval.value(u"signedAt"_s).toString().toUtf8();
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(test::verifiesApproval(publicKey, text, approval.value(u"signature"_s).toString()));

    fake.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, R"({"state": "joined", "owner": "o"})"));
    awaitTask(page.refreshRoute());
    awaitTask(page.createInvitation());
    body = lastBody("/v1/pairing/invite");
    // keys() comes sorted, so the list is alphabetical whatever the order sent. Comparing the
    // whole list also proves that url and hostname are left out once the sphere is joined.
    EXPECT_EQ(body.keys(), (QStringList{u"approval"_s, u"name"_s}));
    EXPECT_EQ(page.invited(), u"Through your Talvosphere: sphere.example"_s);
    EXPECT_EQ(page.routeText(), u"Through your Talvosphere"_s);
    EXPECT_FALSE(page.busy());
}

TEST_F(PairingPageTest, InvitationFailuresKeepTheShownOne)
{
    remote.on = true;
    remote.host = remoteName;
    // Neither refreshRoute() nor a tailscale script comes before this: with remote access on,
    // creating an invitation works without them.
    awaitTask(page.createInvitation());
    ASSERT_TRUE(page.invitation());
    // A copy, so that it can be compared with what the page holds after each failed call.
    const GatewayInvitation shown = *page.invitation();

    // Each answer comes with status 200, so it is the content that must be refused. In the last
    // row the altered link decodes to {}, "secret": "x", which would put a second secret into the
    // QR code's object.
    const struct
    {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"no expiry", R"({"url": "u", "name": "n", "hostname": "h", "link": "{}", "secret": "s", "code": "c"})"},
        {"fractional seconds", QByteArray(invitationJson).replace("09:30:00Z", "09:30:00.5Z")},
        // A link that is no single JSON value would add fields to the QR code's object.
        {"link injects a field",
         QByteArray(invitationJson).replace(R"(\"relay\": \"r1\"})", R"(}, \"secret\": \"x\")")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fake.on("POST", "/v1/pairing/invite", FakeAnswer::json(200, row.answer));
        awaitTask(page.createInvitation());
        EXPECT_TRUE(page.problem()) << row.name;
        EXPECT_EQ(page.invitation(), shown);
        // busy() has to drop on the failing path as well as after a success.
        EXPECT_FALSE(page.busy());
    }
}

TEST_F(PairingPageTest, InvitationRefusals)
{
    const struct
    {
        const char *name;
        // The value of showEverything, which decides whether the advice mentions Remote access
        // when there is no route.
        bool everything;
        bool remoteOn;
        bool local;
        bool hasRunner;
        QString problem;
    } cases[] = {
        {"no route, everything", true, false, true, true,
         u"Turn on Remote access, or publish the gateway on your tailnet before creating a pairing QR code."_s},
        {"no route", false, false, true, true,
         u"Publish the gateway on your tailnet before creating a pairing QR code."_s},
        {"runner elsewhere", false, true, false, true,
         u"Pairing needs the runner on this computer: turn on Settings \u203a Runner \u203a This computer first."_s},
        {"no runner", false, true, true, false, u"Set the runner\u2019s URL in Settings first."_s},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        settings.setValue(u"showEverything"_s, row.everything);
        remote.on = row.remoteOn;
        remote.host = remoteName;
        local = row.local;
        hasRunner = row.hasRunner;
        // The fake is shared by the rows, so the count is compared with the one just before. An
        // unchanged count also means that no device registration was sent.
        const qsizetype before = fake.requests().size();
        awaitTask(page.createInvitation());
        EXPECT_EQ(page.problem(), row.problem);
        EXPECT_EQ(fake.requests().size(), before) << "nothing is sent";
    }
}

TEST_F(PairingPageTest, DevicesAndRevocations)
{
    // The id "a/b" holds a slash: unescaped, it would split into two path segments and name
    // another resource.
    fake.on("GET", "/v1/pairing/devices",
            FakeAnswer::json(200, R"([{"id": "a/b", "name": "Phone", "created": "2026-01-01T00:00:00Z",
                                       "expiresAt": "2026-02-01T00:00:00Z"},
                                      {"id": "p2", "name": "Pad", "created": "2026-01-01T00:00:00Z",
                                       "expiresAt": "2026-02-01T00:00:00Z"}])"));
    awaitTask(page.loadDevices());
    ASSERT_EQ(page.devices().size(), 2);
    // A copy, since the page's list is loaded again and shrinks below.
    const PairedGatewayDevice phone = page.devices().at(0);

    // Failures of the list change nothing and say nothing.
    fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(500, R"({"error": "Broken."})"));
    awaitTask(page.loadDevices());
    fake.on("GET", "/v1/pairing/devices", FakeAnswer::json(200, R"({"not": "a list"})"));
    awaitTask(page.loadDevices());
    EXPECT_EQ(page.devices().size(), 2);
    EXPECT_EQ(page.problem(), std::nullopt);

    // Of these answers just the 204 takes the device off the list; a 200 counts as a refusal. A
    // 401 without a body gets a general sentence, one with an error shows the runner's own. The
    // last row expects no problem, so a success also clears the message before it.
    const struct
    {
        int status;
        QByteArray body;
        std::optional<QString> problem;
        qsizetype left;
    } answers[] = {
        {200, "{}", u"The runner refused to revoke that device."_s, 2},
        {401, "", u"The runner didn't let this device in."_s, 2},
        {401, R"({"error": "Not you."})", u"Not you."_s, 2},
        {204, "", std::nullopt, 1},
    };
    for (const auto &row : answers) {
        // The id travels as one encoded segment.
        fake.on("DELETE", "/v1/pairing/devices/a%2Fb", FakeAnswer::json(row.status, row.body));
        awaitTask(page.revoke(phone));
        EXPECT_EQ(page.problem(), row.problem) << row.status;
        EXPECT_EQ(page.devices().size(), row.left);
    }
    EXPECT_EQ(page.devices().at(0).id, u"p2"_s);

    // Percent-encoding leaves dots alone, and an empty or dot segment changes the path:
    // /v1/pairing/devices/.. resolves to /v1/pairing/. Such ids must be stopped before a request
    // is made.
    for (const QString &id : {QString(), u"."_s, u".."_s}) {
        const qsizetype before = fake.requests().size();
        awaitTask(page.revoke(PairedGatewayDevice{id, u"x"_s, {}, {}}));
        EXPECT_TRUE(page.problem());
        EXPECT_EQ(fake.requests().size(), before) << "refused before sending";
    }

    // With the runner elsewhere the list isn't asked for at all.
    local = false;
    const qsizetype before = fake.requests().size();
    awaitTask(page.loadDevices());
    EXPECT_EQ(fake.requests().size(), before);
}

// The page cancels both loads when it goes away: a late answer writes nothing, the device
// list's request is dropped and a slow tailscale is not waited for.
TEST_F(PairingPageTest, CancelledLoadsWriteNothing)
{
    // An answer that doesn't come keeps the load pending, so it is the cancel that ends it.
    fake.on("GET", "/v1/pairing/devices", FakeAnswer::never());
    CancellationToken devicesCancel;
    QCoro::Task<> devices = page.loadDevices(devicesCancel);
    // The request has to be out first, or the cancel would have no connection to drop.
    ASSERT_TRUE(test::waitUntil([&] { return !fake.requests().isEmpty(); }));
    // The index of the request just sent, for asking the fake about its connection.
    const qsizetype asked = fake.requests().size() - 1;
    devicesCancel.cancel();
    awaitTask(std::move(devices));
    EXPECT_TRUE(page.devices().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return fake.isClientGone(asked); }));

    const QString started = folder.filePath(u"started"_s);
    // It would answer long after the wait for the route gives up: only the cancel ends that.
    writeTailscale("touch '" + started.toUtf8() + "'; sleep 300; printf '%s' '" + served() + "'");
    CancellationToken routeCancel;
    QCoro::Task<> route = page.refreshRoute(routeCancel);
    // The script touches this file before it sleeps, so the tool is known to be running when the
    // cancel comes.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(started); }));
    routeCancel.cancel();
    awaitTask(std::move(route));
    EXPECT_EQ(page.tailnet(), std::nullopt);
    // Lets events already queued run, so a late result would show in the second check.
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_EQ(page.tailnet(), std::nullopt);
}

TEST(PairingQr, PayloadWritesTextsAsJsonAndTheLinkAsTheRunnerWroteIt)
{
    // url and secret hold quotes and a backslash, so the payload has to escape them: s"e\c becomes
    // s\"e\\c. The link is inserted as it stands.
    GatewayInvitation invitation;
    invitation.url = uR"(https://x.example/"a")"_s;
    invitation.secret = uR"(s"e\c)"_s;
    // `written` is the link's text in UTF-8, unchanged. In the last row U+FEFF inside strings must
    // survive as EF BB BF; the literal is cut after \xBF because a hex escape takes in the hex
    // digits that follow, and the next letter is an a.
    const struct
    {
        QString link;
        QByteArray written;
    } cases[] = {
        // Its members in the runner's order, its spaces and escapes as they were.
        {uR"({"v":1,"runner":"studio","pin":"p1"})"_s, R"({"v":1,"runner":"studio","pin":"p1"})"},
        {uR"({"relay": "r1", "n": [1, 2], "e": "\u00e9\/"})"_s, R"({"relay": "r1", "n": [1, 2], "e": "\u00e9\/"})"},
        {u"\"text\""_s, "\"text\""},
        {u"[\"\uFEFFa\",{\"\uFEFF\":{\"\uFEFFurl\":\"\uFEFFz\"},\"url\":1}]"_s,
         "[\"\xEF\xBB\xBF"
         "a\",{\"\xEF\xBB\xBF\":{\"\xEF\xBB\xBF"
         "url\":\"\xEF\xBB\xBF"
         "z\"},\"url\":1}]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        invitation.link = c.link;
        const std::optional<QByteArray> payload = invitation.qrPayload();
        ASSERT_TRUE(payload);
        EXPECT_EQ(*payload, R"({"url":"https://x.example/\"a\"","link":)" + c.written + R"(,"secret":"s\"e\\c"})");
        // Read back, the payload has exactly three members with the values put in, so the inserted
        // link added nothing to the outer object.
        const QJsonObject read = parseJson(*payload).toObject();
        EXPECT_EQ(read.size(), 3);
        EXPECT_EQ(read.value(u"url"_s), QJsonValue(invitation.url));
        EXPECT_EQ(read.value(u"secret"_s), QJsonValue(invitation.secret));
        EXPECT_EQ(read.value(u"link"_s), parseJson(c.written));
    }

    // A text that is not exactly one JSON value could add members or break the object.
    for (const QString &link :
         {uR"("a","secret":"evil")"_s, u"1, 2"_s, u""_s, u"{"_s, u"{} {}"_s, u"\uFEFF{}"_s, u"{\"a\":1}//"_s})
        EXPECT_EQ((GatewayInvitation{u"u"_s, {}, {}, link, u"s"_s, {}, {}}.qrPayload()), std::nullopt)
            << link.toStdString();
}

TEST(PairingQr, ModulesAreLibqrencodesMatrixWithAQuietZone)
{
    const QByteArray payload = R"({"url":"https://sphere.example/pair","link":{"relay":"r1"},"secret":"s3"})";
    const QImage image = PairingPage::qrImage(payload);
    // Version 0 lets libqrencode choose the smallest symbol that fits. The page's image can match
    // only if it is encoded to the same matrix, error correction level M included.
    QRcode *code = QRcode_encodeData(int(payload.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                                     0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    const int scale = PairingPage::qrPixelsPerModule;
    const int quiet = PairingPage::qrQuietModules;
    ASSERT_EQ(image.width(), (code->width + 2 * quiet) * scale);
    ASSERT_EQ(image.height(), image.width());
    const int modules = code->width + 2 * quiet;
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            const bool inside = x >= quiet && y >= quiet && x < quiet + code->width && y < quiet + code->width;
            // The lowest bit of each byte in libqrencode's data is the colour, 1 for dark, so the
            // other bits are masked off. Rows follow each other without gaps: the module at
            // (quiet, quiet) is data[0]. Modules in the margin must be light.
            const bool dark = inside && (code->data[(y - quiet) * code->width + (x - quiet)] & 1);
            // Every pixel of the module, corners included, has the module's colour.
            for (const auto &[dx, dy] : {std::pair{0, 0}, {scale - 1, 0}, {0, scale - 1}, {scale - 1, scale - 1}})
                ASSERT_EQ(qGray(image.pixel(x * scale + dx, y * scale + dy)) < 128, dark) << x << "," << y;
        }
    }
    // The matrix was allocated by libqrencode and is given back through its own function.
    QRcode_free(code);
    // 4000 bytes are too many, as the largest QR symbol holds 2331 bytes at level M. The result is
    // a null image and not a shortened code.
    EXPECT_TRUE(PairingPage::qrImage(QByteArray(4000, 'x')).isNull());
}

} // namespace
} // namespace talvo
