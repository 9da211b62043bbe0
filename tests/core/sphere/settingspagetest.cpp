// The workspace settings page's state: its groups, the links it takes, joining, the server
// address and one's own server, the name, the members and the way out.
#include "core/platform/keychainvault.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/sphere/hostown.h"
#include "core/sphere/openedinvite.h"
#include "core/sphere/sheetrules.h"
#include "core/sphere/spheresettingsmodel.h"

#include "spherefixture.h"
#include "support/handclock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Group = SphereSettingsModel::Group;
using test::awaitTask;
using test::FakeAnswer;
using test::SphereAnswer;
using test::waitUntil;

// The fields sit behind the "#", a part of a URL that HTTP doesn't send to the server. The sphere
// and id in it make the preview's path, /v0.1/spheres/acme/invitations/i1/preview, which the tests
// below count.
const QString goodLink = u"https://sphere.test/join#sphere=acme&id=i1&secret=s3cret&name=Acme&by=Ann"_s;

// A test sets what the two fakes answer, server for the workspace server and runner for the local
// runner, then calls make(), shows the page and waits for the effect. The page keeps pointers into
// this fixture; it is a local of the test body, so it is gone before the members it points to.
class SettingsPageTest : public test::SphereFixture
{
protected:
    SettingsPageTest()
        : host(Settings::shared(), *QGuiApplication::clipboard(), systemSecretStore())
    {
        Settings::shared().remove(u"sphereServer"_s);
        // The tests that claim a server or use one's own keep a token under sphere.test. Removing
        // it before a test starts, not after, also covers a run that was broken off.
        awaitTask(KeychainVault(HostOwn::tokenService, u"talvi-sphere operator token"_s).remove(u"sphere.test"_s));
    }
    ~SettingsPageTest() override { Settings::shared().remove(u"sphereServer"_s); }

    // With an interval of an hour a shown page refreshes by itself once in a test, so counts of
    // requests stay predictable. Tests about repeated refreshes pass 10 or 20 milliseconds.
    std::unique_ptr<SphereSettingsModel> make(std::chrono::milliseconds interval = 1h)
    {
        SphereSettingsModel::Parts parts;
        parts.runner = source();
        parts.opened = &opened;
        parts.host = &host;
        // The address is recorded even when the answer is that no browser took it, so pages lists
        // what was tried, not what was opened.
        parts.openURL = [this](const QUrl &url) {
            pages.append(url);
            return browser;
        };
        // Waits made through this clock end when a test calls advance(), as the two seconds of
        // "Saved" do. The refresh interval isn't among them: tests with a short one see new
        // requests without moving the clock.
        parts.sleep = clock.sleep();
        parts.interval = interval;
        return std::make_unique<SphereSettingsModel>(std::move(parts));
    }

    // Shows the page until its first refresh has answered, then hides it.
    void refreshOnce(SphereSettingsModel &page)
    {
        page.setActive(true);
        // The wait is worth something because the refresh has begun by the time setActive(true)
        // returns; otherwise it would end before a request was made. A failed ASSERT leaves this
        // helper but not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !page.refreshing(); }));
        page.setActive(false);
    }
    // Waits for a running action and a running refresh alike. Tests call it before they count
    // requests, check that something did not happen, or end, so that a late answer can't arrive
    // afterwards.
    void settle(SphereSettingsModel &page)
    {
        ASSERT_TRUE(waitUntil([&] { return !page.sphere().busy() && !page.refreshing(); }));
    }

    // A joined workspace "Acme" at the fake: this Talvo an admin (or not), the server current
    // (or not), with the given other members.
    void answerWorkspace(bool admin, bool current, const QJsonArray &members = {}, QStringList admins = {})
    {
        answerMembership(membership());
        // admin_owner is in the answer of an old and a current server alike. owner is this Talvo's
        // own, so "someone" makes this Talvo a plain member.
        QJsonObject sphere{{u"name"_s, u"Acme"_s}, {u"admin_owner"_s, admin ? owner : u"someone"_s}};
        if (admins.isEmpty())
            admins = {admin ? owner : u"someone"_s};
        // The "admins" list is what marks a current server. Without the key the page takes the
        // server for an old one and holds back editing, deleting and changes of role.
        if (current)
            sphere.insert(u"admins"_s, QJsonArray::fromStringList(admins));
        server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, QJsonDocument(sphere).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members",
                  SphereAnswer{200, QJsonDocument(QJsonObject{{u"members"_s, members}}).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
        // Answers with no pinned keys. A test that needs pins has to set its own answer after
        // calling this, or this line replaces it.
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, "[]"));
    }
    // The id is "talvi-" and the owner, so an owner "bo/x" is later compared as "talvi-bo/x".
    // Without a name the card reads "bo/x's Talvo".
    static QJsonObject member(const QString &owner, const QString &name = {})
    {
        return {{u"talvi"_s, u"talvi-"_s + owner},
                {u"owner"_s, owner},
                {u"status"_s, u"active"_s},
                {u"card"_s, QJsonObject{{u"name"_s, name.isEmpty() ? owner + u"'s Talvo"_s : name}}}};
    }
    // Counts from the start of the test, not from the last call. A test that sends the same
    // request several times has to subtract an earlier count or expect the running total.
    qsizetype sent(const QByteArray &method, const QByteArray &target) const
    {
        return std::count_if(server.requests().cbegin(), server.requests().cend(),
                             [&](const test::SphereRequest &r) { return r.method == method && r.target == target; });
    }

    OpenedInvite opened;
    HostOwn host;
    test::HandClock clock;
    QList<QUrl> pages;
    // Read when a page is opened, not when the model is made, so a test can switch it on a living
    // page.
    bool browser = true; // whether a browser takes the page
};

// The groups follow from the runner's membership alone. An unknown state such as "pending" is
// treated like not being in a workspace, and "revoked" adds the removed group in front of the same
// four.
TEST_F(SettingsPageTest, TheMembershipChoosesTheGroups)
{
    struct Case
    {
        const char *name;
        std::optional<QJsonObject> membership; // none: the runner has not answered yet
        QList<Group> groups;
        QStringList titles;
    } cases[] = {
        {"no membership yet",
         std::nullopt,
         {Group::join, Group::create, Group::hostOwn, Group::server},
         {u"Join a Talvosphere"_s, u"Create a Talvosphere"_s, u"Host your own"_s, u"Server"_s}},
        {"revoked without a workspace name",
         QJsonObject{{u"state"_s, u"revoked"_s}, {u"sphere"_s, QJsonValue()}, {u"url"_s, QJsonValue()}},
         {Group::removed, Group::join, Group::create, Group::hostOwn, Group::server},
         {u"Removed from your Talvosphere"_s, u"Join a Talvosphere"_s, u"Create a Talvosphere"_s, u"Host your own"_s,
          u"Server"_s}},
        {"another state",
         QJsonObject{{u"state"_s, u"pending"_s}, {u"sphere"_s, QJsonValue()}, {u"url"_s, QJsonValue()}},
         {Group::join, Group::create, Group::hostOwn, Group::server},
         {u"Join a Talvosphere"_s, u"Create a Talvosphere"_s, u"Host your own"_s, u"Server"_s}},
        {"joined, neither a name nor a workspace",
         QJsonObject{{u"sphere"_s, QJsonValue()}},
         {Group::namePicture, Group::members, Group::leave},
         {{}, u"Members"_s, {}}}, // no list was read: no count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto page = make();
        // The first row skips the refresh and looks at a page that has never been shown, which has
        // to offer the groups for joining without an answer.
        if (c.membership) {
            answerMembership(membership(*c.membership));
            refreshOnce(*page);
        }
        EXPECT_EQ(page->groups(), c.groups);
        QStringList titles;
        // A group without a title counts as an empty string, which is what the {} entries in the
        // last row's titles match.
        for (const Group group : page->groups())
            titles.append(page->title(group).value_or(QString()));
        EXPECT_EQ(titles, c.titles);
        EXPECT_FALSE(page->sphere().problem()) << page->sphere().problem()->toStdString();
    }
    auto page = make();
    // The same state as the last row. With neither a name nor a workspace to show, "Talvosphere"
    // stands in for the name, and also as the word to type before deleting.
    answerMembership(membership(QJsonObject{{u"sphere"_s, QJsonValue()}}));
    refreshOnce(*page);
    EXPECT_EQ(page->shownName(), u"Talvosphere"_s);
    EXPECT_EQ(page->deletePlaceholder(), u"Type Talvosphere to confirm"_s);
}

// Two things are varied: whether this Talvo is an admin and whether the server is current. Editing
// needs both. An admin of an old server still sees the delete group, with a sentence that says
// when deleting comes, but can't use it.
TEST_F(SettingsPageTest, AnAdminOfAnOldServerMayNotDeleteAndAMemberOnlyLeaves)
{
    struct Case
    {
        bool admin;
        bool current;
        QList<Group> groups;
        QString footer;
        bool canDelete;
    } cases[] = {
        {true,
         false,
         {Group::namePicture, Group::members, Group::deleteSphere},
         u"A new picture and name come once its Talvosphere server is updated. Its address stays as it was made."_s,
         false},
        {true,
         true,
         {Group::namePicture, Group::members, Group::deleteSphere},
         u"Its address stays as it was made."_s,
         true},
        {false, true, {Group::namePicture, Group::members, Group::leave}, u"Only its admins can change these."_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.admin << c.current);
        answerWorkspace(c.admin, c.current, {member(u"bo"_s), member(u"cy"_s)});
        auto page = make();
        refreshOnce(*page);
        EXPECT_EQ(page->groups(), c.groups);
        EXPECT_EQ(page->footer(Group::namePicture), c.footer);
        // In these rows canDelete follows the server's age and not the role: it is true for the
        // member as well, whose groups offer leaving in place of deleting.
        EXPECT_EQ(page->canDelete(), c.canDelete);
        EXPECT_EQ(page->editable(), c.admin && c.current);
        // The server lists bo and cy; the third is this Talvo itself, which the answer leaves out
        // and the count adds.
        EXPECT_EQ(page->title(Group::members), u"Members \u00b7 3"_s);
        EXPECT_EQ(page->avatarAbout().has_value(), c.admin);
        EXPECT_EQ(page->deleteAbout(),
                  u"Deletes Acme for all 3 members. You can\u2019t undo this."_s
                      + (c.current ? QString() : u" It comes once its Talvosphere server is updated."_s));
    }
}

TEST_F(SettingsPageTest, AnOpenedInvitationIsTakenOnceWhenThePageShows)
{
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    // Taking the value without a check relies on goodLink being a link that parses.
    const InviteLink link = *InviteLink::parse(goodLink);
    opened.setInvite(link);
    auto page = make();
    EXPECT_TRUE(opened.invite()) << "a hidden page leaves it waiting";
    page->setActive(true);
    // Read without a wait: showing the page takes the link out of opened at once, so a second page
    // or a second showing can't take it again.
    EXPECT_FALSE(opened.invite());
    EXPECT_EQ(page->pasted(), u"https://sphere.test/join#\u2026"_s) << "the secret never shows";
    ASSERT_TRUE(waitUntil([&] { return page->invite().has_value(); }));
    settle(*page);
    EXPECT_EQ(page->invite()->id, u"i1"_s);
    EXPECT_EQ(page->title(Group::invite), u"Join Acme"_s);
    // No server is configured here, so sphere.test is a stranger and isn't asked about the
    // invitation before the user has trusted it.
    EXPECT_EQ(sent("POST", "/v0.1/spheres/acme/invitations/i1/preview"), 0) << "an unknown server waits for trust";

    // "Not now" brings the field back; Open uses the whole link behind its short form.
    page->dismissInvite();
    // The field still holds the short form, which has no secret in it. The page knows it as its
    // own and uses the link it kept, hence "s3cret" below.
    page->openPastedLink();
    ASSERT_TRUE(page->invite());
    EXPECT_EQ(page->invite()->secret, u"s3cret"_s);
    EXPECT_FALSE(page->sphere().problem());
    page->dismissInvite();
    settle(*page);
    // One added character is enough to break the tie to the kept link. The text is then parsed for
    // itself, and it has no fields that would make an invitation.
    page->setPasted(u"https://sphere.test/join#\u2026x"_s);
    page->openPastedLink();
    EXPECT_FALSE(page->invite()) << "an edited field is taken as typed";
    EXPECT_EQ(page->sphere().problem(), SphereSettingsModel::notALink);
}

TEST_F(SettingsPageTest, AnInvitationOpenedWhileJoinedIsRefused)
{
    answerWorkspace(false, true);
    auto page = make();
    page->setActive(true);
    // The link comes straight after the page is shown, before its first refresh has been waited
    // for, so the test waits for the refusal and doesn't read it at once.
    opened.setInvite(*InviteLink::parse(goodLink));
    ASSERT_TRUE(waitUntil([&] { return page->sphere().problem().has_value(); }));
    EXPECT_EQ(page->sphere().problem(), SphereSettingsModel::alreadyJoined);
    EXPECT_FALSE(page->invite());
    // Refused but still taken: the link doesn't stay behind to be refused again, and its short
    // form in the field shows which link was meant.
    EXPECT_FALSE(opened.invite());
    EXPECT_EQ(page->pasted(), u"https://sphere.test/join#\u2026"_s);
    // A claim link too: no alert, only the refusal.
    page->sphere().setProblem(std::nullopt);
    // The earlier sentence was cleared just above. Were it still there, the wait below would end
    // on it and prove nothing about the claim.
    opened.setClaim(ClaimLink{QUrl(u"https://sphere.test"_s), u"c0de"_s});
    ASSERT_TRUE(waitUntil([&] { return page->sphere().problem().has_value(); }));
    EXPECT_FALSE(page->claiming());
    settle(*page);
}

TEST_F(SettingsPageTest, APreviewOfAReplacedInvitationIsDropped)
{
    // With sphere.test configured its links need no trust, so the preview is asked for as soon as
    // the link is opened.
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    // The 300 milliseconds leave room to replace the card while this answer is on its way.
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview",
              SphereAnswer{200, R"({"name":"Acme Corp","member_count":4})", {}, 300ms});
    auto page = make();
    page->setPasted(goodLink);
    page->openPastedLink();
    // The first request has to have reached the server before the card is replaced; dismissed
    // earlier, it might not have been sent and there would be no late answer to drop.
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/v0.1/spheres/acme/invitations/i1/preview") == 1; }));
    // Another link takes the card while the server is still answering about the first.
    page->dismissInvite();
    page->setPasted(u"https://sphere.test/join#sphere=acme&id=i2&secret=x&name=Other"_s);
    page->openPastedLink();
    // Waiting here lets the late answer arrive. If it were matched to whatever card is open, "Acme
    // Corp" and its 4 members would now stand on the invitation "Other".
    settle(*page);
    ASSERT_TRUE(page->invite());
    EXPECT_EQ(page->invite()->name, u"Other"_s);
    EXPECT_FALSE(page->invite()->members);

    // Unreplaced, the answer fills the card.
    page->dismissInvite();
    // The link itself says "Acme", so the name "Acme Corp" and the count of 4 can only come from
    // the server's answer.
    page->setPasted(goodLink);
    page->openPastedLink();
    settle(*page);
    EXPECT_EQ(page->invite()->name, u"Acme Corp"_s);
    EXPECT_EQ(page->inviteAbout(),
              u"Acme Corp's Talvos can ask yours for a review or a question. You decide what it answers. 4 Talvos are "
              u"in it."_s);
}

// An opened claim link leads to a question and no more. endClaim(false) drops it, endClaim(true)
// sends it, and after either the same link can be opened again.
TEST_F(SettingsPageTest, AClaimIsSentOnlyWhenConfirmed)
{
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    const ClaimLink link{QUrl(u"https://sphere.test"_s), u"c0de"_s};
    auto page = make();
    page->setActive(true);

    opened.setClaim(link);
    ASSERT_TRUE(waitUntil([&] { return page->claiming().has_value(); }));
    // The link is taken when the question appears, not when it is answered, so a refusal leaves
    // nothing waiting.
    EXPECT_FALSE(opened.claim());
    EXPECT_EQ(page->claimTitle(), u"Claim the Talvosphere at sphere.test?"_s);
    EXPECT_EQ(page->claimMessage(),
              u"Talvo makes its operator token, sends it to sphere.test once with the link's code, keeps it in your "
              u"keyring under sphere.test, and makes it your Talvosphere server. Claim it only if you just started "
              u"that server."_s);
    page->endClaim(false);
    EXPECT_FALSE(page->claiming());
    EXPECT_EQ(sent("POST", "/v0.1/claim"), 0);

    // A refused claim changes neither the field nor the sheet.
    server.on("POST", "/v0.1/claim", SphereAnswer{409, R"({"error":"claimed"})"});
    opened.setClaim(link);
    ASSERT_TRUE(waitUntil([&] { return page->claiming().has_value(); }));
    page->endClaim(true);
    // The failure is reported by host, and the test waits for it before it looks at the field and
    // the sheet, which would be unchanged anyway while the answer was outstanding.
    ASSERT_TRUE(waitUntil([&] { return host.problem().has_value(); }));
    EXPECT_TRUE(page->serverText().isEmpty());
    EXPECT_FALSE(page->creating());

    server.on("POST", "/v0.1/claim", SphereAnswer{200, R"({"claimed":true})"});
    opened.setClaim(link);
    ASSERT_TRUE(waitUntil([&] { return page->claiming().has_value(); }));
    page->endClaim(true);
    // Success opens the sheet for creating a workspace with the claimed server already filled in,
    // as a new server has none to join yet.
    ASSERT_TRUE(waitUntil([&] { return page->creating(); }));
    EXPECT_EQ(page->serverText(), u"https://sphere.test"_s);
    // One for the refused claim and one for the accepted; the one that was called off sent
    // nothing.
    EXPECT_EQ(sent("POST", "/v0.1/claim"), 2);
    page->setActive(false);
    settle(*page);
}

// The host has to pass the public address rules, the path has to be exactly /join, and the id
// can't be left out. "for" and "talvi" name one person together: either alone spoils the link,
// both together are accepted.
TEST_F(SettingsPageTest, OnlyAPublicHttpsInvitationLinkOpens)
{
    const QString fields = u"#sphere=acme&id=i1&secret=s&name=Acme"_s;
    const struct
    {
        QString text;
        bool opens;
    } cases[] = {
        {u"  \n"_s + goodLink + u" \n"_s, true},
        {u"http://sphere.test/join"_s + fields, false},
        {u"https://sphere.local/join"_s + fields, false},
        {u"https://sphere.test/joinx"_s + fields, false},
        {u"https://sphere.test/join#sphere=acme&secret=s&name=Acme"_s, false},
        {u"https://sphere.test/join"_s + fields + u"&for=ann"_s, false},
        {u"https://sphere.test/join"_s + fields + u"&talvi=talvi-ann"_s, false},
        {u"https://sphere.test/join"_s + fields + u"&for=ann&talvi=talvi-ann"_s, true},
        {u" "_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto page = make();
        page->setPasted(c.text);
        EXPECT_TRUE(page->canOpenPasted()) << "a field of spaces still opens, to say why not";
        page->openPastedLink();
        EXPECT_EQ(page->invite().has_value(), c.opens);
        EXPECT_EQ(page->sphere().problem().has_value(), !c.opens);
        // The typed text stays after success and failure alike, so a bad link can be corrected in
        // place. The shortened form is for links that were opened from outside.
        EXPECT_EQ(page->pasted(), c.text);
        settle(*page);
        if (c.opens) {
            // Checked after settle, because the preview that follows opening is an action too, and
            // a sentence it left would show on the card.
            EXPECT_FALSE(page->sphere().problem()) << "the preview's end clears the sentence";
        }
    }
}

// With no server configured there is no preview, so the card rests on the link alone and says so:
// "The link says". An empty "by" is treated like a missing one, or the headline would have a gap
// where the name belongs.
TEST_F(SettingsPageTest, TheCardSaysWhatTheLinkSays)
{
    const struct
    {
        QString extra;
        QString headline;
        QString about;
        std::optional<QString> domain;
    } cases[] = {
        {u"&by="_s, u"The link says you're invited."_s, {}, std::nullopt},
        {u"&by=Ann"_s, u"The link says Ann invited you."_s, {}, std::nullopt},
        {u"&domain=acme.example"_s, u"The link says you're invited."_s, {}, u"For @acme.example accounts"_s},
    };
    for (const auto &c : cases) {
        auto page = make();
        page->setPasted(u"https://sphere.test/join#sphere=acme&id=i1&secret=s&name=Acme"_s + c.extra);
        page->openPastedLink();
        settle(*page);
        EXPECT_EQ(page->inviteHeadline(), c.headline);
        // No count of members here, since a link doesn't carry one; the sentence about it is added
        // when the server has answered.
        EXPECT_EQ(page->inviteAbout(),
                  u"Acme's Talvos can ask yours for a review or a question. You decide what it answers."_s);
        EXPECT_EQ(page->inviteDomainLabel(), c.domain);
        if (c.domain) {
            EXPECT_EQ(
                page->inviteDomainAbout(),
                u"Talvo asks you to sign in with Google first, so sphere.test can check you're at acme.example."_s);
        }
    }
    // The member count as the server tells it.
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    // Zero is an answer and gets its sentence, unlike a missing count. One takes the singular, "1
    // Talvo is".
    for (const auto &[count, words] :
         {std::pair{0, u" 0 Talvos are in it."_s}, std::pair{1, u" 1 Talvo is in it."_s}}) {
        server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview",
                  SphereAnswer{200, QByteArray(R"({"member_count":)") + QByteArray::number(count) + "}"});
        auto page = make();
        page->setPasted(goodLink);
        page->openPastedLink();
        settle(*page);
        EXPECT_TRUE(page->inviteAbout().endsWith(words)) << page->inviteAbout().toStdString();
    }
}

// A link to a server other than the configured one carries a warning. Trusting it does two things:
// it allows joining, and it lets the page ask that server for the preview.
TEST_F(SettingsPageTest, AWarnedLinkJoinsOnlyOnceTrustedAndEachTickAsksAgain)
{
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{200, R"({"name":"Acme"})"});
    auto page = make();
    page->setPasted(goodLink);
    page->openPastedLink();
    settle(*page);
    ASSERT_TRUE(page->invite()->serverWarning()) << "no server is configured";
    EXPECT_FALSE(page->canJoin());
    EXPECT_EQ(sent("POST", "/v0.1/spheres/acme/invitations/i1/preview"), 0);
    page->setTrusted(true);
    // Read before the preview has answered: the tick alone allows joining, and a slow server
    // doesn't hold it up.
    EXPECT_TRUE(page->canJoin());
    settle(*page);
    page->setTrusted(false);
    EXPECT_FALSE(page->canJoin());
    settle(*page);
    page->setTrusted(true);
    settle(*page);
    // Two ticks, two previews. Taking the tick away asks nothing, and the answer to the first tick
    // isn't kept for the second.
    EXPECT_EQ(sent("POST", "/v0.1/spheres/acme/invitations/i1/preview"), 2);

    // The configured server's own link needs no trust.
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    // The card is opened anew after the setting has changed, from the link still in the field, so
    // that it is judged against the server configured now.
    page->dismissInvite();
    page->openPastedLink();
    EXPECT_TRUE(page->canJoin());
    settle(*page);
    EXPECT_EQ(sent("POST", "/v0.1/spheres/acme/invitations/i1/preview"), 3);
}

// The text is trimmed and loses its closing slash before the rules are applied. " / " is empty
// after that, which isn't an error but the way to remove the setting.
TEST_F(SettingsPageTest, SavesOnlyAPublicHttpsServerAddress)
{
    const QString onlyName =
        u"A Talvosphere's address is https:// and its name only, like "_s + SphereServer::exampleAddress + u"."_s;
    const QString scheme = u"A Talvosphere's address starts with https://."_s;
    const struct
    {
        QString typed;
        std::optional<QString> stored; // none: the key is gone
        std::optional<QString> problem;
    } cases[] = {
        {u"  https://sphere.example.com/ \n"_s, u"https://sphere.example.com"_s, std::nullopt},
        {u"https://sphere.example.com/path"_s, u"https://before.example.com"_s, onlyName},
        {u"https://sphere.example.com?x=1"_s, u"https://before.example.com"_s, onlyName},
        {u"sphere.example.com"_s, u"https://before.example.com"_s, scheme},
        {u"http://sphere.example.com"_s, u"https://before.example.com"_s, scheme},
        {u"https://exa mple.com"_s, u"https://before.example.com"_s, scheme},
        {u"::not an address::"_s, u"https://before.example.com"_s, scheme},
        {u" / "_s, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A saved address to start from. A refused one has to leave it as it was, which a row
        // starting from nothing could not show.
        Settings::shared().setValue(u"sphereServer"_s, u"https://before.example.com"_s);
        auto page = make();
        page->setServerText(c.typed);
        EXPECT_TRUE(page->canSaveServer());
        page->saveServerAddress();
        EXPECT_EQ(page->sphere().problem(), c.problem);
        EXPECT_EQ(Settings::shared().contains(u"sphereServer"_s), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(Settings::shared().stringValue(u"sphereServer"_s), *c.stored);
        }
        // A refused text stays as typed, so it can be corrected; an accepted one is replaced by
        // its stored form, without spaces or the closing slash.
        EXPECT_EQ(page->serverText(), c.problem ? c.typed : c.stored.value_or(QString()));
        EXPECT_FALSE(page->canSaveServer() && !c.problem) << "once saved, Save waits for a change";
    }
    // Any difference enables Save, spaces too.
    auto page = make();
    page->setServerText(u"https://before.example.com "_s);
    EXPECT_TRUE(page->canSaveServer());
    // The last row removed the setting, so an empty field is equal to what is saved and there is
    // nothing to save.
    page->setServerText(QString());
    EXPECT_FALSE(page->canSaveServer());
}

// The steps build on one another: deploying makes and copies the token, checking confirms the
// host, and using it hands over the token and saves the address. notMine() takes back the
// confirmation, so the check has to be made again.
TEST_F(SettingsPageTest, OwnServerDeployCheckAndUse)
{
    server.on("GET", "/v0.1/health", SphereAnswer{200, R"({"ok":true})"});
    // While the server is being checked, an attempt to create a workspace is refused with 401. The
    // answer is changed to 201 before the server is used.
    server.on("POST", "/v0.1/spheres", SphereAnswer{401, {}});
    auto page = make();
    EXPECT_EQ(page->deployAbout(),
              u"Your own Talvosphere, on your Cloudflare account. Talvo copies the token it needs, "
              u"for you to paste there."_s);
    page->deployOwnServer();
    EXPECT_EQ(pages, QList<QUrl>{HostOwn::deployPage});
    ASSERT_TRUE(host.made());
    EXPECT_TRUE(page->deployAbout().startsWith(u"Talvo copied your Talvosphere's operator token"_s));
    // With no browser the page's address is given, and the token stays what was copied.
    browser = false;
    // The token was made by the first call. Without a browser the text changes and the address is
    // shown to be opened by hand; the next call that finds a browser removes both again.
    page->deployOwnServer();
    EXPECT_EQ(page->deployAbout(),
              u"Talvo couldn't find a browser to open Cloudflare's page. Open the address below in a browser. "
              u"Talvo copied your Talvosphere's operator token, on this computer only: paste it where Cloudflare "
              u"asks for SPHERE_OPERATOR_TOKEN."_s);
    EXPECT_EQ(page->deployAddress(), HostOwn::deployPage.toString(QUrl::FullyEncoded));
    browser = true;
    page->deployOwnServer();
    EXPECT_TRUE(page->deployAbout().startsWith(u"Talvo copied your Talvosphere's operator token"_s));
    EXPECT_EQ(page->deployAddress(), std::nullopt);

    host.setAddress(u"sphere.test/"_s);
    page->checkOwnServer();
    ASSERT_TRUE(waitUntil([&] { return page->confirmedHost().has_value(); }));
    EXPECT_EQ(page->confirmedHost(), u"sphere.test"_s);
    EXPECT_EQ(page->useAbout(),
              u"Talvo sends it the token it copied, keeps the token in your keyring under "
              u"sphere.test, and makes it your Talvosphere server."_s);
    page->notMine();
    EXPECT_FALSE(page->confirmedHost());

    page->checkOwnServer();
    ASSERT_TRUE(waitUntil([&] { return page->confirmedHost().has_value(); }));
    server.on("POST", "/v0.1/spheres", SphereAnswer{201, R"({"sphere":"x"})"});
    page->useOwnServer();
    ASSERT_TRUE(waitUntil([&] { return page->creating(); }));
    EXPECT_EQ(page->serverText(), u"https://sphere.test"_s);
    EXPECT_EQ(Settings::shared().stringValue(u"sphereServer"_s), u"https://sphere.test"_s);
    // Using the server has saved the address as well as filled the field, so the two are equal and
    // Save has nothing to do.
    EXPECT_FALSE(page->canSaveServer());
}

// Two conditions, tested one after the other: a server in the settings and an answer from the
// runner. The hint speaks of the first alone, so it is gone while creating is still impossible.
TEST_F(SettingsPageTest, CreatingWaitsForTheRunnersAnswerAndAServer)
{
    auto page = make();
    EXPECT_EQ(page->createHint(), u"Set the server below first."_s);
    // The setting is changed under a living page, and the hint follows at once because it is
    // worked out anew when asked for.
    Settings::shared().setValue(u"sphereServer"_s, u"https://sphere.test"_s);
    EXPECT_FALSE(page->createHint());
    EXPECT_FALSE(page->canCreate()) << "the runner has not answered yet";
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    refreshOnce(*page);
    EXPECT_TRUE(page->canCreate());
    page->setCreating(true);
    page->created();
    EXPECT_FALSE(page->creating());
    settle(*page);
}

TEST_F(SettingsPageTest, ANameIsSentOnlyWhenItIsANewOneOfAtMostAHundredCharacters)
{
    answerWorkspace(true, true);
    server.on("PATCH", "/v0.1/spheres/acme", SphereAnswer{200, "{}"}, "admin");
    auto page = make();
    refreshOnce(*page);
    ASSERT_EQ(page->nameText(), u"Acme"_s);
    QString hundred;
    // The limit counts characters as a reader sees them. These 100 are 200 UTF-16 units, so a
    // check of QString's size would refuse a name that is allowed.
    for (int i = 0; i < 100; ++i)
        hundred += u"e\u0301"_s; // two code points, one character
    const struct
    {
        const char *name;
        QString typed;
        bool sent;
    } cases[] = {
        {"only spaces", u"   "_s, false},
        {"the same name with spaces", u" Acme \n"_s, false},
        {"101 characters", hundred + u"x"_s, false},
        {"100 characters", hundred, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = sent("PATCH", "/v0.1/spheres/acme");
        page->setNameText(c.typed);
        page->saveName();
        if (!c.sent) {
            // A name that isn't sent is put back to the workspace's own, whether it was blank,
            // unchanged or too long; no sentence explains it.
            EXPECT_EQ(page->nameText(), u"Acme"_s);
            EXPECT_FALSE(page->sphere().busy());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return page->saved(); }));
        EXPECT_TRUE(page->sphere().busy()) << "the page stays disabled while Saved shows";
        EXPECT_EQ(sent("PATCH", "/v0.1/spheres/acme") - before, 1);
        // "Saved" lasts 2000 milliseconds on the hand clock: still there after 1999, gone with one
        // more. Real time spent waiting doesn't shorten it.
        clock.advance(1999ms);
        EXPECT_TRUE(page->saved());
        clock.advance(1ms);
        // Moving the clock wakes the waiting task, but the page is free again only when that task
        // has run to its end, so this is waited for.
        ASSERT_TRUE(waitUntil([&] { return !page->sphere().busy(); }));
        EXPECT_FALSE(page->saved());
        EXPECT_FALSE(page->sphere().problem());
    }
}

// The first part works on plain values and needs no page; the second reads roles from an answered
// workspace, as they depend on who is looking and on the server's age.
TEST_F(SettingsPageTest, MemberRowsSayTheirKeysAndRoles)
{
    SphereMember bo{u"talvi-bo"_s, u"bo"_s, u"Bo's Talvo"_s, true, {}, std::nullopt, std::nullopt, false};
    const struct
    {
        const char *name;
        std::function<void(SphereMember &)> change;
        QString detail;
        std::optional<QString> key; // shown whole on a line of its own
    } details[] = {
        {"no key", [](SphereMember &) {}, u"bo"_s, std::nullopt},
        {"removed, with a key", [](SphereMember &m) { m.active = false, m.fingerprint = u"k1"_s; },
         u"bo \u00b7 removed \u00b7 key not compared yet"_s, u"k1"_s},
        {"compared", [](SphereMember &m) { m.fingerprint = u"k1"_s, m.verified = true; }, u"bo"_s, u"k1"_s},
        {"changed", [](SphereMember &m) { m.fingerprint = u"k1"_s, m.changedTo = u"k2"_s; },
         u"bo \u00b7 their key changed to the one below. Your Talvo doesn't trust them until you compare it with bo, "
         u"in person or by phone, and accept it."_s,
         u"k2"_s},
    };
    for (const auto &c : details) {
        // A copy, so that one row's key or change doesn't carry over into the next.
        SphereMember m = bo;
        c.change(m);
        EXPECT_EQ(SphereSettingsModel::memberDetail(m), c.detail) << c.name;
        // When a key has changed, the line shows the new one, k2, and not the pinned k1, because
        // the new one is what has to be compared.
        EXPECT_EQ(SphereSettingsModel::memberKey(m), c.key) << c.name;
    }

    // The last admin is offered no way to stop, as the workspace would be left without one; with a
    // second admin the offer appears. An old server and a viewer who isn't an admin leave the role
    // without an action.
    const struct
    {
        const char *name;
        bool admin;
        bool current;
        QStringList admins;
        QString owner; // empty: this Talvo's own row
        SphereSettingsModel::Role role;
    } roles[] = {
        {"the last admin's own row", true, true, {}, {}, {u"Admin"_s, std::nullopt, false}},
        {"one of two admins, own row", true, true, {u"bo"_s}, {}, {u"Admin"_s, u"Stop being an admin"_s, false}},
        {"another admin", true, true, {u"bo"_s}, u"bo"_s, {u"Admin"_s, u"Remove as admin"_s, false}},
        {"a member", true, true, {u"bo"_s}, u"cy"_s, {u"Member"_s, u"Make admin"_s, true}},
        {"an old server", true, false, {u"bo"_s}, u"cy"_s, {u"Member"_s, std::nullopt, true}},
        {"seen by a member", false, true, {u"bo"_s}, u"bo"_s, {u"Admin"_s, std::nullopt, false}},
    };
    for (const auto &c : roles) {
        SCOPED_TRACE(c.name);
        QStringList admins = c.admins;
        // The rows name the other admins, and this Talvo joins the list when it is one. The first
        // row thus has the owner alone, the second two admins.
        if (c.admin)
            admins.prepend(owner);
        answerWorkspace(c.admin, c.current, {member(u"bo"_s), member(u"cy"_s)}, admins);
        auto page = make();
        refreshOnce(*page);
        EXPECT_EQ(page->role(c.owner.isEmpty() ? owner : c.owner, c.owner.isEmpty()), c.role);
    }
}

TEST_F(SettingsPageTest, AnAcceptedKeyIsPinnedAndItsFailureShows)
{
    answerWorkspace(false, true, {member(u"bo/x"_s)});
    // Set after answerWorkspace, which answers with no pins. A fingerprint k1 with changedTo k2 is
    // a key that was accepted once and is now another.
    runner.on("GET", "/v1/talvid/sphere/pins",
              FakeAnswer::json(200, R"([{"owner":"bo/x","fingerprint":"k1","changedTo":"k2"}])"));
    auto page = make();
    refreshOnce(*page);
    ASSERT_EQ(page->sphere().members().size(), 1);
    EXPECT_FALSE(page->footer(Group::members)) << "a changed key does not call for the trust note";
    page->compare(u"talvi-bo/x"_s);
    ASSERT_TRUE(page->comparing());
    EXPECT_EQ(page->compareTitle(), u"Does bo/x read you this key?"_s);
    // The question shows k2, the key the user is to accept, as asking about the pinned k1 would
    // confirm a key that is no longer used.
    EXPECT_EQ(page->compareMessage(),
              u"k2\n\nCompare it with bo/x in person or by phone, every character. Your Talvo "
              u"trusts their Talvo with this key."_s);

    // The owner's slash is encoded as %2F, so "bo/x" stays one segment of the path.
    runner.on("POST", "/v1/talvid/sphere/pins/bo%2Fx", FakeAnswer::json(500, R"({"error":"pins are full"})"));
    page->acceptComparedKey();
    // The question closes as soon as it is answered, before the runner has replied, so a failure
    // has to show elsewhere: in the page's problem.
    EXPECT_FALSE(page->comparing());
    settle(*page);
    ASSERT_TRUE(page->sphere().problem()) << "a failed acceptance says so";
    // After settling, the pin is still the runner's last request: a failed acceptance is not
    // followed by a refresh.
    EXPECT_EQ(runner.requests().constLast().target, "/v1/talvid/sphere/pins/bo%2Fx");
    EXPECT_EQ(QJsonDocument::fromJson(runner.requests().constLast().body).object(),
              (QJsonObject{{u"fingerprint"_s, u"k2"_s}}));

    runner.on("POST", "/v1/talvid/sphere/pins/bo%2Fx", FakeAnswer::json(200, "{}"));
    // The failure ended the comparison, so trying again begins with the question.
    page->compare(u"talvi-bo/x"_s);
    page->acceptComparedKey();
    settle(*page);
    EXPECT_FALSE(page->sphere().problem());
}

// The member group has one footer for two messages. An uncompared key calls for the trust note; a
// problem the runner reports takes its place, though the uncompared key is still there.
TEST_F(SettingsPageTest, TheTrustNoteAndTheLastProblemShareTheFooter)
{
    answerWorkspace(false, true, {member(u"bo"_s)});
    runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, R"([{"owner":"bo","fingerprint":"k1"}])"));
    auto page = make();
    refreshOnce(*page);
    EXPECT_EQ(page->footer(Group::members), SphereSettingsModel::trustNote);
    answerMembership(membership(QJsonObject{{u"lastError"_s, u"the relay is down"_s}}));
    refreshOnce(*page);
    EXPECT_EQ(page->footer(Group::members), u"Last problem with the Talvosphere: the relay is down"_s);
}

TEST_F(SettingsPageTest, OnlyTheExactNameDeletes)
{
    answerWorkspace(true, true, {member(u"bo"_s), member(u"cy"_s)});
    // The server refuses, so the workspace stays and the same page can go through the rows. The
    // refusal also gives the sentence checked at the end.
    server.on("DELETE", "/v0.1/spheres/acme", SphereAnswer{500, R"({"error":"not today"})"}, "admin");
    auto page = make();
    refreshOnce(*page);
    EXPECT_EQ(page->deleteMessage(),
              u"This deletes Acme for all 3 members, cancels open invites and erases everything its Talvos shared. "
              u"You can\u2019t undo this. Type its name to confirm."_s);
    // The comparison allows no other case and no spaces around the name. No value means the
    // question was cancelled, an empty one that nothing was typed; neither deletes.
    const struct
    {
        std::optional<QString> typed;
        bool sent;
    } cases[] = {{u"acme"_s, false}, {u"Acme "_s, false}, {std::nullopt, false}, {QString(), false}, {u"Acme"_s, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.value_or(u"(cancelled)"_s).toStdString());
        page->startDelete();
        EXPECT_TRUE(page->deleting());
        page->endDelete(c.typed);
        EXPECT_FALSE(page->deleting());
        settle(*page);
        // The count runs over the whole test, and the row that sends is the last, so a request
        // from an earlier row would show here as 1 instead of 0.
        EXPECT_EQ(sent("DELETE", "/v0.1/spheres/acme"), c.sent ? 1 : 0);
    }
    EXPECT_EQ(page->sphere().problem(), u"The Talvosphere refused it: not today"_s);
}

// A problem is remembered with where it came from. One from a refresh is out of date when the next
// refresh succeeds, but one from the user's action would vanish within 20 milliseconds here,
// before it could be read.
TEST_F(SettingsPageTest, ARefreshsProblemGoesWithTheNextGoodRefreshAnActionsStays)
{
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(503, R"({"error":"The engine isn't running."})"));
    auto page = make(20ms);
    page->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return page->sphere().problem().has_value(); }));
    EXPECT_EQ(page->groups().constFirst(), Group::join);
    EXPECT_EQ(page->problem(Group::join), u"The engine isn't running."_s);

    // The answers change under a page that goes on asking, so nothing but its next refresh can
    // clear the sentence and show the workspace.
    answerWorkspace(true, true);
    ASSERT_TRUE(waitUntil([&] { return !page->sphere().problem() && page->joined(); }));

    // An action's failure stays through the refreshes after it.
    server.on("DELETE", "/v0.1/spheres/acme/image", SphereAnswer{500, R"({"error":"no picture here"})"}, "admin");
    page->removePicture();
    ASSERT_TRUE(waitUntil([&] { return page->sphere().problem().has_value(); }));
    const qsizetype asked = runner.requests().size();
    // Three more requests to the runner prove that refreshing went on after the failure; without
    // them the sentence might have stayed merely because nothing had happened.
    ASSERT_TRUE(waitUntil([&] { return runner.requests().size() > asked + 2; }));
    // The sentence is shown at the page's first group, which was the join group before and is the
    // name and picture now that the workspace is joined.
    EXPECT_EQ(page->problem(Group::namePicture), u"The Talvosphere refused it: no picture here"_s);
    // Hidden first, then settled: with so short an interval a shown page would soon begin another
    // refresh.
    page->setActive(false);
    settle(*page);
}

// The runner's text is passed on unchanged, even a bare word, with nothing put in front of it.
// Only an answer without a body gets a sentence made here, from its status.
TEST_F(SettingsPageTest, ARunnersRefusalReadsInItsOwnWords)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        QString problem;
    };
    const Case cases[] = {
        {"a bare word", 403, R"({"error":"forbidden"})", u"forbidden"_s},
        {"a word refusing the device", 401, R"({"error":"unauthorized"})", u"unauthorized"_s},
        {"words beginning with the runner's name", 502,
         R"({"error":"talvid couldn't reach the Talvosphere at https://sphere.example.net: timed out"})",
         u"talvid couldn't reach the Talvosphere at https://sphere.example.net: timed out"_s},
        {"no body", 500, {}, u"The runner answered 500."_s},
        {"the runner's sentence", 409, R"({"error":"Leave your Talvosphere first."})",
         u"Leave your Talvosphere first."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(c.status, c.body));
        // A new page for each row starts without a problem, so the wait below can't end on the
        // sentence of the row before.
        auto page = make(1h);
        page->setActive(true);
        ASSERT_TRUE(waitUntil([&] { return page->sphere().problem().has_value(); }));
        EXPECT_EQ(page->problem(Group::join), c.problem);
        page->setActive(false);
        settle(*page);
    }

    // A runner without workspace endpoints answers 404: a state of its own, with no sentence.
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(404, R"({"error":"not found"})"));
    auto page = make(1h);
    page->setActive(true);
    // There is no sentence to wait for in this case, so the test waits for offered() to turn
    // false, which leaves the one group that says workspaces are unavailable.
    ASSERT_TRUE(waitUntil([&] { return !page->sphere().offered(); }));
    settle(*page);
    EXPECT_EQ(page->groups(), QList<Group>{Group::unavailable});
    EXPECT_FALSE(page->sphere().problem());
    page->setActive(false);
    settle(*page);
}

// Being shown is what makes the page work: hidden, it neither refreshes nor takes a link that is
// opened.
TEST_F(SettingsPageTest, AHiddenPageAsksNothing)
{
    answerMembership(membership(QJsonObject{{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}));
    auto page = make(10ms);
    page->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return runner.requests().size() >= 3; })) << "it asks again and again while shown";
    page->setActive(false);
    settle(*page);
    // Counted after settling, because a refresh already under way when the page was hidden may
    // still add its requests.
    const qsizetype asked = runner.requests().size();
    opened.setInvite(*InviteLink::parse(goodLink));
    // A later request is put through the runner, so a refresh wrongly started in the meantime
    // would be counted with it. One more than before means that the page itself asked nothing.
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.requests().size(), asked + 1) << "only the later request";
    EXPECT_TRUE(opened.invite()) << "the link waits for the page to show";
}

} // namespace
} // namespace talvo
