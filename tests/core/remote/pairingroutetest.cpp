/*
 * Checks how a pairing route is found: which port the gateway listens on, whether a proxy address
 * points at that port here, what verdict a serve status in JSON gives, and whether a runner
 * reports a joined membership. The plain functions are checked against tables of rows. The tool
 * checks write shell scripts into a temporary folder and let tailscaleState run them. webServe
 * builds the JSON for both, so a script that prints it must lead to the verdict its bytes give
 * directly.
 */
#include "core/remote/pairing/pairingroute.h"
#include "core/runner/runner.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {

// GoogleTest finds this through the namespace of the argument's type, so it must stay in talvo and
// outside the unnamed namespace below. A failed comparison then prints the kind's number and the
// host instead of raw bytes.
void PrintTo(const PairingRoute::Tailnet &tailnet, std::ostream *out)
{
    *out << int(tailnet.kind) << " " << tailnet.host.toStdString();
}

namespace {

using namespace Qt::StringLiterals;
using Tailnet = PairingRoute::Tailnet;
using test::awaitTask;

TEST(PairingRoute, GatewayPortFromTalvidsConfiguration)
{
    const struct
    {
        // No content at all yields the default 8810, while content that is present but can't be
        // used yields no port. The two cases must stay apart.
        std::optional<QByteArray> content;
        // The text after the colon has to be plain digits in port range: 99999 is above 65535, 0
        // is refused, and so is the sign in +80. A bare "8810" needs no host, but the JSON number
        // 9000 is refused because the value must be a string.
        std::optional<int> port;
    } cases[] = {
        {std::nullopt, 8810},
        {R"({"gateway": "0.0.0.0:9000"})", 9000},
        {R"({"gateway": "8810"})", 8810},
        {R"({"gateway": "127.0.0.1:"})", std::nullopt},
        {R"({"gateway": "127.0.0.1:99999"})", std::nullopt},
        {R"({"gateway": "127.0.0.1:0"})", std::nullopt},
        {R"({"gateway": "127.0.0.1:+80"})", std::nullopt},
        {R"({"gateway": 9000})", std::nullopt},
        {R"({"other": "1"})", std::nullopt},
        {"not json", std::nullopt},
        {"[\"127.0.0.1:8810\"]", std::nullopt},
    };
    for (const auto &row : cases)
        EXPECT_EQ(PairingRoute::gatewayPort(row.content), row.port) << row.content.value_or("(none)").constData();
}

// The address is matched strictly: https or a trailing slash makes it foreign even when host and
// port are right.
TEST(PairingRoute, LocalTargetsAreTheGatewayPortOnThisComputerOnly)
{
    const struct
    {
        std::optional<QString> address;
        bool local;
    } cases[] = {
        {u"http://127.0.0.1:8810"_s, true},   {u"tcp://localhost:8810"_s, true},
        {u"127.0.0.1:8810"_s, true},          {u"https://127.0.0.1:8810"_s, false},
        {u"http://127.0.0.1:8810/"_s, false}, {u"http://127.0.0.1:8811"_s, false},
        {u"http://10.0.0.2:8810"_s, false},   {std::nullopt, false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(PairingRoute::isLocalTarget(row.address, 8810), row.local)
            << row.address.value_or(u"-"_s).toStdString();
}

const QString host = u"desk.tail-net.ts.net"_s;

// The key is host and port together, and it comes back unchanged as the host of the route verdict.
QByteArray webServe(const QString &key, const QString &proxy, bool funnel = false)
{
    QByteArray json =
        QStringLiteral(R"({"Web": {"%1": {"Handlers": {"/": {"Proxy": "%2"}}}}})").arg(key, proxy).toUtf8();
    // chop(1) takes off the object's closing brace so that AllowFunnel becomes a second top-level
    // member; the last brace of the appended text closes the object again.
    if (funnel)
        json.chop(1), json += QStringLiteral(R"(, "AllowFunnel": {"%1": true}})").arg(key).toUtf8();
    return json;
}

TEST(PairingRoute, TailnetVerdicts)
{
    const QString key = host + u":8443"_s;
    const QString tooLong = QString(240, u'a') + u".tail-net.ts.net"_s; // 256 characters
    // A funnel outranks a route, even when only a foreground session has it. A TCP entry is keyed
    // by its port alone, so the name comes from TerminateTLS: "443" with that host gives host:443,
    // and without TerminateTLS there is no route. Of two fitting hosts, abe wins although zed is
    // written first.
    const struct
    {
        const char *name;
        QByteArray status;
        Tailnet verdict;
    } cases[] = {
        {"served", webServe(key, u"http://127.0.0.1:8810"_s), Tailnet::route(key)},
        {"funnel", webServe(key, u"http://127.0.0.1:8810"_s, true), Tailnet::funnel()},
        {"https proxy", webServe(key, u"https://127.0.0.1:8810"_s), Tailnet::nothing()},
        {"trailing slash", webServe(key, u"http://127.0.0.1:8810/"_s), Tailnet::nothing()},
        {"other port", webServe(key, u"http://127.0.0.1:9999"_s), Tailnet::nothing()},
        {"not a gateway host", webServe(u"example.com:443"_s, u"http://127.0.0.1:8810"_s), Tailnet::nothing()},
        {"too long", webServe(tooLong, u"http://127.0.0.1:8810"_s), Tailnet::nothing()},
        {"tcp with TLS",
         QStringLiteral(R"({"TCP": {"443": {"TCPForward": "127.0.0.1:8810", "TerminateTLS": "%1"}}})")
             .arg(host)
             .toUtf8(),
         Tailnet::route(host + u":443"_s)},
        {"tcp without TLS", R"({"TCP": {"443": {"TCPForward": "127.0.0.1:8810"}}})", Tailnet::nothing()},
        {"tcp funnel",
         QStringLiteral(R"({"TCP": {"443": {"TCPForward": "127.0.0.1:8810", "TerminateTLS": "%1"}},
                            "AllowFunnel": {"%1:443": true}})")
             .arg(host)
             .toUtf8(),
         Tailnet::funnel()},
        {"foreground funnel wins over background route",
         QStringLiteral(R"({"Web": {"%1": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:8810"}}}},
                            "Foreground": {"s1": {"Web": {"%1": {"Handlers": {"/": {"Proxy": "http://localhost:8810"}}}},
                                                  "AllowFunnel": {"%1": true}}}})")
             .arg(key)
             .toUtf8(),
         Tailnet::funnel()},
        {"sorted candidates",
         QStringLiteral(R"({"Web": {"zed.tail-net.ts.net:443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:8810"}}},
                                    "abe.tail-net.ts.net:443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:8810"}}}}})")
             .toUtf8(),
         Tailnet::route(u"abe.tail-net.ts.net:443"_s)},
        {"empty", "{}", Tailnet::nothing()},
        {"not json", "tailscale is stopped", Tailnet::nothing()},
        {"wrong type", R"({"TCP": []})", Tailnet::nothing()},
    };
    for (const auto &row : cases)
        EXPECT_EQ(PairingRoute::tailnet(row.status, 8810), row.verdict) << row.name;
}

class TailscaleStateTest : public testing::Test
{
protected:
    // Writes an executable shell script and returns its path. Opening with WriteOnly empties an
    // existing file, so a second call with the same name replaces the script.
    QString tool(const QString &name, const QString &body)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body.toUtf8() + '\n');
        // Closing writes out what QFile still buffers, so the script is complete before anything
        // runs it.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // GoogleTest builds a new fixture for each test, so each starts with an empty folder, which is
    // deleted along with its scripts afterwards.
    QTemporaryDir folder;
};

TEST_F(TailscaleStateTest, ReadsTheFirstExecutableToolsAnswer)
{
    const QString status = QString::fromUtf8(webServe(host + u":8443"_s, u"http://127.0.0.1:8810"_s));
    const QString notExecutable = folder.filePath(u"plain"_s);
    // Leaves an empty file without execute permission; the temporary QFile closes it at the end of
    // the statement.
    QFile(notExecutable).open(QIODevice::WriteOnly);
    // The tool sees only the environment it is given, and the arguments it is asked.
    const QString served = tool(u"tailscale"_s,
                                u"[ \"$*\" = 'serve status --json' ] && [ \"$TAILSCALE_BE_CLI\" = 1 ] "
                                u"&& [ -z \"$HOME\" ] && printf '%s' '"_s
                                    + status + u"'"_s);
    EXPECT_EQ(awaitTask(PairingRoute::tailscaleState(8810, {folder.filePath(u"missing"_s), notExecutable, served})),
              Tailnet::route(host + u":8443"_s));
    // With no candidate left to run, the answer is an ordinary "nothing", not an error.
    EXPECT_EQ(awaitTask(PairingRoute::tailscaleState(8810, {folder.filePath(u"missing"_s)})), Tailnet::nothing());
}

// The first and third scripts print a status that would give a route. It must not count when the
// tool exits with 1 or has to be stopped, so output alone is not enough.
TEST_F(TailscaleStateTest, AFailingToolGivesNothing)
{
    const QString status = QString::fromUtf8(webServe(host + u":8443"_s, u"http://127.0.0.1:8810"_s));
    // The last sleeps past the wait for the answer: only the tool's timeout ends it before that.
    for (const QString &body : {u"printf '%s' '"_s + status + u"'; exit 1"_s, u"echo not json"_s,
                                u"printf '%s' '"_s + status + u"'; sleep 300"_s}) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(awaitTask(PairingRoute::tailscaleState(8810, {tool(u"tailscale"_s, body)})), Tailnet::nothing());
    }
}

TEST(PairingRoute, MembershipIsJoinedOnlyWhenTheRunnerSaysSo)
{
    test::FakeRunner fake;
    const struct
    {
        int status;
        QByteArray body;
        bool joined;
    } cases[] = {
        {200, R"({"state": "joined", "owner": "o1"})", true},
        {200, R"({"state": "invited", "owner": "o1"})", false},
        {200, R"({"state": "joined"})", false}, // no owner: unreadable
        {500, R"({"error": "Broken."})", false},
    };
    for (const auto &row : cases) {
        fake.on("GET", "/v1/talvid/sphere", test::FakeAnswer::json(row.status, row.body));
        EXPECT_EQ(awaitTask(PairingRoute::membershipJoined(fake.runner())), row.joined) << row.body.constData();
    }
    // Without a runner there is nobody to ask, which counts as not joined.
    EXPECT_FALSE(awaitTask(PairingRoute::membershipJoined(std::nullopt)));
}

} // namespace
} // namespace talvo
