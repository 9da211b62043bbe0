// Joining a workspace from a link, and creating one.
#include "core/platform/secretstore.h"
#include "core/platform/websignin.h"
#include "core/runner/runnererror.h"
#include "core/sphere/hostown.h"
#include "core/sphere/sheetmodels.h"
#include "core/sphere/spherelogo.h"

#include "spherefixture.h"

#include <QDesktopServices>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::failureOf;
using test::FakeAnswer;
using test::SphereAnswer;

// Tests joining, creating and the create sheet against a fake runner and a fake workspace server,
// whose requests share one log, so the order across both can be checked. A join reads the
// membership, previews an open link, has the runner make a key and a card, sends the signed card
// with the invitation and reads the membership again. A creation posts the workspace, gets an
// invitation and then joins with it. The sign-in page opener, the keyring, the mailto handler and
// the logo file outlive a test, so the fixtures set them up or clean them.
class JoinTest : public test::SphereFixture
{
protected:
    // Sets the answers for a join that succeeds: no membership yet, and a preview without a
    // domain, so no sign-in is needed. Tests replace single answers by calling on() again for the
    // same route.
    JoinTest()
    {
        answerMembership(membership({{u"state"_s, u"none"_s}}));
        runner.on("POST", "/v1/talvid/sphere/key", FakeAnswer::json(200, "{}"));
        runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, R"({"card":{"name":"made"}})"));
        runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(200, "{}"));
        runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
        server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{200, R"({"name":"Acme"})"});
        server.on("POST", "/v0.1/signin/google",
                  SphereAnswer{200, R"({"url":"https://accounts.example.com/o","state":"s1"})"});
        WebSignIn::setPageOpener([this](const QUrl &page) {
            opened.append(page);
            // Delivers the sign-in result from the event loop, after the opener has returned, as a
            // browser would. Its state s1 is the one the sign-in answer above gave out.
            QTimer::singleShot(0, [] { WebSignIn::deliver(QUrl(u"talvi-sphere://done?state=s1&code=c1"_s)); });
            return true;
        });
    }
    // WebSignIn is shared by the whole process, so a sign-in still waiting must end with its test.
    ~JoinTest() override { WebSignIn::cancel(); }

    // The fields are filled by position. The two empty values at the end are the domain and the
    // member count, which a preview fills in. The invitation's secret is s1, the same text as the
    // sign-in state, so expectations tell them apart by their key.
    InviteLink link(std::optional<QString> forOwner = std::nullopt, std::optional<QString> talvi = std::nullopt) const
    {
        return InviteLink{server.base(), u"acme"_s, u"Acme"_s, u"bo"_s,      forOwner,
                          talvi,         u"i1"_s,   u"s1"_s,   std::nullopt, std::nullopt};
    }
    // Gives one entry for each request to that target, oldest first, so the size is the number of
    // attempts. A body that isn't a JSON object appears as an empty object.
    QList<QJsonObject> bodies(const QByteArray &target) const
    {
        QList<QJsonObject> found;
        for (const test::RecordedRequest &request : runner.requests()) {
            if (request.target == target)
                found.append(QJsonDocument::fromJson(request.body).object());
        }
        return found;
    }

    SphereModel model{source()};
    QList<QUrl> opened;
};

TEST_F(JoinTest, JoinsWithASignedCardAndDelegation)
{
    awaitTask(model.join(link()));
    // The preview comes before the key, as its domain decides whether a sign-in is needed. The
    // last read is the refresh that picks up the new membership.
    EXPECT_EQ(
        log,
        (QStringList{u"runner GET /v1/talvid/sphere"_s, u"sphere POST /v0.1/spheres/acme/invitations/i1/preview"_s,
                     u"runner POST /v1/talvid/sphere/key"_s, u"runner POST /v1/talvid/sphere/card"_s,
                     u"runner POST /v1/talvid/sphere/join"_s, u"runner GET /v1/talvid/sphere"_s}));
    const QJsonObject joined = bodies("/v1/talvid/sphere/join").at(0);
    EXPECT_EQ(joined.value("url"_L1).toString(), u"https://sphere.test"_s);
    EXPECT_EQ(joined.value("invitation"_L1).toObject(), (QJsonObject{{u"id"_s, u"i1"_s}, {u"secret"_s, u"s1"_s}}));
    // The runner's card answer holds only a name, so the signatures were added on the way to the
    // join.
    EXPECT_TRUE(joined.value("card"_L1).toObject().contains("signatures"_L1));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(JoinTest, ADomainLimitedInvitationSignsInFirst)
{
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview",
              SphereAnswer{200, R"({"domain":"x.org","member_count":3})"});
    awaitTask(model.join(link()));
    EXPECT_EQ(opened.size(), 1);
    // The state and code that came back from the sign-in page travel inside the invitation, next
    // to its id and secret.
    EXPECT_EQ(bodies("/v1/talvid/sphere/join").at(0).value("invitation"_L1).toObject().value("signin"_L1).toObject(),
              (QJsonObject{{u"state"_s, u"s1"_s}, {u"code"_s, u"c1"_s}}));
}

TEST_F(JoinTest, WalksTheTalviIdsTheWorkspaceRefusesAsUsed)
{
    // Only the talvi id is refused, so the join goes on with the next one and asks for a new card
    // each time: talvi- and the owner, then the same with -2, up to -9. After nine refusals it
    // gives up and names the first and last id.
    runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(409, R"({"error":"Talvi ids are never reused"})"));
    const QString failure = failureOf(model.join(link()));
    EXPECT_EQ(failure,
              u"Acme has had Talvos called talvi-"_s + owner + u" to talvi-"_s + owner
                  + u"-9 already. Ask its admin for a link made for you."_s);
    QStringList tried;
    for (const QJsonObject &card : bodies("/v1/talvid/sphere/card"))
        tried.append(card.value("talviId"_L1).toString());
    EXPECT_EQ(tried, SphereModel::talviIds(owner));
    EXPECT_EQ(tried.at(1), u"talvi-"_s + owner + u"-2"_s);
    EXPECT_EQ(tried.size(), 9);

    // A link made for one talvi id is tried with that one alone.
    runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(409, R"({"error":"Talvi ids are never reused"})"));
    const qsizetype before = bodies("/v1/talvid/sphere/card").size();
    EXPECT_NE(failureOf(model.join(link(owner, u"talvi-mine"_s))), u"ok"_s);
    EXPECT_EQ(bodies("/v1/talvid/sphere/card").size(), before + 1);
}

// A revoked membership has to be deleted before a new join, but a link meant for someone else must
// not cost the user anything. The owner is therefore compared first, and the log shows only the
// read.
TEST_F(JoinTest, StopsBeforeChangingAnythingForAnotherOwner)
{
    answerMembership(membership({{u"state"_s, u"revoked"_s}}));
    EXPECT_TRUE(failureOf(model.join(link(u"cy"_s))).startsWith(u"This invite is for cy"_s));
    EXPECT_EQ(log, QStringList{u"runner GET /v1/talvid/sphere"_s});

    log.clear();
    awaitTask(model.join(link(owner)));
    // The old membership is removed before a new key is made. A link that names its owner also
    // gets no preview here, unlike the open link in the first test.
    EXPECT_EQ(log.mid(0, 3),
              (QStringList{u"runner GET /v1/talvid/sphere"_s, u"runner DELETE /v1/talvid/sphere"_s,
                           u"runner POST /v1/talvid/sphere/key"_s}));
}

TEST_F(JoinTest, ACardAnswerWithoutACardIsNotRetried)
{
    // An empty body with status 200 isn't a refused id, so the eight remaining ids aren't tried
    // and nothing reaches the join.
    runner.on("POST", "/v1/talvid/sphere/card", FakeAnswer::json(200, ""));
    EXPECT_EQ(failureOf(model.join(link(owner))), u"talvid made no card."_s);
    EXPECT_EQ(bodies("/v1/talvid/sphere/card").size(), 1);
    EXPECT_TRUE(bodies("/v1/talvid/sphere/join").isEmpty());
}

TEST_F(JoinTest, PreviewsAnUnknownServerOnlyOnceTrusted)
{
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview",
              SphereAnswer{200, R"({"name":"Acme Inc","domain":"x.org","member_count":4})"});
    // With false as its second argument, preview() gives the link back unchanged and contacts
    // nobody, so the secret isn't sent to a server the user hasn't agreed to.
    EXPECT_EQ(awaitTask(SphereModel::preview(link(), false)), link());
    EXPECT_TRUE(server.requests().isEmpty());

    InviteLink expected = link();
    expected.name = u"Acme Inc"_s;
    expected.domain = u"x.org"_s;
    expected.members = 4;
    EXPECT_EQ(awaitTask(SphereModel::preview(link(), true)), expected);
    EXPECT_EQ(server.requests().constLast().body, R"({"secret":"s1"})");

    // A successful answer replaces the link's domain even when it has none: this array reads as an
    // empty preview, so y.org is cleared while the name Acme stays. The failed request below
    // learns nothing and leaves y.org in place.
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{200, R"(["not an object"])"});
    InviteLink limited = link();
    limited.domain = u"y.org"_s;
    InviteLink cleared = link();
    EXPECT_EQ(awaitTask(SphereModel::loadPreview(limited)), cleared);
    server.on("POST", "/v0.1/spheres/acme/invitations/i1/preview", SphereAnswer{410, {}});
    EXPECT_EQ(awaitTask(SphereModel::preview(limited, true)), limited);
}

TEST(JoinErrorTest, TranslatesTheRunnersRefusals)
{
    // An empty sentence means that joinError() doesn't know the message and returns no error. The
    // match allows text before the known phrase, as in the first row, but it is case-sensitive. A
    // domain invitation without a domain in its text isn't translated either.
    struct Case
    {
        QString message;
        std::optional<QString> sentence;
    } cases[] = {
        {u"x: the owner already has another bound key"_s,
         u"Acme already has ann with another computer's key (another computer, or Talvo before a reinstall). For now "
         u"you're in a Talvosphere from one computer: join from that one."_s},
        {u"the owner is bound to another account"_s,
         u"Acme knows ann by another Google account: sign in with that one."_s},
        {u"this account joined as another owner"_s,
         u"That Google account is in Acme as someone else. Sign in with your own work account."_s},
        {u"invitation_invalid: this invitation is for x.org accounts"_s,
         u"This link is for people at x.org: sign in with your x.org Google account."_s},
        {u"invitation_invalid"_s,
         u"This link has expired, was used up or was cancelled. Ask whoever sent it for a new one."_s},
        {u"this invitation is for  accounts"_s, std::nullopt},
        {u"Invitation_Invalid"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<RunnerError> error = SphereModel::joinError(c.message, 403, u"ann"_s, u"Acme"_s);
        EXPECT_EQ(error ? std::optional(error->message()) : std::nullopt, c.sentence) << qPrintable(c.message);
        if (error) {
            // The translated error keeps the status it was given; only the message changes.
            EXPECT_EQ(error->status(), 403);
        }
    }
}

// Adds what a creation needs after the workspace exists: setting its policy and inviting its first
// member. The creation route itself is left to each test.
class CreateTest : public JoinTest
{
protected:
    CreateTest()
    {
        server.on("PUT", "/v0.1/spheres/acme/policy", SphereAnswer{200, "{}"}, "admin");
        server.on("POST", "/v0.1/spheres/acme/invitations",
                  SphereAnswer{200, R"({"invitation_id":"i1","secret":"s1"})"}, "admin");
        // A token kept for this server would be tried before a sign-in and change the requests, so
        // it is removed both before and after each test.
        awaitTask(systemSecretStore().remove(HostOwn::tokenService, u"sphere.test"_s));
    }
    ~CreateTest() override { awaitTask(systemSecretStore().remove(HostOwn::tokenService, u"sphere.test"_s)); }

    // Without a domain no team link is asked for, so the only invitation is the one the creator
    // joins with.
    QCoro::Task<SphereModel::Created> create(std::optional<QString> domain = std::nullopt)
    {
        return model.createSphere(u"acme"_s, u"Acme"_s, {}, std::move(domain), server.base());
    }
    QList<test::SphereRequest> creations() const
    {
        QList<test::SphereRequest> found;
        for (const test::SphereRequest &request : server.requests()) {
            // The target is compared whole, so posts to routes below it, such as the invitations,
            // aren't counted as creations.
            if (request.method == "POST" && request.target == "/v0.1/spheres")
                found.append(request);
        }
        return found;
    }
};

TEST_F(CreateTest, ARefusedOperatorTokenFallsBackToASignIn)
{
    awaitTask(systemSecretStore().save(HostOwn::tokenService, u"sphere.test"_s, u"op"_s, "operator-token"));
    int posts = 0;
    // The first post, which carries the stored token, is refused with 401. The second must drop
    // the header and bring a sign-in in its body instead, which is why exactly one page was
    // opened.
    server.on("POST", "/v0.1/spheres", [&posts](const test::SphereRequest &) {
        return SphereAnswer{++posts == 1 ? 401 : 200, "{}"};
    });
    const SphereModel::Created created = awaitTask(create());
    ASSERT_EQ(creations().size(), 2);
    EXPECT_EQ(creations().at(0).header("Authorization"), "Bearer operator-token");
    EXPECT_TRUE(creations().at(1).header("Authorization").isEmpty());
    EXPECT_TRUE(QJsonDocument::fromJson(creations().at(1).body).object().contains("signin"_L1));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(created.team);
    EXPECT_EQ(bodies("/v1/talvid/sphere/card").at(0).value("talviId"_L1).toString(), u"talvi-"_s + owner);
}

TEST_F(CreateTest, SaysWhoMayNotCreate)
{
    // The same 403 means two things. When the sign-in can't even start, the server admits only its
    // operator. When the creation is refused after the sign-in, it is that Google account which
    // isn't allowed.
    server.on("POST", "/v0.1/signin/google", SphereAnswer{403, R"({"error":"forbidden"})"});
    EXPECT_EQ(
        failureOf(create()),
        u"sphere.test lets only its operator create Talvospheres. Ask them for an invite link, or run your own."_s);
    server.on("POST", "/v0.1/signin/google",
              SphereAnswer{200, R"({"url":"https://accounts.example.com/o","state":"s1"})"});
    server.on("POST", "/v0.1/spheres", SphereAnswer{403, R"({"error":"forbidden"})"});
    EXPECT_EQ(failureOf(create()),
              u"sphere.test doesn't let that Google account create Talvospheres. Sign in with your work account."_s);
    EXPECT_EQ(failureOf(model.createSphere(u"acme"_s, u"Acme"_s, {}, std::nullopt, std::nullopt)),
              u"Set the Talvosphere server first, in Settings \u203a Talvosphere."_s);
    // An existing membership stops the creation although a server is given.
    answerMembership(membership());
    EXPECT_EQ(failureOf(create()), u"This Talvo is in a Talvosphere already."_s);
}

TEST_F(CreateTest, AFailingTeamLinkIsToleratedButAFailingLastRefreshIsNot)
{
    server.on("POST", "/v0.1/spheres", SphereAnswer{200, "{}"});
    int invitations = 0;
    server.on(
        "POST", "/v0.1/spheres/acme/invitations",
        [&invitations](const test::SphereRequest &) {
            // The first invitation is the creator's own and must work for the join. The second is
            // the team link for x.org: its 500 leaves created.team empty but doesn't fail the
            // creation.
            return ++invitations == 1 ? SphereAnswer{200, R"({"invitation_id":"i1","secret":"s1"})"}
                                      : SphereAnswer{500, {}};
        },
        "admin");
    const SphereModel::Created created = awaitTask(create(u"x.org"_s));
    EXPECT_FALSE(created.team);
    EXPECT_EQ(invitations, 2);

    // Joined after the creation: the refreshes now read the workspace, which fails.
    invitations = 0;
    runner.on("POST", "/v1/talvid/sphere/join", FakeAnswer::json(200, "{}"));
    // The membership changes when the runner receives the join, not before: createSphere() refuses
    // to start for a Talvo that is already in a workspace.
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &model, [&] {
        if (runner.requests().constLast().target == "/v1/talvid/sphere/join")
            answerMembership(membership());
    });
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{503, {}}, "directory:read");
    EXPECT_NE(failureOf(create()), u"ok"_s);
    // One join for each of the two creations, which shows that the second failed after its join,
    // in the refresh.
    EXPECT_EQ(bodies("/v1/talvid/sphere/join").size(), 2);
}

// Takes the mails that would open in the user's mail application.
class MailRecorder : public QObject
{
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its name, so open must stay a slot that takes a QUrl.
    MailRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    // The handler is registered for the whole process and must not point to this object once it is
    // gone.
    ~MailRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Drives a creation through CreateSphereModel, the sheet's model, which works on after create()
// has returned. The tests therefore wait for a state or for the done callback instead of awaiting
// a task.
class CreateSheetTest : public CreateTest
{
protected:
    CreateSheetTest()
    {
        // The logo is a file on disk. One left by another test would make the check that a logo
        // was saved pass without a save.
        SphereTile::removeLogo();
        server.on("POST", "/v0.1/spheres", SphereAnswer{200, "{}"});
        // Joined once the runner was told to join: the later refreshes read the workspace.
        QObject::connect(&runner, &test::FakeRunner::requestReceived, &runner, [this] {
            if (runner.requests().constLast().target == "/v1/talvid/sphere/join")
                answerMembership(membership());
        });
        server.on("GET", "/v0.1/spheres/acme",
                  SphereAnswer{200, R"({"name":"Acme","admins":[")" + owner.toUtf8() + R"("]})"}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, "{}"}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
        server.on("PUT", "/v0.1/spheres/acme/image", SphereAnswer{200, "{}"}, "admin");
        int n = 0;
        server.on(
            "POST", "/v0.1/spheres/acme/invitations",
            [n](const test::SphereRequest &) mutable {
                // The counter is the handler's own copy, since the handler runs long after the
                // constructor's n is gone. The creator's invitation gets i1, and the mailed ones
                // follow with i2 and i3.
                ++n;
                return SphereAnswer{200, "{\"invitation_id\":\"i" + QByteArray::number(n) + "\",\"secret\":\"s\"}"};
            },
            "admin");
    }
    ~CreateSheetTest() override { SphereTile::removeLogo(); }

    // The callback writes through done, so the list must outlive the creation and not just the
    // sheet. Setting the name is enough to get the slug acme.
    std::shared_ptr<CreateSphereModel> sheet(QStringList *done)
    {
        auto made = CreateSphereModel::make(
            source(), [done](QString slug) { done->append(slug); }, [this] { return server.base(); });
        made->setName(u"Acme"_s);
        return made;
    }
};

TEST_F(CreateSheetTest, ATakenAddressIsTheSlugsProblemNotTheSheets)
{
    server.on("POST", "/v0.1/spheres", SphereAnswer{409, R"({"error":"acme is taken"})"});
    QStringList done;
    const auto model = sheet(&done);
    ASSERT_TRUE(model->create());
    EXPECT_FALSE(model->create()); // creating: no second one
    ASSERT_TRUE(test::waitUntil([&] { return !model->creating(); }));
    // The server's own words for a 409 go to the slug, and canCreate() stays false until another
    // slug is set. Any text in problem() would show the same failure twice.
    EXPECT_EQ(model->slugProblem(), u"acme is taken"_s);
    EXPECT_FALSE(model->problem());
    EXPECT_FALSE(model->canCreate());
    EXPECT_TRUE(done.isEmpty());

    server.on("POST", "/v0.1/spheres", SphereAnswer{500, R"({"error":"down"})"});
    model->setTypedSlug(u"acme"_s); // typed: the same slug, still taken
    // Another slug lifts the block. The 500 that follows isn't about the address, so it must land
    // in problem() and leave slugProblem() empty.
    model->setTypedSlug(u"acme-two"_s);
    ASSERT_TRUE(model->create());
    ASSERT_TRUE(test::waitUntil([&] { return !model->creating(); }));
    EXPECT_TRUE(model->problem().has_value());
    EXPECT_FALSE(model->slugProblem());
}

TEST_F(CreateSheetTest, MailsEachAddressThenReportsOnce)
{
    MailRecorder mail;
    QStringList done;
    const auto model = sheet(&done);
    // The draft is split at the comma into two addresses, and each gets its own mail in the order
    // typed.
    model->setDraft(u"a@x.org, b@x.org"_s);
    ASSERT_TRUE(model->create());
    ASSERT_TRUE(test::waitUntil([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, QStringList{u"acme"_s});
    ASSERT_EQ(mail.opened.size(), 2);
    EXPECT_TRUE(mail.opened.at(0).toString().startsWith(u"mailto:a@x.org"_s));
    EXPECT_TRUE(mail.opened.at(1).toString().startsWith(u"mailto:b@x.org"_s));
    // The creation lets go of the sheet only when it has ended: a second report comes before.
    ASSERT_TRUE(test::waitUntil([&] { return model.use_count() == 1; }));
    EXPECT_EQ(done.size(), 1);
    // One creation, one read of the workspace (the members are read by the refresh alone): after
    // the join, before the invitations that take its name.
    const qsizetype read = log.indexOf(u"sphere GET /v0.1/spheres/acme/members"_s);
    EXPECT_EQ(log.count(u"sphere GET /v0.1/spheres/acme/members"_s), 1) << log.join(u'\n').toStdString();
    EXPECT_LT(log.indexOf(u"runner POST /v1/talvid/sphere/join"_s), read);
    // The workspace and its members are read (in either order, the runner's own reads between),
    // and only then invited to.
    const qsizetype named =
        log.indexOf(u"sphere GET /v0.1/spheres/acme"_s, log.indexOf(u"runner POST /v1/talvid/sphere/join"_s));
    // The search starts at the members' read because the creator's own invitation was posted
    // before the join and would be found first. If none follows, the index is -1 and the
    // comparison below fails.
    const qsizetype invited = log.indexOf(u"sphere POST /v0.1/spheres/acme/invitations"_s, read);
    EXPECT_NE(named, -1) << log.join(u'\n').toStdString();
    EXPECT_GT(invited, std::max(read, named)) << log.join(u'\n').toStdString();
}

TEST_F(CreateSheetTest, ACreationHeldWhileItsSheetClosesStillFinishes)
{
    MailRecorder mail;
    QStringList done;
    // The server holds the creation while the sheet closes.
    server.on("POST", "/v0.1/spheres", SphereAnswer{200, "{}", {}, std::chrono::milliseconds(300)});
    auto model = sheet(&done);
    QImage logo(8, 8, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    model->setImage(logo);
    model->setDraft(u"a@x.org"_s);
    ASSERT_TRUE(model->create());
    // A weak pointer watches the sheet without keeping it alive. After the reset only the running
    // creation holds it, so an expired pointer means that the creation has ended.
    const std::weak_ptr<CreateSphereModel> held = model;
    model.reset(); // the sheet closed and went away
    ASSERT_TRUE(test::waitUntil([&] { return !done.isEmpty(); }));
    EXPECT_EQ(mail.opened.size(), 1);
    // The mail and the logo both come after the held answer, so finding them shows that the steps
    // behind the creation ran without the sheet's owner.
    EXPECT_TRUE(QFile::exists(SphereTile::logoFile()));
    // The creation lets go of the sheet only when it has ended: a second report comes before.
    ASSERT_TRUE(test::waitUntil([&] { return held.expired(); }));
    EXPECT_EQ(done.size(), 1);
}

} // namespace
} // namespace talvo

#include "jointest.moc"
