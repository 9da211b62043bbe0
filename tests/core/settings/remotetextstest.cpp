/*
 * Runs two tables of cases through the static RemoteTexts functions that put the tunnel's state
 * and the sign-in sheet into words. In the first, facts() builds the input and each row gives the
 * expected isSetUp() and status(), which fixes how busy, the switch and the connection rank
 * against each other. The second compares the sign-in footer for lists of none, one and two
 * workspaces. The tests share no state.
 */
#include "core/settings/remotetexts.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// The defaults describe a tunnel that is off and not connected, so a row spells out the last two
// arguments just where they matter.
RemoteTexts::Facts facts(bool on, std::optional<QString> hostname, bool busy, QString statusText = u"Off"_s,
                         bool connected = false)
{
    return RemoteTexts::Facts{on, std::move(hostname), busy, std::move(statusText), connected};
}

TEST(RemoteTexts, StatusWordFollowsTheFourStates)
{
    const struct
    {
        const char *name;
        RemoteTexts::Facts facts;
        bool setUp;
        RemoteTexts::Status status;
    } cases[] = {
        {"never set up", facts(false, std::nullopt, false), false, {u"Not set up"_s, false}},
        {"busy before set-up", facts(false, std::nullopt, true), false, {u"Setting up\u2026"_s, false}},
        {"busy wins over a connected tunnel",
         facts(true, u"desk.example"_s, true, u"Connected"_s, true),
         true,
         {u"Setting up\u2026"_s, false}},
        {"set up and off", facts(false, u"desk.example"_s, false), true, {u"Off"_s, false}},
        {"on, still connecting",
         facts(true, u"desk.example"_s, false, u"Connecting\u2026"_s),
         true,
         {u"Connecting\u2026"_s, false}},
        {"on and connected", facts(true, u"desk.example"_s, false, u"Connected"_s, true), true, {u"Connected"_s, true}},
        {"on without a hostname yet counts as set up",
         facts(true, std::nullopt, false, u"Starting\u2026"_s),
         true,
         {u"Starting\u2026"_s, false}},
        {"a failed tunnel says why, unmarked",
         facts(true, u"desk.example"_s, false, u"The tunnel stopped; talvid is trying again."_s),
         true,
         {u"The tunnel stopped; talvid is trying again."_s, false}},
        // A connected report left over from before the switch went off marks nothing.
        {"off with a stale connected tunnel",
         facts(false, u"desk.example"_s, false, u"Off"_s, true),
         true,
         {u"Off"_s, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The switch being on or a known hostname is enough to count as set up; busy alone is not,
        // as the second row shows.
        EXPECT_EQ(RemoteTexts::isSetUp(c.facts), c.setUp);
        // The flag in the expected status is the connected mark. It needs on and connected
        // together, and busy takes it away again.
        EXPECT_EQ(RemoteTexts::status(c.facts), c.status);
    }
}

TEST(RemoteTexts, SignInFooterNamesTheWorkspaces)
{
    const QString base = u"Sign in to give this computer an address of its own."_s;
    const struct
    {
        QList<QString> workspaces;
        QString footer;
    } cases[] = {
        {{}, base},
        {{u"D"_s}, base + u" For D accounts."_s},
        {{u"A"_s, u"B"_s}, base + u" For A, B accounts."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemoteTexts::signInFooter(c.workspaces), c.footer) << c.workspaces.size() << " workspaces";
}

} // namespace
} // namespace talvo
