// Records with hand-written decoders read parsed bytes exactly as they read Qt's JSON: the
// same record, or the same failure at the same key.

#include "core/records/account.h"
#include "core/records/github/githubwork.h"
#include "core/records/outgoing.h"
#include "core/records/watch/plexumjobreport.h"

#include "recordtesting.h"

#include <QFile>

namespace talvo {
namespace {

// The record, or the key path of the failure.
template<class T>
std::variant<T, QString> outcome(const auto &read)
{
    try {
        return read();
    } catch (const DecodeError &error) {
        return error.keyPath();
    }
}

template<class T>
void expectSameBothWays(const QByteArray &text)
{
    SCOPED_TRACE(text.constData());
    const auto fromView = outcome<T>([&] { return fromJson<T>(text); });
    const auto fromQt = outcome<T>([&] { return fromJson<T>(parseJson(text)); });
    EXPECT_EQ(fromView.index(), fromQt.index());
    EXPECT_TRUE(fromView == fromQt);
}

QByteArray fixtureBytes(const char *name)
{
    QFile file(QStringLiteral(TALVO_TEST_DATA_DIR "/records/") + QLatin1StringView(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(TwoWaysRead, AccountStates)
{
    expectSameBothWays<QList<AccountState>>(fixtureBytes("account-states.json"));
    for (const char *text : {
             R"({"id":"a","agent":"claude","name":"n","running":3,"signedIn":false,"label":"Max"})",
             R"({"id":"a","agent":"claude","name":"n","payer":null,"reserveLiftedUntil":"2026-03-01T09:30:00Z"})",
             R"({"agent":"claude","name":"n"})",
             R"({"id":"a","agent":"claude","name":"n","running":1.5})",
             R"(["not an object"])",
         }) {
        expectSameBothWays<AccountState>(text);
    }
}

TEST(TwoWaysRead, GitHubWork)
{
    expectSameBothWays<GitHubWork>(fixtureBytes("github-work.json"));
    for (const char *text : {
             R"({"signedIn":false,"reviews":null})",
             R"({"signedIn":true,"counts":{"reviews":2,"mine":"3"},"mine":[{"id":"m1"},7]})",
             R"({"login":"ada"})",
             R"(null)",
         }) {
        expectSameBothWays<GitHubWork>(text);
    }
}

TEST(TwoWaysRead, PlexumJobReportAndOutgoing)
{
    for (const char *text : {
             R"({"saved": [], "stamps": {"sessions": ["s2"]}})",
             R"({"saved": [1], "stamps": {"sessions": ["s2"]}})",
             R"({"stamps": {"commits": 3, "sessions": ["px-1", "px-2"]}, "connected": true})",
             R"({"gaps": {"missing": ["m", 2], "noResults": ["q"]}, "calls": {"s": 1}})",
             R"([1])",
         }) {
        expectSameBothWays<PlexumJobReport>(text);
    }
    for (const char *text : {
             R"({"action":"push","repo":"brindle/talvo","id":"j1","branch":"b","date":"2026-03-01T09:30:00Z"})",
             R"({"action":"somethingNew","repo":"r","id":"j1","date":"2026-03-01T09:30:00Z"})",
             R"({"action":4,"repo":"r","id":"j1","date":"2026-03-01T09:30:00Z"})",
         }) {
        expectSameBothWays<Outgoing>(text);
    }
}

} // namespace
} // namespace talvo
