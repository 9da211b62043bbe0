/*
 * Checks how watch notices and the status records of Sentry, Slack, Plexum and the watch rules are
 * read from JSON, and what is then derived from them. Most tests decode a small text or fill a
 * record directly, then ask it for a source, a link, a state or a sentence to show. Much of the
 * reading is lenient: a bad optional value falls back to its default while the rest of the record
 * survives, and the tests mark where that leniency stops. Link and address rules are checked on
 * raw text, because their accepted forms differ from one function to the next.
 */
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/records/watch/watchstatus.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

// Has no `watch`, `plugin` or optional keys, so a test adds or replaces just what it is about.
// Each use parses it afresh, and no change carries over to another case.
const char *noticeBase = R"({"kind":"watch","id":"w1","title":"Crash in upload","text":"12 users",
    "created":"2026-03-02T09:00:00Z"})";

TEST(WatchNotice, SourceLinkAndReviewComeFromTheNestedObjects)
{
    const char *sentryLink = "https://brindle.sentry.io/issues/1";
    // The source is the watch's own, else the plugin's id, else "slack". A nested object with a
    // value of the wrong type is dropped whole: with `source` 5, the watch's url and review vanish
    // too, and a quoted url of 5 also loses the plugin id "sentry". A watch that merely lacks a
    // source keeps its link.
    const struct
    {
        const char *watch; // JSON, or empty for no "watch" key
        const char *plugin;
        const char *source;
        // A pull request's link comes first and, even when refused, blocks the others. Next comes
        // the watch's own link; if its host is not accepted, the quoted Sentry link is used. That
        // quote counts only for the plugin id "sentry", so the same link under "pagerduty" gives
        // nothing.
        std::optional<QString> url;
        std::optional<QString> review;
    } cases[] = {
        {"", "", "slack", std::nullopt, std::nullopt},
        {R"({"source":"slack","url":"https://brindle.slack.com/archives/C1/p2","review":"needs a look"})", "", "slack",
         QStringLiteral("https://brindle.slack.com/archives/C1/p2"), QStringLiteral("needs a look")},
        {R"({"source":"github","url":"https://github.com/o/r/issues/1","pr":{"url":"https://github.com/o/r/pull/2"}})",
         "", "github", QStringLiteral("https://github.com/o/r/pull/2"), std::nullopt},
        // A pull request's link outside the hosts is not replaced by the watch's own.
        {R"({"source":"github","url":"https://github.com/o/r/issues/1","pr":{"url":"https://gitlab.com/o/r/2"}})", "",
         "github", std::nullopt, std::nullopt},
        {R"({"source":5,"url":"https://slack.com/x","review":"r"})", R"({"id":"pagerduty"})", "pagerduty", std::nullopt,
         std::nullopt},
        {R"({"url":"https://slack.com/x"})", R"({"id":"sentry","quoted":{"url":"https://brindle.sentry.io/issues/1"}})",
         "sentry", QStringLiteral("https://slack.com/x"), std::nullopt},
        {"", R"({"id":"sentry","quoted":{"url":"https://brindle.sentry.io/issues/1"}})", "sentry",
         QString::fromLatin1(sentryLink), std::nullopt},
        {"", R"({"id":"pagerduty","quoted":{"url":"https://brindle.sentry.io/issues/1"}})", "pagerduty", std::nullopt,
         std::nullopt},
        {"", R"({"id":"sentry","quoted":{"url":"https://sentry.example/issues/1"}})", "sentry", std::nullopt,
         std::nullopt},
        {"", R"({"id":"sentry","quoted":{"url":5}})", "slack", std::nullopt, std::nullopt},
        {R"({"url":"https://evil.example/x"})",
         R"({"id":"sentry","quoted":{"url":"https://brindle.sentry.io/issues/1"}})", "sentry",
         QString::fromLatin1(sentryLink), std::nullopt},
        {R"("slack")", "", "slack", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.watch) + " " + c.plugin);
        QJsonValue json = parseJson(QByteArray(noticeBase));
        // Testing the first character tells an empty string from JSON text. An empty one leaves
        // the key out altogether, which is a different input from a null value.
        if (*c.watch)
            json = edited(json, "watch", parseJson(QByteArray(c.watch)));
        if (*c.plugin)
            json = edited(json, "plugin", parseJson(QByteArray(c.plugin)));
        const auto notice = fromJson<WatchNotice>(json);
        EXPECT_EQ(notice.source.toStdString(), c.source);
        EXPECT_EQ(notice.url, c.url ? std::optional(QUrl(*c.url)) : std::nullopt);
        EXPECT_EQ(notice.review, c.review);
    }
    // Job and options are absent from the base notice and must come out empty rather than fail the
    // decoding.
    const auto bare = fromJson<WatchNotice>(parseJson(QByteArray(noticeBase)));
    EXPECT_TRUE(bare.job.isEmpty());
    EXPECT_TRUE(bare.options.isEmpty());
}

TEST(WatchNotice, SafeLinks)
{
    const QList<QString> slack{QStringLiteral("slack.com")};
    // A host passes if it equals a listed one or ends with it after a dot, so a subdomain is
    // accepted while a longer word with the same ending, or the listed name followed by another
    // domain, is not. The host's letter case does not matter, but the scheme must be in lower
    // case. User info is refused with or without a password.
    const struct
    {
        // Several rows differ from an accepted link by a single character, such as a space, a
        // trailing newline, a quote or U+2028. QUrl's tolerant parsing can percent-encode such
        // characters, so the decision has to rest on the text as given.
        const char *text;
        bool safe;
    } cases[] = {
        {"https://slack.com/archives/C1", true},
        {"https://brindle.slack.com/archives/C1", true},
        {"https://BRINDLE.Slack.com/archives/C1", true},
        {"https://slack.com:443/archives/C1", true},
        {"HTTPS://slack.com/archives/C1", false},
        {"http://slack.com/archives/C1", false},
        {"https://notslack.com/archives/C1", false},
        {"https://slack.com.evil.example/archives/C1", false},
        {"https://user@slack.com/archives/C1", false},
        {"https://user:pw@slack.com/archives/C1", false},
        {"https://slack.com/archives/C1 x", false},
        {"https://slack.com/archives/C1\n", false},
        {"https://slack.com/a<b", false},
        {"https://slack.com/a>b", false},
        {"https://slack.com/a|b", false},
        {"https://slack.com/a\"b", false},
        {"https://slack.com/a\u2028b", false},
        {"https:///archives", false},
        {"slack.com/archives", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WatchNotice::safeLink(QString::fromUtf8(c.text), slack).has_value(), c.safe);
    }
    // With no hosts listed, nothing matches, so an empty list does not mean that every host is
    // allowed.
    EXPECT_FALSE(WatchNotice::safeLink(QStringLiteral("https://slack.com/x"), {}).has_value());
}

TEST(WatchNotice, DecodeListKeepsOnlyWatchNotices)
{
    // Five elements go in and two come out: the plain notice and the plugin event. The question
    // has another kind, 7 is no object, and one notice lacks its date; each is skipped without
    // spoiling its neighbours, and the order is kept.
    QJsonArray answer;
    answer.append(edited(json(noticeBase), "kind", QJsonValue(QStringLiteral("question"))));
    answer.append(json(noticeBase));
    answer.append(7);
    answer.append(edited(json(noticeBase), "created", std::nullopt));
    answer.append(edited(edited(json(noticeBase), "kind", QJsonValue(QStringLiteral("pluginEvent"))), "id",
                         QJsonValue(QStringLiteral("w2"))));
    const QList<WatchNotice> notices = WatchNotice::decodeList(serializeJson(answer));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].id, QStringLiteral("w1"));
    EXPECT_EQ(notices[1].kind, QStringLiteral("pluginEvent"));
    // A body that is not an array, or not JSON at all, gives an empty list instead of an
    // exception.
    for (const char *none : {"{}", "not json", "", "null"})
        EXPECT_TRUE(WatchNotice::decodeList(QByteArray(none)).isEmpty()) << none;
    for (const char *kind : {"watch", "listen", "pluginEvent", "github"})
        EXPECT_TRUE(WatchNotice::isWatchKind(QString::fromLatin1(kind)));
    // Kinds compare exactly, so a capital letter makes the kind unknown.
    EXPECT_FALSE(WatchNotice::isWatchKind(u"Watch"));
}

TEST(WatchNotice, OpenAndAlert)
{
    // Both methods take the time as an argument, so a fixed moment lets the rows sit exactly on
    // the limits.
    const QDateTime now = utc(2026, 3, 2, 12);
    // A notice put off until `later` opens again at that very second: equal to now is open, one
    // second ahead is not. Alerts need an open, unseen notice less than an hour old, so 3599
    // seconds alerts and 3600 does not. A triage must be absent or exactly "needs_you"; "fyi"
    // leaves the notice open but silent.
    const struct
    {
        std::optional<QDateTime> done;
        std::optional<QDateTime> later;
        QDateTime created;
        std::optional<QString> triage;
        bool seen;
        bool open;
        bool alert;
    } cases[] = {
        {std::nullopt, std::nullopt, now.addSecs(-60), std::nullopt, false, true, true},
        {std::nullopt, now, now.addSecs(-60), QStringLiteral("needs_you"), false, true, true},
        {std::nullopt, now.addSecs(1), now.addSecs(-60), std::nullopt, false, false, false},
        {now, std::nullopt, now.addSecs(-60), std::nullopt, false, false, false},
        {std::nullopt, std::nullopt, now.addSecs(-3599), std::nullopt, false, true, true},
        {std::nullopt, std::nullopt, now.addSecs(-3600), std::nullopt, false, true, false},
        {std::nullopt, std::nullopt, now.addSecs(-60), QStringLiteral("fyi"), false, true, false},
        {std::nullopt, std::nullopt, now.addSecs(-60), QStringLiteral("Needs_You"), false, true, false},
        {std::nullopt, std::nullopt, now.addSecs(-60), std::nullopt, true, true, false},
    };
    for (const auto &c : cases) {
        WatchNotice notice;
        notice.id = QStringLiteral("w1");
        notice.done = c.done;
        notice.later = c.later;
        notice.created = c.created;
        notice.triage = c.triage;
        // The unseen rows still hold another id, so the answer has to come from looking up this
        // notice and not from whether the set is empty.
        const QSet<QString> seen = c.seen ? QSet<QString>{QStringLiteral("w1")} : QSet<QString>{QStringLiteral("w0")};
        EXPECT_EQ(notice.isOpen(now), c.open);
        EXPECT_EQ(notice.shouldAlert(seen, now), c.alert);
    }
}

TEST(WatchStatuses, DefaultsAndFailures)
{
    EXPECT_EQ(fromJson<SentryStatus>(json("{}")), SentryStatus{});
    EXPECT_EQ(fromJson<SlackStatus>(json("{}")), SlackStatus{});
    EXPECT_EQ(fromJson<WatchStatus>(json("{}")), WatchStatus{});
    // An empty key path means that the record itself has the wrong type, rather than one of its
    // keys.
    EXPECT_EQ(decodeFailure<SentryStatus>(json("[]")), "");
    EXPECT_EQ(decodeFailure<SlackStatus>(json("\"ok\"")), "");

    // "yes" is not a boolean, so `connected` falls back to false. The second project lacks
    // `follow` and `repo`, and that empties the whole project list, including the complete first
    // entry, while `org` and `repos` are kept.
    const auto sentry = fromJson<SentryStatus>(json(R"({"connected":"yes","url":"https://sentry.io","org":"brindle",
        "projects":[{"slug":"app","name":"App","follow":true,"repo":null},{"slug":"web","name":"Web"}],
        "repos":["brindle/talvo"]})"));
    EXPECT_FALSE(sentry.connected);
    EXPECT_TRUE(sentry.projects.isEmpty());
    EXPECT_EQ(sentry.repos, QList<QString>{QStringLiteral("brindle/talvo")});
    EXPECT_EQ(sentry.org, QStringLiteral("brindle"));
    // The first project from above reads when it stands alone, with its null repo as an absent
    // one. So the empty list before came from its neighbour.
    const auto project =
        fromJson<SentryStatus>(json(R"({"projects":[{"slug":"app","name":"App","follow":true,"repo":null}]})"));
    EXPECT_EQ(project.projects.at(0).repo, std::nullopt);

    // The number 1 does not count as true for `socket`, and the flags on either side of it keep
    // their values.
    const auto slack =
        fromJson<SlackStatus>(json(R"({"connected":true,"team":"Brindle","socket":1,"tellAuthors":true})"));
    EXPECT_TRUE(slack.connected);
    EXPECT_FALSE(slack.socket);
    EXPECT_TRUE(slack.tellAuthors);

    EXPECT_EQ(fromJson<WatchStatus>(json(R"({"rules":null})")).rules, std::nullopt);
    EXPECT_EQ(fromJson<WatchStatus>(json(R"({"rules":{"name":"n","live":true,"enabled":false}})")).rules->enabled,
              false);
    // Here leniency ends: null rules count as none, but rules that are present and incomplete fail
    // the entire status, with the path naming the nested key.
    EXPECT_EQ(decodeFailure<WatchStatus>(json(R"({"rules":{"name":"n","live":true}})")), "rules.enabled");
}

// A null preset gives a server without an id, which is how a server outside the presets is
// represented in the expectations below.
PlexumStatus::Server server(const char *preset, const char *name, const char *url)
{
    return {preset ? std::optional(QString::fromLatin1(preset)) : std::nullopt, QString::fromLatin1(name),
            QUrl(QString::fromLatin1(url))};
}

TEST(PlexumStatus, ReadsLenientlyFieldByField)
{
    const auto empty = fromJson<PlexumStatus>(json("{}"));
    EXPECT_EQ(empty, PlexumStatus{});
    EXPECT_EQ(empty.state(), PlexumStatus::State(PlexumStatus::Available{}));
    // With no preset to name, the sentence starts without a server name; the "no url" row further
    // down shows the form with one.
    EXPECT_EQ(empty.detail(),
              QStringLiteral("Every agent on every account uses it. You sign in once, on Plexum's own page."));

    // The second preset has no url, so the list comes out empty, and "yes" again reads as false.
    // The date and the error are unaffected by either.
    const auto read = fromJson<PlexumStatus>(json(R"({"connected":"yes","url":"https://mcp.plexum.example/v1",
        "presets":[{"id":"cloud","name":"Plexum Cloud","url":"https://mcp.plexum.example/v1"},{"id":"eu","name":"EU"}],
        "connectedAt":"2026-03-02T09:00:00Z","error":"Token expired."})"));
    EXPECT_FALSE(read.connected);
    EXPECT_TRUE(read.presets.isEmpty());
    EXPECT_EQ(read.connectedAt, utc(2026, 3, 2, 9));
    EXPECT_EQ(read.error, QStringLiteral("Token expired."));
    EXPECT_EQ(decodeFailure<PlexumStatus>(json("[]")), "");

    const QJsonValue signIn = json(R"({"url":"https://auth.plexum.example/login?x=1","expiresAt":"2026-03-02T09:10:00Z",
        "server":"https://auth.plexum.example"})");
    // Decoding and encoding again must reproduce the same JSON. For the sign-in a missing url is a
    // failure, whereas a server without an id is accepted and written back without one.
    EXPECT_EQ(reencode<PlexumSignIn>(signIn), signIn);
    EXPECT_EQ(decodeFailure<PlexumSignIn>(edited(signIn, "url", std::nullopt)), "url");
    const QJsonValue preset = json(R"({"id":"cloud","name":"Plexum Cloud","url":"https://mcp.plexum.example/v1"})");
    EXPECT_EQ(reencode<PlexumStatus::Server>(preset), preset);
    EXPECT_EQ(reencode<PlexumStatus::Server>(edited(preset, "id", std::nullopt)), edited(preset, "id", std::nullopt));
}

TEST(PlexumStatus, StateServerAndDetail)
{
    const auto cloud = server("cloud", "Plexum Cloud", "https://mcp.plexum.example/v1");
    const auto eu = server("eu", "Plexum EU", "https://eu.plexum.example/v1");
    const PlexumSignIn pending{QUrl(QStringLiteral("https://auth.plexum.example/login")), std::nullopt, std::nullopt};
    using Connected = PlexumStatus::Connected;
    using SigningIn = PlexumStatus::SigningIn;
    using Available = PlexumStatus::Available;

    // Being connected counts only together with a url; the "no url" row falls back to Available.
    // The preset id, not the url, finds the server in the list: without an id the same Plexum EU
    // address is shown under its bare host name. A pending sign-in gives SigningIn when not
    // connected.
    const struct
    {
        const char *name;
        bool connected;
        std::optional<QUrl> url;
        std::optional<QString> preset;
        QList<PlexumStatus::Server> presets;
        std::optional<PlexumSignIn> signIn;
        // An error replaces the sentence when connected or available, but the state stays as it
        // was. During a sign-in it is passed over, so "Old error." does not appear.
        std::optional<QString> error;
        // The server inside the state is compared as well, so picking the wrong preset fails even
        // though the kind of state is right.
        PlexumStatus::State state;
        QString detail;
    } cases[] = {
        {"custom",
         true,
         QUrl(QStringLiteral("https://my.example:8443/mcp")),
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt,
         Connected{server(nullptr, "my.example", "https://my.example:8443/mcp")},
         QStringLiteral("Signed in to my.example. Every agent on every account uses it.")},
        {"second preset",
         true,
         eu.url,
         QStringLiteral("eu"),
         {cloud, eu},
         std::nullopt,
         std::nullopt,
         Connected{eu},
         QStringLiteral("Signed in to Plexum EU. Every agent on every account uses it.")},
        {"no preset id",
         true,
         eu.url,
         std::nullopt,
         {cloud, eu},
         std::nullopt,
         std::nullopt,
         Connected{server(nullptr, "eu.plexum.example", "https://eu.plexum.example/v1")},
         QStringLiteral("Signed in to eu.plexum.example. Every agent on every account uses it.")},
        {"error wins",
         true,
         cloud.url,
         QStringLiteral("cloud"),
         {cloud},
         std::nullopt,
         QStringLiteral("Token expired."),
         Connected{cloud},
         QStringLiteral("Token expired.")},
        {"no url",
         true,
         std::nullopt,
         QStringLiteral("cloud"),
         {cloud},
         std::nullopt,
         std::nullopt,
         Available{},
         QStringLiteral("Plexum Cloud: every agent on every account uses it. You sign in once, on Plexum's own page.")},
        {"signing in",
         false,
         cloud.url,
         QStringLiteral("cloud"),
         {cloud},
         pending,
         QStringLiteral("Old error."),
         SigningIn{cloud},
         QStringLiteral("Signing in to Plexum Cloud in your browser\u2026")},
        {"available error",
         false,
         std::nullopt,
         std::nullopt,
         {cloud},
         std::nullopt,
         QStringLiteral("Refused."),
         Available{},
         QStringLiteral("Refused.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlexumStatus status;
        status.connected = c.connected;
        status.url = c.url;
        status.preset = c.preset;
        status.presets = c.presets;
        status.signIn = c.signIn;
        status.error = c.error;
        EXPECT_EQ(status.state(), c.state);
        EXPECT_EQ(status.detail(), c.detail);
    }
}

TEST(PlexumStatus, AddressChecks)
{
    // Spaces and tabs around the address are trimmed, but a trailing newline is refused. Unlike
    // the notice links, an upper-case scheme is accepted here. User info, a query or a fragment
    // rules an address out, and so does a missing host.
    const struct
    {
        const char *text;
        bool accepted;
    } addresses[] = {
        {"  https://my.example/mcp\t", true},
        {"HTTPS://my.example/mcp", true},
        {"https://my.example:8443", true},
        {"http://my.example/mcp", false},
        {"https://user@my.example/mcp", false},
        {"https://my.example/mcp?key=1", false},
        {"https://my.example/mcp#top", false},
        {"https:///mcp", false},
        {"my.example/mcp", false},
        {"https://my.example/mcp\n", false},
        {"", false},
    };
    for (const auto &c : addresses) {
        SCOPED_TRACE(c.text);
        // The plain check and the factory must agree on every row, so that an address accepted by
        // one is never turned down by the other.
        EXPECT_EQ(isHTTPSURL(QString::fromLatin1(c.text)), c.accepted);
        EXPECT_EQ(PlexumStatus::Server::custom(QString::fromLatin1(c.text)).has_value(), c.accepted);
    }
    // A typed address yields a server without an id, named after its host, with the surrounding
    // blanks gone from the url.
    EXPECT_EQ(PlexumStatus::Server::custom(QStringLiteral(" https://my.example/mcp ")),
              server(nullptr, "my.example", "https://my.example/mcp"));
    // The name keeps the host's letter case as typed.
    EXPECT_EQ(PlexumStatus::Server::custom(QStringLiteral("HTTPS://My.Example:8443")),
              server(nullptr, "My.Example", "https://my.example:8443"));
    // A host with letters outside ASCII is named in its encoded "xn--" form, and there the capital
    // M does not survive.
    EXPECT_EQ(PlexumStatus::Server::custom(QStringLiteral("https://M\u00fcnchen.example/mcp"))->name,
              QStringLiteral("xn--mnchen-3ya.example"));

    // The page must be on the same host as the server, ignoring letter case, and a subdomain is
    // not enough. Ports compare as written, so an explicit 443 differs from none although both
    // mean the same for https. Both addresses need https, and a sign-in without a server is
    // refused.
    const struct
    {
        const char *page;
        const char *server;
        bool safe;
    } pages[] = {
        {"https://auth.plexum.example/login?state=x#y", "https://auth.plexum.example", true},
        {"https://AUTH.plexum.example/login", "https://auth.PLEXUM.example/", true},
        {"https://auth.plexum.example:8443/login", "https://auth.plexum.example:8443", true},
        {"https://auth.plexum.example/login", nullptr, false},
        {"https://auth.plexum.example/login", "https://auth.plexum.example:443", false},
        {"https://evil.example/login", "https://auth.plexum.example", false},
        {"https://sub.auth.plexum.example/login", "https://auth.plexum.example", false},
        {"http://auth.plexum.example/login", "https://auth.plexum.example", false},
        {"https://auth.plexum.example/login", "http://auth.plexum.example", false},
        {"https://user@auth.plexum.example/login", "https://auth.plexum.example", false},
    };
    for (const auto &c : pages) {
        SCOPED_TRACE(std::string(c.page) + " on " + (c.server ? c.server : "none"));
        const PlexumSignIn signIn{QUrl(QString::fromLatin1(c.page)), std::nullopt,
                                  c.server ? std::optional(QUrl(QString::fromLatin1(c.server))) : std::nullopt};
        EXPECT_EQ(signIn.hasSafeURL(), c.safe);
    }
}

} // namespace
} // namespace talvo
