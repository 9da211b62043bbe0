// Invitation and claim links: their text in both directions, the opened forms, the mail
// and the place where opened links wait.
#include "core/platform/settings.h"
#include "core/sphere/invitelink.h"
#include "core/sphere/openedinvite.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

// Gives a link with the required fields plus a name and an inviter. The owner, talvi, domain and
// member count stay unset, so a test that needs one of them sets it itself, and the server has
// neither a port nor a trailing slash.
InviteLink teamLink()
{
    InviteLink link;
    link.server = QUrl(u"https://sphere.example.com"_s);
    link.sphere = u"acme"_s;
    link.name = u"Acme"_s;
    link.by = u"ann"_s;
    link.id = u"inv1"_s;
    link.secret = u"s3cr3t"_s;
    return link;
}

TEST(InviteLinkTest, WritesItsFieldsInOrder)
{
    InviteLink link = teamLink();
    // All the fields stand after the '#', and a browser does not send that part to the server, so
    // the secret stays out of the request. Owner, talvi and domain are unset here and leave no
    // trace in the text.
    EXPECT_EQ(link.url(), u"https://sphere.example.com/join#sphere=acme&name=Acme&by=ann&id=inv1&secret=s3cr3t"_s);
    // An empty inviter still writes "by=", while owner, talvi and domain are written only once
    // they are set. The owner goes under the key "for". The server set below ends in a slash, and
    // the result must still hold "/join" and not "//join".
    link.by.clear();
    link.owner = u"bo"_s;
    link.talvi = u"talvi-bo"_s;
    link.domain = u"example.com"_s;
    link.server = QUrl(u"https://sphere.example.com:8443/"_s);
    EXPECT_EQ(link.url(),
              u"https://sphere.example.com:8443/join#sphere=acme&name=Acme&by=&for=bo&talvi=talvi-bo"
              "&domain=example.com&id=inv1&secret=s3cr3t"_s);
}

TEST(InviteLinkTest, ReadsBackWhatItWrote)
{
    // These texts hold the characters that have a meaning in a URL or a field list. An unescaped
    // '&', '=' or '#' would cut a value short, a bare '%' at the end would look like a broken
    // escape, and '+' must not come back as a space.
    for (const QString &text : {u"A&B=C#D %E +F \"G' 团队 é"_s, u"100%"_s, u"a+b"_s, u"?/:@"_s}) {
        InviteLink link = teamLink();
        link.name = text;
        link.by = text;
        link.owner = text;
        // The suffix keeps the talvi different from the owner, so a reader that swapped the two
        // would fail the comparison.
        link.talvi = text + u"-talvi"_s;
        link.domain = text;
        link.id = text;
        link.secret = text;
        EXPECT_EQ(InviteLink::parse(link.url()), link) << text.toStdString();
        link.server = QUrl(u"https://sphere.example.com:8443"_s);
        // A pasted link often brings blanks and line breaks with it. They are dropped at both
        // ends, and the port has to survive as well.
        EXPECT_EQ(InviteLink::parse(u"  \n"_s + link.url() + u"\r\n"_s), link) << text.toStdString();
    }
    InviteLink previewed = teamLink();
    previewed.members = 4;
    EXPECT_EQ(InviteLink::parse(previewed.url()), teamLink()) << "the member count is never in the text";
}

TEST(InviteLinkTest, ReadsOnlyAcceptableLinks)
{
    // This is the smallest set of fields that is accepted: sphere, id and secret. The cases below
    // drop one, empty one or add to them.
    const QString fields = u"#sphere=acme&id=i&secret=s"_s;
    struct Case
    {
        QString text;
        bool accepted;
    } cases[] = {
        {u"https://sphere.example.com/join"_s + fields, true},
        {u"https://sphere.example.com/join?utm=1"_s + fields, true},
        {u"https://ann:pw@sphere.example.com/join"_s + fields, true},
        {u"http://sphere.example.com/join"_s + fields, false},
        {u"https://sphere.example.com/join/"_s + fields, false},
        {u"https://sphere.example.com/Join"_s + fields, false},
        {u"https://sphere.example.com/join"_s, false},
        {u"https://localhost/join"_s + fields, false},
        {u"https://10.0.0.2/join"_s + fields, false},
        {u"https://sphere/join"_s + fields, false},
        {u"https://sphere.example.com/join#sphere=acme&id=i"_s, false},
        {u"https://sphere.example.com/join#sphere=&id=i&secret=s"_s, false},
        {u"https://sphere.example.com/join"_s + fields + u"&talvi=t"_s, false},
        {u"https://sphere.example.com/join"_s + fields + u"&for=bo"_s, false},
        {u"https://sphere.example.com/join"_s + fields + u"&for=&talvi=t"_s, false},
        {u"https://sphere.example.com/join"_s + fields + u"&for=bo&talvi=t"_s, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InviteLink::parse(c.text).has_value(), c.accepted) << c.text.toStdString();

    // One link gathers the forgiving cases: login data before the host, a repeated key, empty
    // values, and a key without '='.
    const auto link =
        InviteLink::parse(u"https://ann:pw@sphere.example.com/join"_s + fields + u"&secret=second&name=&domain=&by"_s);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->server, QUrl(u"https://sphere.example.com"_s));
    // The first of two equal keys counts, so text added at the end of a link cannot replace its
    // secret.
    EXPECT_EQ(link->secret, u"s"_s);
    // An empty name falls back to the sphere's id, so there is still something to show.
    EXPECT_EQ(link->name, u"acme"_s);
    EXPECT_EQ(link->domain, std::nullopt);
    // QString compares null and empty as equal, so this holds for either. Only the optional fields
    // tell "absent" from "empty".
    EXPECT_EQ(link->by, QString());
    EXPECT_EQ(link->owner, std::nullopt);
}

TEST(InviteLinkTest, ReadsOpenedLinks)
{
    const QString fields = u"#sphere=acme&name=A%26B&id=i&secret=s%2B1"_s;
    // In the opened form "join" is the URL's host and the server stands in the path. The parser
    // turns that path into an https address and keeps the port as written.
    const auto opened = InviteLink::parseOpenedURL(QUrl(u"talvo://join/sphere.example.com:443"_s + fields));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->server, QUrl(u"https://sphere.example.com:443"_s));
    // The escapes are decoded after the fields are split. Decoding first would turn "A%26B" into
    // "A&B" too early and leave the name as "A".
    EXPECT_EQ(opened->name, u"A&B"_s);
    EXPECT_EQ(opened->secret, u"s+1"_s);
    // Each of these breaks one rule: a further path part, a port above 65535, the wrong kind, a
    // query, no server, a host without a dot, the wrong scheme. QUrl sees the port only as path
    // text and does not check it, so the parser has to.
    for (const QString &refused :
         {u"talvo://join/sphere.example.com/x"_s + fields, u"talvo://join/sphere.example.com:443443"_s + fields,
          u"talvo://claim/sphere.example.com"_s + fields, u"talvo://join/sphere.example.com?x=1"_s + fields,
          u"talvo://join/"_s + fields, u"talvo://join/localhost"_s + fields,
          u"https://join/sphere.example.com"_s + fields}) {
        EXPECT_FALSE(InviteLink::parseOpenedURL(QUrl(refused))) << refused.toStdString();
    }
}

TEST(ClaimLinkTest, ReadsOpenedClaimLinks)
{
    // Claim links also take a loopback server, which invitations refuse, and reach it over http;
    // other servers get https. The server name is lowered, but the code keeps its case, as "AbC"
    // shows. Even a lone slash after the server refuses the link, and so does "nas.lan", though it
    // has a dot.
    struct Case
    {
        QString url;
        QString server; // empty: no claim link
        QString code;
    } cases[] = {
        {u"talvo://claim/Sphere.Example.com#AbC"_s, u"https://sphere.example.com"_s, u"AbC"_s},
        {u"talvo://claim/127.0.0.1:8787#c"_s, u"http://127.0.0.1:8787"_s, u"c"_s},
        {u"talvo://claim/localhost:8787#c"_s, u"http://localhost:8787"_s, u"c"_s},
        {u"talvo://claim/sphere.example.com?x=1#c"_s, {}, {}},
        {u"talvo://claim/sphere.example.com#"_s, {}, {}},
        {u"talvo://claim/sphere.example.com"_s, {}, {}},
        {u"talvo://claim/sphere.example.com/x#c"_s, {}, {}},
        {u"talvo://claim/sphere.example.com/#c"_s, {}, {}},
        {u"talvo://claim/sphere.example.com:123456#c"_s, {}, {}},
        {u"talvo://claim/nas.lan#c"_s, {}, {}},
        {u"talvo://join/sphere.example.com#c"_s, {}, {}},
    };
    for (const Case &c : cases) {
        const auto claim = ClaimLink::parseOpenedURL(QUrl(c.url));
        // A refused link gives two empty strings, which match the empty expectations in the table.
        EXPECT_EQ(claim ? claim->server.toString() : QString(), c.server) << c.url.toStdString();
        EXPECT_EQ(claim ? claim->code : QString(), c.code) << c.url.toStdString();
    }
}

TEST(InviteLinkTest, WarnsAndExplainsBeforeAJoin)
{
    // The settings are shared by the whole process. The guard removes the key on every way out of
    // the test, so later tests don't see this server.
    const auto restore = qScopeGuard([] { Settings::shared().remove(u"sphereServer"_s); });
    InviteLink link = teamLink();
    const QString warning =
        u"This link is for sphere.example.com, not the Talvosphere server Talvo knows. Joining lets "
        "that server act for your Talvo for 30 days. Join only if you trust sphere.example.com."_s;
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.example.com/"_s);
    EXPECT_EQ(link.serverWarning(), warning) << "the configured address differs by its slash";
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.example.com"_s);
    EXPECT_EQ(link.serverWarning(), std::nullopt);

    // A link without an owner is for anyone, so there is nothing to object to.
    EXPECT_EQ(link.ownerProblem(u"bo"_s), std::nullopt);
    link.owner = u"Bo"_s;
    link.talvi = u"talvi-bo"_s;
    EXPECT_EQ(link.ownerProblem(u"Bo"_s), std::nullopt);
    // Owners are compared with their case: "Bo" and "bo" are two different people here.
    EXPECT_EQ(link.ownerProblem(u"bo"_s),
              u"This invite is for Bo, and this computer's Talvo acts for bo. Ask ann for one for bo."_s);
    link.by.clear();
    // With no inviter to name, the sentence sends the reader to the admin instead.
    EXPECT_TRUE(link.ownerProblem(u"bo"_s)->contains(u"Ask the admin for one"_s));
}

TEST(InviteLinkTest, MailsTheLinkWithItsFixedText)
{
    InviteLink link = teamLink();
    link.name = u"A&B"_s;
    const QUrl mail = link.mailtoURL({u"zoe@example.com"_s, u"max@example.com"_s});
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    EXPECT_EQ(mail.path(), u"zoe@example.com,max@example.com"_s);
    // The query is compared in its escaped form, where the '&' in the name is "%26". The first
    // "&body=" is therefore the real separator, and all that follows it is the body.
    const QString query = mail.query(QUrl::FullyEncoded);
    ASSERT_TRUE(query.startsWith(u"subject=Join%20A%26B%20on%20Talvo&body="_s)) << query.toStdString();
    const QString body = QString::fromUtf8(QByteArray::fromPercentEncoding(query.section(u"&body="_s, 1).toUtf8()));
    // The link sits in the body with its own escapes, so "A%26B" travels as "A%2526B". Decoding
    // once must give back exactly url(), or the pasted link would be broken.
    EXPECT_EQ(body,
              u"ann has invited you to A&B, where our Talvos work together.\n\n"
              "In Talvo on your computer, open Settings \u203a Talvosphere and paste this link:\n\n"_s
                  + link.url() + u"\n\nIt works for 7 days."_s);
    link.by.clear();
    EXPECT_TRUE(
        QString::fromUtf8(QByteArray::fromPercentEncoding(link.mailtoURL({}).query(QUrl::FullyEncoded).toUtf8()))
            .contains(u"You're invited to A&B, where"_s));
}

TEST(OpenedInviteTest, KeepsTheFirstLinkOfEachKindAndSignalsChanges)
{
    OpenedInvite opened;
    QSignalSpy invites(&opened, &OpenedInvite::inviteChanged);
    QSignalSpy claims(&opened, &OpenedInvite::claimChanged);
    const QUrl first(u"talvo://join/sphere.example.com#sphere=acme&id=1&secret=s"_s);
    const QUrl second(u"talvo://join/sphere.example.com#sphere=acme&id=2&secret=s"_s);
    const QUrl claim(u"talvo://claim/sphere.example.com#code"_s);

    // The https address is no link of ours and is passed over. Of the two invitations in one call
    // the first stays, so id "1" is held and not "2".
    opened.store({QUrl(u"https://example.com"_s), first, second});
    EXPECT_EQ(opened.invite()->id, u"1"_s);
    opened.store({first});
    EXPECT_EQ(invites.count(), 1) << "the same link again";
    opened.store({claim});
    EXPECT_EQ(opened.invite()->id, u"1"_s) << "a claim link leaves the invitation";
    EXPECT_EQ(claims.count(), 1);
    // A join link that cannot be accepted must not push out the one already waiting.
    opened.store({QUrl(u"talvo://join/localhost#sphere=acme&id=3&secret=s"_s)});
    EXPECT_EQ(opened.invite()->id, u"1"_s);
    EXPECT_TRUE(opened.hasLink());
    // hasLink() is true while either kind is held, so both have to be cleared before it turns
    // false.
    opened.setInvite(std::nullopt);
    opened.setClaim(std::nullopt);
    EXPECT_FALSE(opened.hasLink());
    // One signal came from storing the first link and one from clearing it. The repeated, refused
    // and claim links added none.
    EXPECT_EQ(invites.count(), 2);
}

} // namespace
} // namespace talvo
