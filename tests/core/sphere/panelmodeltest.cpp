// The workspace panel's state: its name, count and menu, what its members section says, the
// refresh that runs while it shows and its decision, and resending invitations.
#include "core/platform/privatefile.h"
#include "core/sphere/spherepanelmodel.h"

#include "spherefixture.h"
#include "support/handclock.h"
#include "support/seededsphere.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Body = SpherePanelModel::Body;
using Kind = SpherePanelModel::MenuItem::Kind;
using test::FakeAnswer;
using test::SphereAnswer;
using test::waitUntil;

// Takes the mails a resend would open in the user's mail application.
class Mails : public QObject
{
    Q_OBJECT
public:
    // The handler holds for the whole process and calls the slot by its name as text. Renaming
    // open(), or taking it out of the slots, would still compile, but no mail would arrive here.
    Mails() { QDesktopServices::setUrlHandler(u"mailto"_s, this, "open"); }
    // Takes the handler down with the object, so the next test can set its own.
    ~Mails() override { QDesktopServices::unsetUrlHandler(u"mailto"_s); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Wraps a model the test has filled itself. There is no runner, callback or sleep, so this suits
// panels that are never shown, and the interval of an hour keeps the refresh timer out of the
// test.
SpherePanelModel::Parts over(std::shared_ptr<SphereModel> sphere)
{
    SpherePanelModel::Parts parts;
    parts.sphere = std::move(sphere);
    parts.interval = 1h;
    return parts;
}

// The values are given by position and must follow the order of SphereMember's fields. The talvi
// id is derived from the owner: "bo" gives "talvi-bo".
SphereMember member(const QString &owner)
{
    return {u"talvi-"_s + owner, owner, owner + u"'s Talvo"_s, true, {}, std::nullopt, std::nullopt, false};
}

TEST(PanelModelTest, NameCountAndMenuFollowTheWorkspace)
{
    // Each case fills a fresh model and states what the panel makes of it. A joined workspace adds
    // a second label to the menu, and only the plain member is offered to leave. An invitation not
    // yet accepted looks the same as no workspace.
    struct Case
    {
        const char *what;
        std::function<void(test::SeededSphere &)> seed;
        QString name;
        QString count;
        QList<Kind> menu;
    } cases[] = {
        {"no workspace",
         [](test::SeededSphere &) {},
         u"Talvosphere"_s,
         u"1 member"_s,
         {Kind::label, Kind::divider, Kind::settings}},
        {"a member, no name from the server",
         [](test::SeededSphere &s) {
             // Without a name from the server the panel shows the sphere's id, "acme". The count
             // adds the person to the other members, so bo and cy make "3 members" and an empty
             // list still makes "1 member".
             s.seedJoined(u"ann"_s, u"acme"_s, std::nullopt);
             s.seedAdmin(false, false, {}); // read, and no admin named
             s.setMembers({member(u"bo"_s), member(u"cy"_s)});
         },
         u"acme"_s,
         u"3 members"_s,
         {Kind::label, Kind::label, Kind::divider, Kind::settings, Kind::divider, Kind::leave}},
        {"an admin",
         [](test::SeededSphere &s) {
             s.seedJoined(u"ann"_s, u"acme"_s, u"Acme & Co"_s);
             s.seedAdmin(true, true, {u"ann"_s});
         },
         u"Acme & Co"_s,
         u"1 member"_s,
         {Kind::label, Kind::label, Kind::divider, Kind::settings}},
        {"invited, not joined",
         [](test::SeededSphere &s) {
             SphereMembership invited;
             invited.state = u"invited"_s;
             invited.owner = u"ann"_s;
             s.setMembership(invited);
         },
         u"Talvosphere"_s,
         u"1 member"_s,
         {Kind::label, Kind::divider, Kind::settings}},
    };
    for (const Case &c : cases) {
        auto sphere = std::make_shared<test::SeededSphere>();
        c.seed(*sphere);
        SpherePanelModel panel(over(sphere));
        EXPECT_EQ(panel.name(), c.name) << c.what;
        EXPECT_EQ(panel.countText(), c.count) << c.what;
        QList<Kind> kinds;
        for (const auto &item : panel.menuItems())
            kinds.append(item.kind);
        EXPECT_EQ(kinds, c.menu) << c.what;
        EXPECT_EQ(panel.menuItems().constFirst().text, c.name) << c.what;
        if (kinds.contains(Kind::leave)) {
            EXPECT_EQ(panel.menuItems().constLast().text, u"Leave "_s + c.name) << c.what;
            // The second label uses the sphere's id and its server's host, not the display name.
            EXPECT_EQ(panel.menuItems().at(1).text, u"acme on sphere.example.com"_s) << c.what;
        }
        // Called in each case, also where the menu has no such item: startLeave() has to check for
        // itself and must not rely on the menu.
        panel.startLeave();
        EXPECT_EQ(panel.leaving(), kinds.contains(Kind::leave)) << c.what << ": leave only where offered";
    }
}

TEST(PanelModelTest, FoldingHidesTheWholeBodyAndTheInvitedHeaderNeedsInvitations)
{
    auto sphere = std::make_shared<test::SeededSphere>();
    SpherePanelModel panel(over(sphere));
    // Nothing has been loaded yet, so the body is a placeholder and not an empty list of members.
    EXPECT_EQ(panel.body(), Body::bones);
    // The problem is set before folding, to show that a folded panel holds it back although the
    // model still has it.
    sphere->setProblem(u"Broken."_s);
    panel.setFolded(true);
    EXPECT_EQ(panel.body(), Body::folded);
    EXPECT_FALSE(panel.shownProblem());

    // Both an unset list and an empty one leave the header out; only a list with an entry brings
    // it up.
    for (const auto &invitations :
         {std::optional<QList<SphereInvitation>>(), std::optional(QList<SphereInvitation>())}) {
        sphere->setInvitations(invitations);
        EXPECT_FALSE(panel.showsInvited());
    }
    sphere->setInvitations(QList<SphereInvitation>{{u"i1"_s, std::nullopt, u"a@x.org"_s, 1, 0, std::nullopt}});
    EXPECT_TRUE(panel.showsInvited());
    EXPECT_EQ(panel.invitedCount(), 1);
}

class PanelRefreshTest : public test::SphereFixture
{
protected:
    // Builds a panel that talks to the fixture's runner. The refresh interval runs in real time,
    // while the waits given to parts.sleep end only when a test moves the hand clock. The callback
    // counts into this fixture, so the panel must not outlive it.
    std::unique_ptr<SpherePanelModel> make(std::chrono::milliseconds interval)
    {
        SpherePanelModel::Parts parts;
        parts.runner = source();
        parts.left = [this] { ++left; };
        parts.sleep = clock.sleep();
        parts.interval = interval;
        return std::make_unique<SpherePanelModel>(std::move(parts));
    }
    // Answers everything a refresh asks for in a joined workspace. The fixture's owner is named as
    // an admin, and there are two invitations, "a" and "b", given by id without an address.
    // Calling it again during a test replaces the earlier answers.
    void answerWorkspace(const QJsonArray &members = {})
    {
        answerMembership(membership());
        server.on("GET", "/v0.1/spheres/acme",
                  SphereAnswer{200, R"({"name":"Acme","admins":[")" + owner.toUtf8() + R"("]})"}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members",
                  SphereAnswer{200, QJsonDocument(QJsonObject{{u"members"_s, members}}).toJson()}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/invitations",
                  SphereAnswer{200, R"({"invitations":[{"invitation_id":"a"},{"invitation_id":"b"}]})"}, "admin");
        runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, "[]"));
    }
    // A refresh reads the membership, so the tests use these reads to tell how many refreshes ran.
    qsizetype membershipReads() const { return runner.count("GET", "/v1/talvid/sphere"); }

    // Lets a refresh due within `interval` come and end: a timer started now, twice as long to
    // pass a coarse timer's slack, fires after any the panel started before, and a refresh
    // started by then has sent all it asks once it is over.
    static bool passInterval(const SpherePanelModel &panel, std::chrono::milliseconds interval)
    {
        // The timer comes first. Asking refreshing() first could find the gap before a due refresh
        // has started and return too early.
        return test::passTimer(2 * interval) && waitUntil([&] { return !panel.refreshing(); });
    }

    test::HandClock clock;
    // How often a panel has reported that the workspace is no longer the person's.
    int left = 0;
};

TEST_F(PanelRefreshTest, AMembershipNotJoinedEndsThePanelOnce)
{
    // The membership exists but is revoked. That ends the panel, unlike having no membership at
    // all, which the next test covers.
    answerMembership(membership(QJsonObject{{u"state"_s, u"revoked"_s}}));
    auto panel = make(10ms);
    panel->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return panel->ended(); }));
    // Leaves time for a refresh that should not come. Without this wait the counts below would
    // hold even if the timer were still running.
    ASSERT_TRUE(passInterval(*panel, 10ms));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(membershipReads(), 1) << "no refresh after the finding";
    EXPECT_FALSE(panel->refreshScheduled());
    panel->setActive(false);
    panel->setActive(true);
    ASSERT_TRUE(passInterval(*panel, 10ms));
    EXPECT_EQ(membershipReads(), 1) << "showing it again asks nothing either";
}

TEST_F(PanelRefreshTest, WithoutAWorkspaceItRefreshesWhileShownAndNeverWhileHidden)
{
    answerMembership("null");
    auto panel = make(10ms);
    panel->setActive(true);
    // The first read comes from showing the panel, so three reads prove that the timer fired at
    // least twice more.
    ASSERT_TRUE(waitUntil([&] { return membershipReads() >= 3; }));
    EXPECT_TRUE(panel->loaded());
    EXPECT_EQ(panel->name(), u"Talvosphere"_s);
    // Having no workspace is an ordinary state: the panel goes on refreshing and does not report
    // that it was left.
    EXPECT_EQ(left, 0);
    panel->setActive(false);
    // Hiding the panel does not cut off a refresh that is already running. The count is taken only
    // once that has ended, or its read could come in later and look like a new one.
    ASSERT_TRUE(waitUntil([&] { return !panel->refreshing(); }));
    const qsizetype asked = membershipReads();
    ASSERT_TRUE(passInterval(*panel, 10ms));
    EXPECT_EQ(membershipReads(), asked);
    EXPECT_FALSE(panel->refreshScheduled()) << "a hidden panel runs no timer";
}

TEST_F(PanelRefreshTest, AFailedFirstRefreshShowsOnlyItsSentenceUntilAGoodOne)
{
    runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(503, R"({"error":"The engine isn't running."})"));
    auto panel = make(20ms);
    EXPECT_EQ(panel->body(), Body::bones);
    panel->setActive(true);
    // A refresh that failed counts as loaded too. From here the body has to tell "unknown" apart
    // from "nobody else".
    ASSERT_TRUE(waitUntil([&] { return panel->loaded(); }));
    EXPECT_EQ(panel->body(), Body::unknown) << "not \"Just you so far\": the members are unknown";
    EXPECT_EQ(panel->shownProblem(), u"The engine isn't running."_s);
    EXPECT_FALSE(panel->countShown());

    // The panel is still shown, so its own timer picks up the new answers; nothing in the test
    // asks for a refresh. With bo as the one other member the count becomes 2.
    answerWorkspace(QJsonArray{QJsonObject{{u"talvi"_s, u"talvi-bo"_s},
                                           {u"owner"_s, u"bo"_s},
                                           {u"status"_s, u"active"_s},
                                           {u"card"_s, QJsonObject{{u"name"_s, u"Bo's Talvo"_s}}}}});
    ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::members; }));
    EXPECT_FALSE(panel->shownProblem()) << "the next good refresh takes its sentence down";
    EXPECT_TRUE(panel->countShown());
    EXPECT_EQ(panel->countText(), u"2 members"_s);
    EXPECT_EQ(panel->name(), u"Acme"_s);
    // Ends the refreshing and waits for the last one, so that none is under way when the panel and
    // the fixture are taken down.
    panel->setActive(false);
    ASSERT_TRUE(waitUntil([&] { return !panel->refreshing(); }));
}

class PanelResendTest : public PanelRefreshTest
{
protected:
    PanelResendTest()
    {
        answerWorkspace();
        // The server's answer lists invitations by id only, and this file supplies the address for
        // each. It has to be there before a panel loads, or a resend would have no one to mail.
        writePrivateFileAtomically(R"({"a":"a@x.org","b":"b@x.org"})", SphereModel::invitedFile());
        // Each request makes a new id, "new1", then "new2". The delay is read when the request
        // arrives, so a test can still set it after loading.
        server.on(
            "POST", "/v0.1/spheres/acme/invitations",
            [this](const test::SphereRequest &) {
                ++made;
                return SphereAnswer{
                    200, R"({"invitation_id":"new)" + QByteArray::number(made) + R"(","secret":"s"})", {}, postDelay};
            },
            "admin");
        // Only the two old invitations can be deleted here, since a resend makes a new one and
        // then removes the one it replaces.
        for (const QByteArray id : {"a", "b"})
            server.on("DELETE", "/v0.1/spheres/acme/invitations/" + id, SphereAnswer{200, "{}"}, "admin");
    }
    // Lets one refresh run and hides the panel again, so that no later refresh mixes with the
    // resend under test. Both invitations must be known by then, because resend() is called with
    // their ids.
    void loadOnce(SpherePanelModel &panel)
    {
        panel.setActive(true);
        ASSERT_TRUE(waitUntil([&] { return panel.loaded() && !panel.refreshing(); }));
        panel.setActive(false);
        ASSERT_EQ(panel.invitedCount(), 2);
    }
    // Counts from the server's record of requests, so a DELETE shows as soon as it has arrived,
    // whatever becomes of its answer.
    qsizetype deletes(const QByteArray &id) const
    {
        return std::count_if(server.requests().cbegin(), server.requests().cend(), [&](const test::SphereRequest &r) {
            return r.method == "DELETE" && r.target == "/v0.1/spheres/acme/invitations/" + id;
        });
    }

    // Lives as long as the fixture, so a resend in these tests never reaches the real mail
    // application.
    Mails mails;
    int made = 0;
    std::chrono::milliseconds postDelay{0};
};

TEST_F(PanelResendTest, EachResendClearsOnlyItsOwnMark)
{
    auto panel = make(1h);
    loadOnce(*panel);
    panel->resend(u"a"_s);
    // The mark appears before the resend is fully over. Waiting for the model to be idle as well
    // keeps the second resend from starting while the first still runs.
    ASSERT_TRUE(waitUntil([&] { return panel->sentTo() == u"a@x.org"_s && !panel->sphere().busy(); }));
    EXPECT_TRUE(panel->isSent(u"a@x.org"_s));
    // On the hand clock A's mark is set at 0 and B's at 1000 ms, and each wait lasts 2000 ms. A's
    // therefore ends at 2000, while B's mark must stand until 3000.
    clock.advance(1000ms);

    panel->resend(u"b"_s);
    ASSERT_TRUE(waitUntil([&] { return panel->sentTo() == u"b@x.org"_s; })) << "A's mark goes as B's is set";
    ASSERT_TRUE(waitUntil([&] { return !panel->sphere().busy(); }));
    EXPECT_FALSE(panel->isSent(u"a@x.org"_s));
    clock.advance(1000ms); // A's wait is over, and what it woke has run
    // Runs the events now pending. If A's wait wrongly cleared the mark, it would have done so
    // before the check below.
    test::spinFor(0ms);
    EXPECT_EQ(panel->sentTo(), u"b@x.org"_s) << "A's wait leaves B's mark alone";
    clock.advance(1000ms);
    ASSERT_TRUE(waitUntil([&] { return !panel->sentTo(); })) << "B's own wait clears it";
    EXPECT_EQ(mails.opened.size(), 2);
    EXPECT_EQ(deletes("a"), 1);
    EXPECT_EQ(deletes("b"), 1);
}

TEST_F(PanelResendTest, APanelGoneDuringAResendLetsItFinish)
{
    auto panel = make(1h);
    loadOnce(*panel);
    // A weak pointer, so the test itself does not keep the model alive and can see when it goes.
    std::weak_ptr<SphereModel> sphere = panel->sharedSphere();
    // Holds the server's answer back for 150 ms. The handler counts the request on arrival, so
    // once made is 1 the answer is still out and the panel can be destroyed in the middle of the
    // resend.
    postDelay = 150ms;
    panel->resend(u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return made == 1; }));
    panel.reset();
    EXPECT_FALSE(sphere.expired()) << "the running resend holds the workspace model";
    ASSERT_TRUE(waitUntil([&] { return deletes("a") == 1; })) << "the old invitation goes once the new one is made";
    // Checked without waiting: the mail must already be open by the time the old invitation's
    // DELETE has arrived.
    ASSERT_EQ(mails.opened.size(), 1) << "the new invitation is mailed";
    EXPECT_TRUE(mails.opened.constFirst().toString().startsWith(u"mailto:a@x.org"_s));
    ASSERT_TRUE(waitUntil([&] { return sphere.expired(); })) << "and the model goes once it is done";
}

TEST_F(PanelResendTest, AFailedResendLeavesTheMarkAndSaysWhy)
{
    // Replaces the fixture's good answer, so making the new invitation fails.
    server.on("POST", "/v0.1/spheres/acme/invitations", SphereAnswer{500, R"({"error":"no more invitations"})"},
              "admin");
    auto panel = make(1h);
    loadOnce(*panel);
    panel->resend(u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return panel->sphere().problem().has_value(); }));
    EXPECT_FALSE(panel->sentTo());
    // The old invitation is deleted only after a new one exists. In the other order this failure
    // would leave the invited person with no working link.
    EXPECT_EQ(deletes("a"), 0) << "the person keeps the invitation they have";
}

} // namespace
} // namespace talvo

#include "panelmodeltest.moc"
