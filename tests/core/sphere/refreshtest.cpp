// Reading the workspace: the membership, the workspace, invitations, members and pins.
#include "core/platform/privatefile.h"
#include "core/platform/sleep.h"
#include "core/runner/runnererror.h"
#include "core/sphere/spherelogo.h"

#include "spherefixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::SphereAnswer;

// Sets up scripted answers from the fake runner and the fake server around one model. The shared
// log records requests to both, so tests can check their order across the two.
class RefreshTest : public test::SphereFixture
{
protected:
    // A checksum left by an earlier test could match the next picture's and suppress its download.
    RefreshTest() { QFile::remove(SphereTile::checksumFile()); }

    // Registered under the directory:read scope, like the members and the picture, while
    // invitations use admin. That is why a full refresh needs two tokens.
    void answerSphere(const QByteArray &body)
    {
        server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, body}, "directory:read");
    }
    void answerMembers(const QByteArray &body)
    {
        server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, body}, "directory:read");
    }
    void answerPins(const QByteArray &body) { runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(200, body)); }
    // Naming this owner in the admins list makes the model both admin and current, the two
    // conditions for reading invitations.
    QByteArray admins() const { return R"({"name":"Acme","admins":[")" + owner.toUtf8() + R"("]})"; }

    SphereModel model{source()};
};

// A small but real picture, because the refresh stores a download only if it can be decoded.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fixes the order of a complete refresh: membership from the runner, then the workspace,
// invitations and members from the server, and last the runner's pins, which are matched to the
// members by owner.
TEST_F(RefreshTest, AsksTheRunnerThenTheServerInOrder)
{
    answerMembership(membership());
    answerSphere(admins());
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[{"invitation_id":"i1"}]})"},
              "admin");
    answerMembers(R"({"members":[{"talvi":"talvi-bo","owner":"bo","status":"active","card":{"name":"Bo's Talvo"}}]})");
    answerPins(R"([{"owner":"bo","fingerprint":"ed25519:x","verified":true}])");
    awaitTask(model.refresh());
    // A token is fetched just before the first request of its scope. The members request comes
    // after the admin token yet adds no third one, because the directory:read token is used again.
    EXPECT_EQ(log,
              (QStringList{u"runner GET /v1/talvid/sphere"_s, u"sphere POST /v0.1/oauth/token"_s,
                           u"sphere GET /v0.1/spheres/acme"_s, u"sphere POST /v0.1/oauth/token"_s,
                           u"sphere GET /v0.1/spheres/acme/invitations"_s, u"sphere GET /v0.1/spheres/acme/members"_s,
                           u"runner GET /v1/talvid/sphere/pins"_s}));
    EXPECT_EQ(server.issuedScopes(), (QList<QByteArray>{"directory:read", "admin"}));
    EXPECT_EQ(model.name(), u"Acme"_s);
    EXPECT_TRUE(model.admin());
    EXPECT_TRUE(model.current());
    ASSERT_TRUE(model.invitations());
    EXPECT_EQ(model.invitations()->size(), 1);
    ASSERT_EQ(model.members().size(), 1);
    EXPECT_EQ(model.members().at(0).name, u"Bo's Talvo"_s);
    // The server's entry has no key. The fingerprint and the verified mark come from the runner's
    // pin for the same owner, bo.
    EXPECT_EQ(model.members().at(0).fingerprint, u"ed25519:x"_s);
    EXPECT_TRUE(model.members().at(0).verified);
    EXPECT_EQ(model.ownFingerprint(), awaitTask(OwnerKey::load(owner)).fingerprint());
    EXPECT_EQ(model.serverLabel(), u"acme on sphere.test"_s);
}

// A joined state, a usable url and a sphere are all required before the server is contacted. If
// one is lacking, the membership itself is still kept for display, and only the null answer leaves
// none.
TEST_F(RefreshTest, WithoutAJoinedMembershipNothingReachesTheServer)
{
    struct Case
    {
        QByteArray body;
        bool hasMembership;
    } cases[] = {
        {"null", false},
        {membership({{u"state"_s, u"revoked"_s}}), true},
        {membership({{u"url"_s, u"not a url"_s}}), true},
        {membership({{u"sphere"_s, QJsonValue::Null}}), true},
    };
    for (const Case &c : cases) {
        // A new model per case, so a membership read in one can't satisfy the next.
        SphereModel fresh(source());
        answerMembership(c.body);
        awaitTask(fresh.refresh());
        EXPECT_EQ(fresh.membership().has_value(), c.hasMembership) << c.body.constData();
        EXPECT_FALSE(fresh.name());
        EXPECT_FALSE(fresh.serverLabel() && c.body.contains("not a url"));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Losing the membership changes the state but doesn't clear what was read earlier, so the
// workspace's name and members remain available.
TEST_F(RefreshTest, ARevokedMembershipKeepsTheWorkspaceFields)
{
    answerMembership(membership());
    answerSphere(R"({"name":"Acme"})");
    answerMembers(R"({"members":[{"talvi":"talvi-bo","status":"active"}]})");
    awaitTask(model.refresh());
    answerMembership(membership({{u"state"_s, u"revoked"_s}}));
    awaitTask(model.refresh());
    EXPECT_EQ(model.membership()->state, u"revoked"_s);
    EXPECT_FALSE(model.isJoined());
    EXPECT_EQ(model.name(), u"Acme"_s);
    EXPECT_EQ(model.members().size(), 1);
}

TEST_F(RefreshTest, ReadsTheWorkspaceAnswerLeniently)
{
    // An admins list makes the answer current, even when empty, and then admin_owner is ignored.
    // With admin_owner alone the owner counts as administrator but the answer isn't current. A
    // list with a wrong element, like ["bo",3], is treated as absent, and so is a name that isn't
    // text.
    struct Case
    {
        QByteArray body;
        std::optional<QString> name;
        QStringList admins;
        bool current;
        bool admin;
    } cases[] = {
        {R"({"name":"Acme","admin_owner":")" + owner.toUtf8() + R"("})", u"Acme"_s, {owner}, false, true},
        {R"({"admin_owner":"bo"})", std::nullopt, {u"bo"_s}, false, false},
        {R"({"name":7,"admins":["bo",3]})", std::nullopt, {}, false, false},
        {R"({"admins":[],"admin_owner":"bo"})", std::nullopt, {}, true, false},
    };
    answerMembership(membership());
    // An answer without a members key is accepted, so refresh finishes without an error.
    answerMembers("{}");
    for (const Case &c : cases) {
        answerSphere(c.body);
        log.clear();
        awaitTask(model.refresh());
        EXPECT_EQ(model.name(), c.name) << c.body.constData();
        EXPECT_EQ(model.admins(), c.admins) << c.body.constData();
        EXPECT_EQ(model.current(), c.current) << c.body.constData();
        EXPECT_EQ(model.admin(), c.admin) << c.body.constData();
        // The first case is admin but not current and the last is current but not admin, so
        // together they show that either one alone is not enough to ask for invitations.
        EXPECT_FALSE(model.invitations());
        EXPECT_FALSE(log.contains(u"sphere GET /v0.1/spheres/acme/invitations"_s));
        EXPECT_FALSE(log.contains(u"sphere GET /v0.1/spheres/acme/image"_s));
    }
}

// An answer that can't be understood is a read that failed: it says so, and the model keeps
// what the last good read said, here and in a model that read nothing yet.
TEST_F(RefreshTest, AnUnreadableWorkspaceAnswerFailsAndKeepsTheLastRead)
{
    answerMembership(membership());
    answerMembers(R"({"members":[]})");
    answerSphere(R"({"name":"Acme","admins":[")" + owner.toUtf8() + R"("]})");
    awaitTask(model.refresh());
    ASSERT_TRUE(model.admin());
    // JSON cut short, valid JSON that isn't an object, and an empty body all count as unreadable,
    // unlike the odd fields that the lenient reading above accepts.
    for (const QByteArray &body : {QByteArray(R"({"name":"Acme","adm)"), QByteArray(R"(["Acme"])"), QByteArray()}) {
        answerSphere(body);
        // This model has no good read of its own, so the name and admins it reports below must
        // come from state shared between models. The members list is not shared, hence the
        // different membersRead.
        SphereModel fresh(source());
        for (SphereModel *read : {&model, &fresh}) {
            EXPECT_EQ(test::failureOf(read->refresh()),
                      u"The Talvosphere's answer couldn't be read. Try again in a moment."_s)
                << body.constData();
            EXPECT_EQ(read->name(), u"Acme"_s) << body.constData();
            EXPECT_TRUE(read->admin()) << body.constData();
            EXPECT_EQ(read->admins(), QStringList{owner}) << body.constData();
            EXPECT_EQ(read->membersRead(), read == &model) << "only a list once read is kept: " << body.constData();
        }
    }
}

// Four entries fall away: our own id, one without a talvi, one removed and one without a status.
// The other three keep the server's order.
TEST_F(RefreshTest, KeepsActiveOthersAndTheFirstPinOfEachOwner)
{
    answerMembership(membership());
    answerSphere(R"({"name":"Acme"})");
    answerMembers(R"({"members":[
        {"talvi":"talvi-)"
                  + owner.toUtf8() + R"(","owner":"me","status":"active"},
        {"owner":"nameless","status":"active"},
        {"talvi":"talvi-gone","status":"removed"},
        {"talvi":"talvi-quiet"},
        {"talvi":"talvi-bare","status":"active"},
        {"talvi":"talvi-cy","owner":"cy","status":"active","card":{"name":"Cy","capabilities":{"extensions":[{"params":{"accepts":["run_request"]}}]}}},
        {"talvi":"talvi-bo","owner":"bo","status":"active"}]})");
    // The first of bo's two pins wins outright. Nothing is merged from the second, so bo stays
    // unverified although the second pin says verified. The bare member has no owner and so
    // matches no pin.
    answerPins(R"([{"owner":"bo","fingerprint":"first","changedTo":"next"},
                   {"owner":"bo","fingerprint":"second","verified":true},
                   {"owner":"cy","fingerprint":"cyk","verified":true}])");
    awaitTask(model.refresh());
    const QList<SphereMember> expected{
        {u"talvi-bare"_s, {}, {}, true, {}, std::nullopt, std::nullopt, false},
        {u"talvi-cy"_s, u"cy"_s, u"Cy"_s, true, {u"run_request"_s}, u"cyk"_s, std::nullopt, true},
        {u"talvi-bo"_s, u"bo"_s, {}, true, {}, u"first"_s, u"next"_s, false},
    };
    EXPECT_EQ(model.members(), expected);
}

// The two failures are handled differently: unreadable pins only leave the fingerprints empty and
// refresh succeeds, while an unreadable members list makes refresh throw.
TEST_F(RefreshTest, FailingPinsLeaveMembersUnverifiedAndFailingMembersKeepTheList)
{
    answerMembership(membership());
    answerSphere(R"({"name":"Acme"})");
    answerMembers(R"({"members":[{"talvi":"talvi-bo","owner":"bo","status":"active"}]})");
    runner.on("GET", "/v1/talvid/sphere/pins", FakeAnswer::json(500, R"({"error":"no"})"));
    awaitTask(model.refresh());
    ASSERT_EQ(model.members().size(), 1);
    EXPECT_FALSE(model.members().at(0).fingerprint);

    server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{503, {}}, "directory:read");
    answerSphere(R"({"name":"Acme 2"})");
    // The workspace's answer is applied before the members are asked for, so the new name holds
    // even though this refresh fails, and the old members stay.
    EXPECT_THROW(awaitTask(model.refresh()), RunnerError);
    EXPECT_EQ(model.name(), u"Acme 2"_s);
    EXPECT_EQ(model.members().size(), 1);
}

TEST_F(RefreshTest, WithoutARunnerNothingChanges)
{
    // The source gives no runner, so refresh fails before sending a request. The error has no
    // status because no answer was received, and membershipChanged must not fire.
    SphereModel lonely([] { return std::optional<Runner>(); });
    QSignalSpy changed(&lonely, &SphereModel::membershipChanged);
    try {
        awaitTask(lonely.refresh());
        ADD_FAILURE() << "no error";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.message(), u"Talvo's engine isn't running on this computer yet."_s);
        EXPECT_FALSE(error.status());
    }
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(RefreshTest, RewritesTheInvitedFileOnlyWhenAnInvitationIsGone)
{
    answerMembership(membership());
    answerSphere(admins());
    answerMembers("{}");
    // The file groups addresses by workspace and then by invitation id. The beta group is there to
    // show that a refresh of acme leaves it alone.
    writePrivateFileAtomically(R"({"acme":{"i1":"a@x.org","i2":"b@x.org","i3":"c@x.org"},"beta":{"b1":"z@x.org"}})",
                               SphereModel::invitedFile());
    const auto invitations = [&](const QByteArray &ids) {
        server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[)" + ids + "]}"},
                  "admin");
    };
    // All three stored ids of acme are still listed, so there is nothing to prune and the file's
    // modification time must not move.
    invitations(R"({"invitation_id":"i1"},{"invitation_id":"i2"},{"invitation_id":"i3","max_uses":5,"uses":2})");
    const QDateTime before = QFileInfo(SphereModel::invitedFile()).lastModified();
    awaitTask(model.refresh());
    EXPECT_EQ(QFileInfo(SphereModel::invitedFile()).lastModified(), before);
    ASSERT_TRUE(model.invitations());
    EXPECT_EQ(model.invitations()->at(0).email, u"a@x.org"_s);
    EXPECT_EQ(model.invitations()->at(0).maxUses, 1);
    EXPECT_EQ(model.invitations()->at(2).maxUses, 5);
    EXPECT_EQ(model.invitations()->at(2).uses, 2);

    // i1 and i3 are no longer listed and lose their addresses. The entry without an id is skipped,
    // which leaves one invitation in the model.
    invitations(R"({"invitation_id":"i2"},{"label":"no id"})");
    awaitTask(model.refresh());
    EXPECT_EQ(model.invitations()->size(), 1);
    // readInvited flattens the workspaces into one map, so i2 from acme and b1 from beta appear
    // side by side.
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"i2"_s, u"b@x.org"_s}, {u"b1"_s, u"z@x.org"_s}}))
        << "another workspace's addresses are no business of this one's list";
}

// A file written before holds its addresses without their workspace: they read as they did, a
// workspace's list takes those it names as its own, and the others stay whatever it lists.
TEST_F(RefreshTest, AnInvitedFileOfBeforeReadsAsItDidAndLosesNoAddress)
{
    answerMembership(membership());
    answerSphere(admins());
    answerMembers("{}");
    // The older flat form, with ids at the top level and no workspace above them. Nothing in it
    // says which workspace b1 belongs to.
    writePrivateFileAtomically(R"({"i1":"a@x.org","b1":"z@x.org"})", SphereModel::invitedFile());
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[{"invitation_id":"i1"}]})"},
              "admin");
    // Listing i1 ties its address to acme. Since b1 isn't listed it can't be assigned, but
    // readInvited must still return it.
    awaitTask(model.refresh());
    ASSERT_TRUE(model.invitations());
    ASSERT_EQ(model.invitations()->size(), 1);
    EXPECT_EQ(model.invitations()->at(0).email, u"a@x.org"_s);
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"i1"_s, u"a@x.org"_s}, {u"b1"_s, u"z@x.org"_s}}));

    // An empty list now proves that i1 is gone, because acme claimed it earlier. It proves nothing
    // about b1, which therefore stays.
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    awaitTask(model.refresh());
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"b1"_s, u"z@x.org"_s}}))
        << "its own cancelled invitation goes, the one it never listed stays";
}

// The link goes only when a list that was really read lacks its invitation. A refresh that didn't
// read the list, or one that finds t1 in it, leaves the link alone.
TEST_F(RefreshTest, DropsTheTeamLinkWhoseInvitationIsGone)
{
    // The id t1 is what ties this link to an entry in the server's invitations.
    const InviteLink link{server.base(), u"acme"_s, u"Acme"_s,   {},           std::nullopt,
                          std::nullopt,  u"t1"_s,   u"s3cret"_s, std::nullopt, std::nullopt};
    awaitTask(SphereModel::teamLinks().save(u"acme"_s, link.url()));
    answerMembership(membership());
    answerMembers("{}");
    answerSphere(R"({"admin_owner":")" + owner.toUtf8() + R"("})"); // not current: the list is not read
    awaitTask(model.refresh());
    EXPECT_EQ(model.teamLink(), link);

    answerSphere(admins());
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[{"invitation_id":"t1"}]})"},
              "admin");
    awaitTask(model.refresh());
    EXPECT_EQ(model.teamLink(), link);

    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    awaitTask(model.refresh());
    EXPECT_FALSE(model.teamLink());
    // The stored copy must go as well, or the dead link would come back with the next model that
    // loads it.
    EXPECT_FALSE(awaitTask(SphereModel::teamLinks().read(u"acme"_s)));
}

TEST_F(RefreshTest, DownloadsThePictureOnlyWhenItsChecksumChanged)
{
    answerMembership(membership());
    answerMembers("{}");
    server.on("GET", "/v0.1/spheres/acme/image", SphereAnswer{200, png()}, "directory:read");
    // Runs one refresh with the given checksum, or with none for nullptr, and tells whether the
    // picture was requested. Clearing the log first keeps earlier downloads out of the answer.
    const auto withSha = [&](const char *sha) {
        answerSphere(sha ? R"({"admins":[],"image_sha256":")" + QByteArray(sha) + R"("})"
                         : QByteArray(R"({"admins":[]})"));
        log.clear();
        awaitTask(model.refresh());
        return log.contains(u"sphere GET /v0.1/spheres/acme/image"_s);
    };
    QSignalSpy tiles(&SphereTile::changes(), &SphereTile::changed);
    EXPECT_FALSE(withSha(nullptr)); // nothing stored, nothing to remove
    EXPECT_EQ(tiles.size(), 0);
    // With no checksum stored, "aa" counts as a change: the picture is fetched, and the file and
    // its checksum are both written. The same value afterwards causes no request.
    EXPECT_TRUE(withSha("aa"));
    EXPECT_TRUE(QFile::exists(SphereTile::logoFile()));
    EXPECT_EQ(readPrivateFile(SphereTile::checksumFile(), 100)->bytes, "aa");
    EXPECT_FALSE(withSha("aa"));

    // The bytes for "bb" can't be decoded. The old picture and its checksum "aa" stay together, so
    // the next refresh sees a difference and tries again.
    server.on("GET", "/v0.1/spheres/acme/image", SphereAnswer{200, "not a picture"}, "directory:read");
    EXPECT_TRUE(withSha("bb"));
    EXPECT_EQ(readPrivateFile(SphereTile::checksumFile(), 100)->bytes, "aa");
    EXPECT_TRUE(QFile::exists(SphereTile::logoFile()));

    // A picture that could not be written leaves the checksum alone: the next refresh fetches
    // it again.
    server.on("GET", "/v0.1/spheres/acme/image", SphereAnswer{200, png()}, "directory:read");
    QFile::remove(SphereTile::logoFile());
    // A directory at the logo's path makes writing the file fail, even though the download itself
    // is good.
    ASSERT_TRUE(QDir().mkpath(SphereTile::logoFile()));
    EXPECT_TRUE(withSha("cc"));
    EXPECT_EQ(readPrivateFile(SphereTile::checksumFile(), 100)->bytes, "aa");
    EXPECT_TRUE(withSha("cc"));
    ASSERT_TRUE(QDir(SphereTile::logoFile()).removeRecursively());

    // An answer without a checksum means the workspace has no picture. The stored "aa" shows that
    // there was one, so both files are cleared.
    EXPECT_FALSE(withSha(nullptr));
    EXPECT_FALSE(QFile::exists(SphereTile::logoFile()));
    EXPECT_FALSE(QFile::exists(SphereTile::checksumFile()));
    // The undecodable "bb" adds no signal, because it is turned down before a write is attempted.
    EXPECT_EQ(tiles.size(), 4); // saved, two failed writes, removed
}

// Two refreshes of one model overlap. The older one is held at its members request by the 300 ms
// delay while the newer finds that the membership is gone.
TEST_F(RefreshTest, AnOvertakenRefreshWritesNothing)
{
    answerMembership(membership());
    answerSphere(R"({"name":"Acme"})");
    server.on("GET", "/v0.1/spheres/acme/members",
              SphereAnswer{
                  200, R"({"members":[{"talvi":"talvi-bo","status":"active"}]})", {}, std::chrono::milliseconds(300)},
              "directory:read");
    // A QCoro task starts running when it is called, so this refresh is already under way before
    // it is awaited.
    QCoro::Task<> slow = model.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(u"sphere GET /v0.1/spheres/acme/members"_s); }));
    answerMembership("null");
    awaitTask(model.refresh());
    // Waits for the older refresh to finish, so its late members answer has arrived before the
    // checks. It must end without an error and without putting bo back.
    awaitTask(std::move(slow));
    EXPECT_FALSE(model.membership());
    EXPECT_TRUE(model.members().isEmpty());
}

// A runner switch while a token is on its way: the read asks the workspace it left nothing
// more, whichever token it was waiting for.
TEST_F(RefreshTest, ARunnerSwitchWhileATokenComesAsksTheWorkspaceNothingMore)
{
    answerMembership(membership());
    answerSphere(admins());
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
    answerMembers(R"({"members":[]})");
    answerPins("[]");
    // The first pass switches the runner while the directory:read token is requested, the second
    // while the admin token is.
    for (const int token : {1, 2}) { // the read's, then the administrator's
        SCOPED_TRACE(token);
        log.clear();
        int tokens = 0;
        // Receiver of the connection below. It dies at the end of each pass and takes the
        // connection with it, before the counter that the lambda refers to.
        QObject scope;
        QObject::connect(&server, &test::FakeSphereServer::requestReceived, &scope,
                         [&](const test::SphereRequest &request) {
                             // The counter moves only for token requests, because && skips the
                             // increment otherwise. forgetRunner runs as the request arrives, so
                             // the refresh is still waiting for its token.
                             if (request.target == "/v0.1/oauth/token" && ++tokens == token)
                                 SphereStanding::shared().forgetRunner();
                         });
        awaitTask(model.refresh());
        ASSERT_FALSE(log.isEmpty());
        // If the refresh had gone on, a workspace or invitations request would follow the token in
        // the log.
        EXPECT_EQ(log.last().toStdString(), "sphere POST /v0.1/oauth/token") << log.join(u", "_s).toStdString();
        // In the second pass two token requests are counted, so the token obtained in the first
        // pass was not used again after the switch.
        EXPECT_EQ(log.count(u"sphere POST /v0.1/oauth/token"_s), token);
    }
}

// Among the views' models the newest read wins: a read begun before a join and answered after
// it, with no workspace, leaves the standing as the join's own read set it.
TEST_F(RefreshTest, TheNewestReadOfAnyModelWinsTheStanding)
{
    // Held through a shared pointer because the waiting answer keeps its own copy of the lambda,
    // which has to see the value change later.
    const auto release = std::make_shared<bool>(false);
    answerSphere(R"({"name":"Acme"})");
    answerMembers(R"({"members":[]})");
    answerPins("[]");
    runner.on("GET", "/v1/talvid/sphere",
              FakeAnswer::json(200, membership({{u"state"_s, u"none"_s}})).waitUntil([release] { return *release; }));
    SphereModel rail(source());
    QCoro::Task<> older = rail.refresh();
    // Makes sure the older read has sent its request and is held before the membership answer is
    // replaced. Otherwise it could receive the joined answer itself.
    ASSERT_TRUE(test::waitUntil([&] { return log.endsWith(u"runner GET /v1/talvid/sphere"_s); }));
    answerMembership(membership());
    awaitTask(model.refresh());
    ASSERT_EQ(SphereStanding::shared().tileName(), u"Acme"_s);

    *release = true;
    // The older answer, with state none, arrives last. It changes the rail's own membership, but
    // the shared standing keeps acme because a newer read has already set it.
    awaitTask(std::move(older));
    EXPECT_FALSE(rail.isJoined()) << "the older read's own model shows what it read";
    EXPECT_EQ(SphereStanding::shared().joined(), u"acme"_s);
    EXPECT_EQ(SphereStanding::shared().tileName(), u"Acme"_s);

    // Leaving here is newer than every read begun before it.
    SphereStanding::shared().setJoined(QString());
    EXPECT_EQ(SphereStanding::shared().tileName(), QString());
}

TEST_F(RefreshTest, PerformRunsOneOperationAtATime)
{
    bool release = false;
    int started = 0;
    // Builds an operation that waits for release and then fails with the given text or ends
    // normally. The captures live in the lambda object and not in the coroutine, so that object
    // has to outlive the run.
    const auto operation = [&](std::optional<QString> failure) {
        return [&, failure]() -> QCoro::Task<> {
            ++started;
            while (!release)
                co_await sleepFor(std::chrono::milliseconds(10));
            if (failure)
                throw RunnerError(*failure);
        };
    };
    EXPECT_TRUE(model.perform(operation(u"It broke."_s)));
    EXPECT_TRUE(model.busy());
    // Refused, not queued: started is still 1 after the first operation ends.
    EXPECT_FALSE(model.perform(operation(std::nullopt)));
    release = true;
    // The operations refer to this test's locals, so it waits for the model to be idle before
    // going on.
    ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(model.problem(), u"It broke."_s);

    // release is still true, so this one ends at its first check. Its success also clears the
    // problem left by the failure before it.
    EXPECT_TRUE(model.perform(operation(std::nullopt)));
    ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }));
    EXPECT_FALSE(model.problem());
}

TEST(SphereTextTest, FindsControlAndBidiCodePoints)
{
    // Tab and U+007F count as control characters, while U+0085 and the paragraph separator U+2029
    // do not. The override U+202E and the isolates U+2068 and U+2069 are found, also at the end of
    // the text. The emoji's surrogate pair must not be mistaken for one of them.
    struct Case
    {
        QString text;
        bool found;
    } cases[] = {
        {u""_s, false},        {u"Ann 42"_s, false},   {u"a\tb"_s, true},      {u"a\u007fb"_s, true},
        {u"a\u202eb"_s, true}, {u"a\u2068b"_s, true},  {u"a\u0085b"_s, false}, {u"\U0001F600"_s, false},
        {u"a\u2069"_s, true},  {u"a\u2029b"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasControlOrBidiCharacters(c.text), c.found) << qPrintable(c.text);
}

TEST(SphereTextTest, NamesTheCardByCodePoints)
{
    // Sits at the length limit: 90 emoji are accepted although they take 180 UTF-16 units, so the
    // limit counts code points. One more character makes 91, and the card falls back to the
    // owner's name.
    const QString emoji90 = QString(u"\U0001F600"_s).repeated(90); // 90 code points, 180 units
    const QString nfc = u"Zo\u00eb"_s;
    const QString nfd = u"Zoe\u0308"_s;
    // An empty name or one holding a control or bidi character also falls back to the owner. The
    // composed and decomposed spellings are each kept as given, with no normalisation.
    struct Case
    {
        QString given;
        QString name;
    } cases[] = {
        {u"Ann"_s, u"Ann's Talvo"_s},         {u""_s, u"ann's Talvo"_s},     {emoji90, emoji90 + u"'s Talvo"_s},
        {emoji90 + u"x"_s, u"ann's Talvo"_s}, {u"A\tB"_s, u"ann's Talvo"_s}, {u"A\u202eB"_s, u"ann's Talvo"_s},
        {nfc, nfc + u"'s Talvo"_s},           {nfd, nfd + u"'s Talvo"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cardName(u"ann"_s, c.given), c.name) << qPrintable(c.given);
}

} // namespace
} // namespace talvo
