// Leaving, administering and deleting a workspace; its invitations.
#include "core/platform/privatefile.h"
#include "core/runner/runnererror.h"
#include "core/sphere/invitedaddresses.h"
#include "core/sphere/sheetmodels.h"
#include "core/sphere/spherelogo.h"

#include "spherefixture.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace talvo {
namespace {

// Takes the mails that would open in the user's mail application.
class MailCatcher : public QObject
{
    Q_OBJECT
public:
    // Qt keeps one handler per scheme for the whole process and calls it by its name, which is why
    // open has to be a slot. The destructor takes the handler away again, since a later mailto
    // link would otherwise go to an object that no longer exists.
    MailCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~MailCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

using test::awaitTask;
using test::failureOf;
using test::FakeAnswer;
using test::SphereAnswer;

// Each test starts with this computer a member of acme and the owner its admin, with routes for
// the reads a refresh makes. Tests replace single routes to bring about a failure or a delay.
// Server and runner share one log, so the order of calls across the two can be compared.
class AdminTest : public test::SphereFixture
{
protected:
    AdminTest()
    {
        answerMembership(membership());
        // The owner is put among the admins so that a refresh finds the user allowed to
        // administer; a test for someone else has to replace this answer.
        server.on("GET", "/v0.1/spheres/acme",
                  SphereAnswer{200, R"({"name":"Acme","admins":[")" + owner.toUtf8() + R"("]})"}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, "{}"}, "directory:read");
        server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[]})"}, "admin");
        runner.on("DELETE", "/v1/talvid/sphere", FakeAnswer::json(200, "{}"));
    }

    // What reached the server or the runner, leaving out reads and token exchanges.
    QStringList changes() const
    {
        QStringList found;
        for (const QString &line : log) {
            // A token exchange is a POST, so leaving out the reads doesn't cover it and it needs
            // its own check. The spaces around GET tie the match to the method and keep it from
            // hitting part of a path.
            if (!line.contains(u" GET "_s) && !line.contains(u"/oauth/token"_s))
                found.append(line);
        }
        return found;
    }

    // The model is built before the constructor's body sets up the routes. Tests that depend on
    // the name or on being admin call refresh first.
    SphereModel model{source()};
};

TEST_F(AdminTest, SendsEachChangeWithAnAdminTokenThenRefreshes)
{
    awaitTask(model.refresh());
    // The slash in the talvi is there for the member's removal below: it has to arrive as %2F, or
    // it would split the path into one segment more.
    const SphereMember bo{u"talvi-b/o"_s, u"bo"_s, {}, true, {}, std::nullopt, std::nullopt, false};
    struct Case
    {
        const char *what;
        // A QCoro task starts running as soon as it is made. The function wrapper holds the
        // operation back until its route is set and the log is cleared.
        std::function<QCoro::Task<>()> run;
        QByteArray method;
        QByteArray target;
        QByteArray body;
    } cases[] = {
        {"rename", [&] { return model.rename(u"Acme 2"_s); }, "PATCH", "/v0.1/spheres/acme", R"({"name":"Acme 2"})"},
        {"make admin", [&] { return model.setAdmin(u"bo"_s, true); }, "PUT", "/v0.1/spheres/acme/admins/bo", {}},
        {"unmake admin", [&] { return model.setAdmin(u"bo"_s, false); }, "DELETE", "/v0.1/spheres/acme/admins/bo", {}},
        {"remove member",
         [&] { return model.removeMember(bo); },
         "DELETE",
         "/v0.1/spheres/acme/members/talvi-b%2Fo",
         {}},
        {"remove picture", [&] { return model.removePicture(); }, "DELETE", "/v0.1/spheres/acme/image", {}},
    };
    for (const Case &c : cases) {
        server.on(c.method, c.target, SphereAnswer{200, "{}"}, "admin");
        log.clear();
        awaitTask(c.run());
        EXPECT_EQ(changes(), QStringList{QString::fromUtf8("sphere " + c.method + ' ' + c.target)}) << c.what;
        // The server's list of requests isn't cleared between the cases, so the search runs from
        // its end. The method is compared too, because making and unmaking an admin share one
        // target.
        const auto sent =
            std::find_if(server.requests().crbegin(), server.requests().crend(),
                         [&](const test::SphereRequest &r) { return r.target == c.target && r.method == c.method; });
        EXPECT_EQ(sent->body, c.body) << c.what;
        // Reading the pins is the last step of a refresh. Finding it at the end of the log shows
        // that the refresh came after the change and was done before the operation's task ended.
        EXPECT_EQ(log.constLast(), u"runner GET /v1/talvid/sphere/pins"_s) << c.what;
    }
}

TEST_F(AdminTest, AnOperationOfAClosedViewEndsWithoutTouchingItsModel)
{
    // The 200 ms hold the answer back, so the view can close while its rename is still under way.
    server.on("PATCH", "/v0.1/spheres/acme", SphereAnswer{200, "{}", {}, 200ms}, "admin");
    auto *closing = new SphereModel(source());
    awaitTask(closing->refresh());
    QCoro::Task<> renaming = closing->rename(u"Acme 2"_s);
    // The request must have reached the server before the model goes; otherwise the test would
    // cover a rename that was never sent.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().constLast().method == "PATCH"; }));
    delete closing;
    log.clear();
    // The coroutine outlives its model here. When the answer comes it has to end with Cancelled
    // before it uses any member, and the empty log shows that the refresh which normally follows a
    // change was not started.
    EXPECT_THROW(awaitTask(std::move(renaming)), Cancelled);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AdminTest, SendsThePictureAsASquarePNGAndRefusesOneThatIsNoImage)
{
    server.on("PUT", "/v0.1/spheres/acme/image", SphereAnswer{200, {}}, "admin");
    awaitTask(model.refresh());
    // A picture of 300 by 200 is neither square nor of the size sent, so the 256 by 256 found in
    // the body proves that it was both shaped and scaled.
    QImage wide(300, 200, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    awaitTask(model.setPicture(wide));
    const auto found = std::find_if(server.requests().cbegin(), server.requests().cend(),
                                    [](const test::SphereRequest &r) { return r.method == "PUT"; });
    ASSERT_NE(found, server.requests().cend());
    const test::SphereRequest &put = *found;
    EXPECT_EQ(put.target, "/v0.1/spheres/acme/image");
    EXPECT_EQ(put.header("Content-Type"), "image/png");
    EXPECT_EQ(QImage::fromData(put.body).size(), QSize(256, 256));

    log.clear();
    // The empty image is refused before anything is sent. The log is checked whole, so not even a
    // token was asked for.
    EXPECT_EQ(failureOf(model.setPicture(QImage())), u"That image can't be read."_s);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AdminTest, LeavingTellsTheServerThenTheRunner)
{
    // A member takes itself out with the directory:read scope. Leaving has to work for people who
    // aren't admins, so it must not ask for an admin token.
    server.on("DELETE", (u"/v0.1/spheres/acme/members/talvi-"_s + owner).toUtf8(), SphereAnswer{200, {}},
              "directory:read");
    awaitTask(model.refresh());
    // The runner's answer about the membership changes at the moment it is told to leave, as a
    // real one's would. Set earlier, it would leave the model no membership to leave; not set, the
    // read afterwards would still find the old one.
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &model, [&] {
        if (runner.requests().constLast().method == "DELETE")
            answerMembership("null");
    });
    awaitTask(model.leave());
    EXPECT_EQ(changes(),
              (QStringList{u"sphere DELETE /v0.1/spheres/acme/members/talvi-"_s + owner,
                           u"runner DELETE /v1/talvid/sphere"_s}));
    EXPECT_EQ(server.issuedScopes().constLast(), "directory:read");
    EXPECT_FALSE(model.name());
    EXPECT_FALSE(model.membership());
}

TEST_F(AdminTest, LeavingSaysWhenTheServerCouldNotBeTold)
{
    server.on("DELETE", (u"/v0.1/spheres/acme/members/talvi-"_s + owner).toUtf8(),
              SphereAnswer{403, R"({"error":"forbidden","message":"No."})"}, "directory:read");
    // No refresh came first, so the workspace's name isn't known and the sentence falls back to
    // acme. The server's refusal doesn't stop the leave: the runner is told all the same, and the
    // failure is reported afterwards.
    const QString failure = failureOf(model.leave());
    EXPECT_TRUE(failure.startsWith(u"This computer left acme, but the Talvosphere couldn't be told ("_s))
        << qPrintable(failure);
    EXPECT_TRUE(failure.endsWith(u"): it still lists your Talvo until its admin removes it."_s)) << qPrintable(failure);
    EXPECT_TRUE(changes().contains(u"runner DELETE /v1/talvid/sphere"_s));

    log.clear();
    // With a revoked membership there is nothing to tell the server, so the runner's DELETE is the
    // one change and the leave succeeds, although the server's route would still refuse.
    answerMembership(membership({{u"state"_s, u"revoked"_s}}));
    EXPECT_EQ(failureOf(model.leave()), u"ok"_s);
    EXPECT_EQ(changes(), QStringList{u"runner DELETE /v1/talvid/sphere"_s});
}

TEST_F(AdminTest, ALeaveDropsASlowRefreshThatStartedBefore)
{
    awaitTask(model.refresh());
    // The late answer carries an active member, so the list would show bo if the old refresh were
    // still allowed to store its result.
    server.on("GET", "/v0.1/spheres/acme/members",
              SphereAnswer{200, R"({"members":[{"talvi":"talvi-bo","status":"active"}]})", {}, 300ms},
              "directory:read");
    QCoro::Task<> slow = model.refresh();
    // The leave starts once the slow read is waiting at the server. That way the refresh has begun
    // before it and ends after it.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().constLast().target == "/v0.1/spheres/acme/members"; }));
    answerMembership(membership({{u"state"_s, u"revoked"_s}}));
    awaitTask(model.leave());
    // The old refresh is awaited to its end before the checks, because its late answer is what
    // could bring the members and the name back.
    awaitTask(std::move(slow));
    EXPECT_TRUE(model.members().isEmpty());
    EXPECT_FALSE(model.name());
}

TEST_F(AdminTest, DeletingClearsTheLocalTracesAndNeedsTheRunnerFirst)
{
    server.on("DELETE", "/v0.1/spheres/acme", SphereAnswer{200, {}}, "admin");
    awaitTask(model.refresh());
    // This model's source gives no runner. Deletion is refused before the server hears of it,
    // since the runner's part, ending the membership on this computer, couldn't follow.
    SphereModel lonely([] { return std::optional<Runner>(); });
    log.clear();
    EXPECT_EQ(failureOf(lonely.deleteSphere()), u"Talvo's engine isn't running on this computer yet."_s);
    EXPECT_TRUE(log.isEmpty());

    // Another workspace's addresses (another runner's, say) are none of this one's.
    writePrivateFileAtomically(R"({"acme":{"i1":"a@x.org"},"beta":{"b1":"b@x.org"}})", SphereModel::invitedFile());
    writePrivateFileAtomically("aa", SphereTile::checksumFile());
    // The addresses, the picture's checksum and the team link are all put in place first, so
    // finding them gone afterwards shows that the delete removed them.
    awaitTask(SphereModel::teamLinks().save(u"acme"_s, u"https://sphere.test/join#x"_s));
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &model, [&] {
        if (runner.requests().constLast().method == "DELETE")
            answerMembership("null");
    });
    awaitTask(model.deleteSphere());
    EXPECT_EQ(changes(), (QStringList{u"sphere DELETE /v0.1/spheres/acme"_s, u"runner DELETE /v1/talvid/sphere"_s}));
    // The result maps invitation ids to addresses without naming the workspace. What is left is
    // beta's entry, so acme's part alone was taken out.
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"b1"_s, u"b@x.org"_s}}));
    EXPECT_FALSE(QFile::exists(SphereTile::checksumFile()));
    EXPECT_FALSE(awaitTask(SphereModel::teamLinks().read(u"acme"_s)));
    EXPECT_FALSE(model.name());
    EXPECT_FALSE(model.admin());
}

// Only the server's own word makes a workspace gone: no such workspace, said at the token
// exchange or at its read. A refused key, an old server or a failing one leave it as it was,
// and a good read takes it back. (The exchange's cases come last: their route stays.)
TEST_F(AdminTest, AWorkspaceIsGoneOnlyWhenItsServerSaysSo)
{
    const SphereAnswer good{200, R"({"name":"Acme","admins":[")" + owner.toUtf8() + R"("]})"};
    // The first two rows share the status 404 and the code not_found and differ in the message
    // alone, so the message has to be read. The 500 shows that a text beginning with no such isn't
    // enough, and the two refused exchanges share invalid_grant and differ in their description.
    const struct
    {
        const char *name;
        QByteArray method;
        QByteArray target;
        SphereAnswer answer;
        bool gone;
    } cases[] = {
        {"its read says no such workspace",
         "GET",
         "/v0.1/spheres/acme",
         {404, R"({"error":{"code":"not_found","message":"no such sphere"}})"},
         true},
        {"an old server without the route",
         "GET",
         "/v0.1/spheres/acme",
         {404, R"({"error":{"code":"not_found","message":"no such endpoint"}})"},
         false},
        {"a failing server", "GET", "/v0.1/spheres/acme", {500, R"({"error":"no such luck"})"}, false},
        {"a refused key",
         "POST",
         "/v0.1/oauth/token",
         {400, R"({"error":"invalid_grant","error_description":"bad assertion"})"},
         false},
        {"the exchange says no such workspace",
         "POST",
         "/v0.1/oauth/token",
         {400, R"({"error":"invalid_grant","error_description":"no such Talvosphere"})"},
         true},
    };
    // True while the token exchange still works. The first case that replaces its route ends that
    // for good, so later rounds skip the good refresh, which could no longer succeed.
    bool exchanges = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/v0.1/spheres/acme", good, "directory:read");
        if (exchanges)
            awaitTask(model.refresh());
        // For the last case this holds without a fresh read, because the refused key just before
        // it left the workspace not gone.
        ASSERT_FALSE(model.gone());
        exchanges = exchanges && c.method == "GET";
        server.on(c.method, c.target, c.answer, c.method == "GET" ? "directory:read" : QByteArray());
        EXPECT_NE(failureOf(model.refresh()), u"ok"_s);
        EXPECT_EQ(model.gone(), c.gone);
        EXPECT_EQ(model.name(), u"Acme"_s) << "the last read stays";
    }
    EXPECT_EQ(failureOf(model.refresh()), u"The Talvosphere refused it: invalid_grant: no such Talvosphere"_s);
}

// A delete the server never answered may or may not have deleted it: a read that fails for
// any other reason says nothing of that, and only the server's word that it has no such
// workspace makes it gone, whichever view reads it.
TEST_F(AdminTest, ADeleteWithoutAnAnswerIsGoneOnlyOnceItsServerSaysSo)
{
    awaitTask(model.refresh());
    // The server takes the request and gives no reply, so the model can't know whether the
    // workspace still exists.
    server.on("DELETE", "/v0.1/spheres/acme", SphereAnswer::none(), "admin");
    EXPECT_NE(failureOf(model.deleteSphere()), u"ok"_s);
    EXPECT_FALSE(model.gone()) << "nothing read yet";
    EXPECT_EQ(changes(), QStringList{u"sphere DELETE /v0.1/spheres/acme"_s}) << "the runner keeps its membership";

    const SphereAnswer unavailable{503, R"({"error":"unavailable"})"};
    // Both kinds of silence are tried, an error status and no reply at all, since each goes
    // through its own kind of failure.
    for (const SphereAnswer &failing : {unavailable, SphereAnswer::none()}) {
        server.on("GET", "/v0.1/spheres/acme", failing, "directory:read");
        EXPECT_NE(failureOf(model.refresh()), u"ok"_s);
        EXPECT_FALSE(model.gone()) << "a server that can't answer now says nothing of the workspace";
    }

    server.on("GET", "/v0.1/spheres/acme",
              SphereAnswer{404, R"({"error":{"code":"not_found","message":"no such sphere"}})"}, "directory:read");
    EXPECT_NE(failureOf(model.refresh()), u"ok"_s);
    EXPECT_TRUE(model.gone());
    // This view sent no delete of its own; its failed read is enough for it to learn that the
    // workspace is gone.
    SphereModel another(source());
    EXPECT_NE(failureOf(another.refresh()), u"ok"_s);
    EXPECT_TRUE(another.gone()) << "whichever view reads it";
}

// The way out does what a finished delete does after the server's part, and asks the server
// nothing; a workspace not known gone is refused it.
TEST_F(AdminTest, TheWayOutOfAGoneWorkspaceClearsWhatADeleteClears)
{
    awaitTask(model.refresh());
    log.clear();
    // After a good read the workspace isn't known to be gone, so the way out is refused before the
    // runner or the server is asked.
    EXPECT_EQ(failureOf(model.leaveGone()), SphereModel::notGone);
    EXPECT_TRUE(log.isEmpty());

    // From here on the exchange is refused, so no further token can be had. The way out has to do
    // without the server altogether.
    server.on("POST", "/v0.1/oauth/token",
              SphereAnswer{400, R"({"error":"invalid_grant","error_description":"no such Talvosphere"})"});
    EXPECT_NE(failureOf(model.refresh()), u"ok"_s);
    ASSERT_TRUE(model.gone());
    writePrivateFileAtomically(R"({"acme":{"i1":"a@x.org"},"beta":{"b1":"b@x.org"}})", SphereModel::invitedFile());
    writePrivateFileAtomically("aa", SphereTile::checksumFile());
    awaitTask(SphereModel::teamLinks().save(u"acme"_s, u"https://sphere.test/join#x"_s));
    // The runner answers with a membership in the state none here, where the delete test gives
    // null. Both have to count as not joined.
    QObject::connect(&runner, &test::FakeRunner::requestReceived, &model, [&] {
        if (runner.requests().constLast().method == "DELETE")
            answerMembership(membership({{u"state"_s, u"none"_s}}));
    });
    log.clear();
    awaitTask(model.leaveGone());
    EXPECT_EQ(changes(), QStringList{u"runner DELETE /v1/talvid/sphere"_s});
    // changes() leaves out reads and token exchanges, so the whole log is searched for lines of
    // the server.
    EXPECT_FALSE(
        std::any_of(log.cbegin(), log.cend(), [](const QString &line) { return line.startsWith(u"sphere"_s); }));
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"b1"_s, u"b@x.org"_s}}));
    EXPECT_FALSE(QFile::exists(SphereTile::checksumFile()));
    EXPECT_FALSE(awaitTask(SphereModel::teamLinks().read(u"acme"_s)));
    EXPECT_FALSE(model.isJoined());
    EXPECT_FALSE(model.gone());
    EXPECT_FALSE(model.name());
}

TEST_F(AdminTest, TrustsAKeyOnlyUnderThePinsOfOneOwner)
{
    // The owner's slashes have to arrive as %2F, so that the name stays one segment below pins.
    // Unescaped, the three steps up would lead from there to /v1/stop-all.
    runner.on("POST", "/v1/talvid/sphere/pins/..%2F..%2F..%2Fstop-all", FakeAnswer::json(200, "{}"));
    runner.on("POST", "/v1/talvid/sphere/pins/bo", FakeAnswer::json(200, "{}"));
    const auto member = [](const QString &owner, std::optional<QString> key, std::optional<QString> changed) {
        return SphereMember{u"talvi-x"_s, owner, {}, true, {}, key, changed, false};
    };
    // When a member has both a known and a changed key, the changed one is what gets pinned, so
    // new is sent and not old.
    awaitTask(model.trustKey(member(u"bo"_s, u"old"_s, u"new"_s)));
    const auto pinned = std::find_if(runner.requests().cbegin(), runner.requests().cend(),
                                     [](const test::RecordedRequest &r) { return r.method == "POST"; });
    ASSERT_NE(pinned, runner.requests().cend());
    EXPECT_EQ(pinned->target, "/v1/talvid/sphere/pins/bo");
    EXPECT_EQ(QJsonDocument::fromJson(pinned->body).object(), (QJsonObject{{u"fingerprint"_s, u"new"_s}}));

    log.clear();
    awaitTask(model.trustKey(member(u"../../../stop-all"_s, u"k"_s, std::nullopt)));
    EXPECT_EQ(changes(), QStringList{u"runner POST /v1/talvid/sphere/pins/..%2F..%2F..%2Fstop-all"_s});

    log.clear();
    // Percent-encoding leaves dots as they are, so an owner named .. would still mean the level
    // above. It is refused with an error before anything is sent.
    EXPECT_THROW(awaitTask(model.trustKey(member(u".."_s, u"k"_s, std::nullopt))), RunnerError);
    // A member without any key has nothing to pin, so the call ends without an error and without a
    // request.
    awaitTask(model.trustKey(member(u"bo"_s, std::nullopt, std::nullopt)));
    EXPECT_TRUE(log.isEmpty());
}

class InvitationTest : public AdminTest
{
protected:
    // The answers are given out in order, one for each POST, and once they run out the server
    // fails with 500. A test sets how many invitations succeed by the length of the list. Calling
    // this again starts over with a new list and a new count.
    void answerInvitations(QList<QByteArray> answers)
    {
        server.on(
            "POST", "/v0.1/spheres/acme/invitations",
            [answers, n = 0](const test::SphereRequest &) mutable {
                // The braces matter: they evaluate from left to right, so n is compared before it
                // is raised. With one answer the first POST compares 0 < 1 and gets it, the second
                // compares 1 < 1 and gets 500.
                return SphereAnswer{n < answers.size() ? 200 : 500, answers.value(n++)};
            },
            "admin");
    }
    // Holds each invitation posted since the test began. Clearing the log doesn't empty it, so
    // indexes and counts run on across several sends.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> found;
        for (const test::SphereRequest &request : server.requests()) {
            if (request.method == "POST" && request.target == "/v0.1/spheres/acme/invitations")
                found.append(QJsonDocument::fromJson(request.body).object());
        }
        return found;
    }
};

TEST_F(InvitationTest, InvitesEachAddressAndKeepsTheAddressesMadeBeforeAFailure)
{
    awaitTask(model.refresh());
    answerInvitations(
        {R"({"invitation_id":"i1","secret":"s1"})", R"({"invitation_id":"i2","secret":"s2","domain":"x.org"})"});
    const QList<SphereModel::Invited> made = awaitTask(model.invite({u"a@x.org"_s, u"b@x.org"_s}, u"x.org"_s)).made;
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made.at(1).email, u"b@x.org"_s);
    EXPECT_EQ(made.at(1).link.id, u"i2"_s);
    EXPECT_EQ(made.at(1).link.domain, u"x.org"_s);
    // Neither the name nor the sender is in the server's answer; the model adds them from what it
    // knows of the workspace and the user.
    EXPECT_EQ(made.at(0).link.name, u"Acme"_s);
    EXPECT_EQ(made.at(0).link.by, owner);
    // The whole body is compared, which also shows that the address is not sent to the server. An
    // invitation by mail lasts 30 days, 30 * 86400 = 2592000 seconds, and can be used once.
    EXPECT_EQ(posted().at(0),
              (QJsonObject{{u"expires_in"_s, 2592000},
                           {u"max_uses"_s, 1},
                           {u"domain"_s, u"x.org"_s},
                           {u"label"_s, u"Invited by email"_s}}));

    // Takes away the addresses noted in the first half, so that the comparison at the end sees
    // those of the second half alone.
    QFile::remove(SphereModel::invitedFile());
    // The second answer lacks its secret, without which no link can be made. The send stops there
    // with a problem instead of throwing, and i3 is both returned and already noted in the file.
    answerInvitations({R"({"invitation_id":"i3","secret":"s3"})", R"({"invitation_id":"i4"})"});
    const SphereModel::Invitations partial = awaitTask(model.invite({u"c@x.org"_s, u"d@x.org"_s}, std::nullopt));
    EXPECT_EQ(partial.problem, u"The Talvosphere's invitation came without its secret."_s);
    ASSERT_EQ(partial.made.size(), 1);
    EXPECT_EQ(partial.made.at(0).link.id, u"i3"_s);
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"i3"_s, u"c@x.org"_s}}));
}

// Another view writes the addresses while an invitation is made: what it wrote stays.
TEST_F(InvitationTest, AnInvitationKeepsWhatWasWrittenWhileItWasMade)
{
    awaitTask(model.refresh());
    // The handler writes to the file between the request and its answer. The model therefore has
    // to read the addresses after the answer; writing back a copy read before the request would
    // lose beta's entry.
    server.on(
        "POST", "/v0.1/spheres/acme/invitations",
        [](const test::SphereRequest &) {
            InvitedAddresses meanwhile = InvitedAddresses::read();
            meanwhile.note(u"beta"_s, u"b1"_s, u"bo@y.org"_s);
            meanwhile.write();
            return SphereAnswer{200, R"({"invitation_id":"i1","secret":"s1"})"};
        },
        "admin");
    server.on("GET", "/v0.1/spheres/acme/invitations", SphereAnswer{200, R"({"invitations":[{"invitation_id":"i1"}]})"},
              "admin");
    ASSERT_EQ(awaitTask(model.invite({u"a@x.org"_s}, std::nullopt)).made.size(), 1);
    EXPECT_EQ(SphereModel::readInvited(), (QHash<QString, QString>{{u"i1"_s, u"a@x.org"_s}, {u"b1"_s, u"bo@y.org"_s}}));
}

TEST_F(InvitationTest, ANewTeamLinkReplacesTheOneShown)
{
    awaitTask(model.refresh());
    answerInvitations({R"({"invitation_id":"t1","secret":"s1"})", R"({"invitation_id":"t2","secret":"s2"})"});
    const InviteLink first = awaitTask(model.makeTeamLink(std::nullopt));
    // Without a domain a team link lasts 7 days, 7 * 86400 = 604800 seconds, and serves 50 people.
    // Limited to a domain it may serve 1000, as the second request shows.
    EXPECT_EQ(posted().at(0),
              (QJsonObject{{u"expires_in"_s, 604800}, {u"max_uses"_s, 50}, {u"label"_s, u"Team link"_s}}));
    EXPECT_EQ(model.teamLink(), first);
    log.clear();
    const InviteLink second = awaitTask(model.makeTeamLink(u"x.org"_s)); // the old one's DELETE gets 404
    // The old link is cancelled at the server as well as replaced here. The 404 it gets means
    // there is nothing left to cancel and must not fail the new link.
    EXPECT_TRUE(log.contains(u"sphere DELETE /v0.1/spheres/acme/invitations/t1"_s));
    EXPECT_EQ(posted().at(1).value("max_uses"_L1).toInt(), 1000);
    EXPECT_EQ(model.teamLink(), second);
    EXPECT_EQ(awaitTask(SphereModel::teamLinks().read(u"acme"_s)), second.url());
}

TEST_F(InvitationTest, CancelsAndReinvitesByMail)
{
    awaitTask(model.refresh());
    MailCatcher mail;
    // Here the file maps ids straight to addresses, with no level for the workspace.
    writePrivateFileAtomically(R"({"old":"a@x.org","other":"b@x.org"})", SphereModel::invitedFile());
    answerInvitations({R"({"invitation_id":"new","secret":"s"})"});
    server.on("GET", "/v0.1/spheres/acme/invitations",
              SphereAnswer{200, R"({"invitations":[{"invitation_id":"new"},{"invitation_id":"other"}]})"}, "admin");
    // The old invitation is already gone at the server, which counts as cancelled, so the
    // reinvitation goes on.
    server.on("DELETE", "/v0.1/spheres/acme/invitations/old", SphereAnswer{404, {}}, "admin");
    SphereInvitation old{u"old"_s, std::nullopt, u"a@x.org"_s, 1, 0, std::nullopt};
    log.clear();
    awaitTask(model.reinvite(old));
    // The new invitation is made before the old one is cancelled. If making it fails, the person
    // still has the one they were sent.
    EXPECT_LT(log.indexOf(u"sphere POST /v0.1/spheres/acme/invitations"_s),
              log.indexOf(u"sphere DELETE /v0.1/spheres/acme/invitations/old"_s));
    ASSERT_EQ(mail.opened.size(), 1);
    EXPECT_TRUE(mail.opened.at(0).toString().startsWith(u"mailto:a@x.org"_s));
    EXPECT_EQ(SphereModel::readInvited().value(u"new"_s), u"a@x.org"_s);
    EXPECT_FALSE(SphereModel::readInvited().contains(u"old"_s));
    EXPECT_EQ(log.count(u"sphere GET /v0.1/spheres/acme"_s), 1) << "one reinvitation, one refresh";
    // The POST and the DELETE share one admin token. The refresh then needs two scopes,
    // directory:read for the workspace and its members and admin for its invitations.
    EXPECT_EQ(log.count(u"sphere POST /v0.1/oauth/token"_s), 3) << "one admin token, then the refresh's two";

    log.clear();
    // Without an address there is no one to mail, so nothing is made and the old invitation isn't
    // cancelled either.
    old.email.reset();
    awaitTask(model.reinvite(old));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(InvitationTest, TheSheetSaysWhoMayInviteAndNamesTheWorkspace)
{
    // The sheet is made before any refresh, so neither the name nor the admin is known and its
    // sentences use the general words. After the refresh the same sheet gives the real names, so
    // it has to ask the model each time.
    const std::shared_ptr<InviteSheetModel> sheet = InviteSheetModel::make(model);
    EXPECT_EQ(sheet->title(), u"Invite to the Talvosphere\u2019s Talvosphere"_s);
    EXPECT_EQ(sheet->onlyAdminSentence(),
              u"Only its admin, the Talvosphere\u2019s admin, can invite people for now. Ask them to."_s);
    // The user isn't among these admins, which makes admin() false and lets the sentence name ann.
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{200, R"({"name":"Acme","admin_owner":"ann","admins":["ann"]})"},
              "directory:read");
    awaitTask(model.refresh());
    EXPECT_FALSE(model.admin());
    EXPECT_EQ(sheet->onlyAdminSentence(), u"Only ann, Acme\u2019s admin, can invite people for now. Ask them to."_s);
}

TEST_F(InvitationTest, CanSendTable)
{
    awaitTask(model.refresh());
    const std::shared_ptr<InviteSheetModel> sheet = InviteSheetModel::make(model);
    // Fifty addresses are the most one send takes. The tags alone pass, while a further address in
    // the draft makes 51 and doesn't.
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty.append(u"p%1@x.org"_s.arg(i));
    const struct
    {
        QStringList tags;
        QString draft;
        // An unfinished draft counts as an address once it holds more than blanks, and one bad
        // entry blocks the whole send. A draft that repeats a tag in other case adds nothing and
        // does no harm.
        bool can;
    } cases[] = {
        {{}, {}, false},
        {{}, u" \t"_s, false},
        {{}, u"a@x.org"_s, true},
        {{u"a@x.org"_s}, u"b@x"_s, false},
        {{u"a@x.org"_s, u"bob"_s}, {}, false},
        {{u"a@x.org"_s}, u"A@x.org"_s, true},
        {fifty, {}, true},
        {fifty, u"q@x.org"_s, false},
    };
    for (const auto &c : cases) {
        sheet->setEmails(c.tags);
        sheet->setDraft(c.draft);
        EXPECT_EQ(sheet->canSend(), c.can) << qPrintable(c.draft) << c.tags.size();
    }
    sheet->setEmails({u"a@x.org"_s});
    sheet->setDraft(u"A@X.ORG"_s);
    // Addresses are compared without regard to case, and the spelling of the tag, which came
    // first, stays.
    EXPECT_EQ(sheet->addresses(), QStringList{u"a@x.org"_s});
}

TEST_F(InvitationTest, APartFailedSendMailsWhatWasMadeAndARetryAsksForTheRest)
{
    awaitTask(model.refresh());
    MailCatcher mail;
    // Two answers for three addresses: the third, which is the draft, gets the 500.
    answerInvitations({R"({"invitation_id":"i1","secret":"s1"})", R"({"invitation_id":"i2","secret":"s2"})"});
    const std::shared_ptr<InviteSheetModel> sheet = InviteSheetModel::make(model);
    sheet->setEmails({u"a@x.org"_s, u"b@x.org"_s});
    sheet->setDraft(u"c@x.org"_s);
    ASSERT_TRUE(sheet->send());
    // Checked while the send is still running, when a second one must not start.
    EXPECT_FALSE(sheet->canSend());
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->sending(); }));
    EXPECT_EQ(sheet->made().rowCount(), 2);
    EXPECT_EQ(mail.opened.size(), 2);
    EXPECT_TRUE(mail.opened.at(1).toString().startsWith(u"mailto:b@x.org"_s));
    EXPECT_TRUE(sheet->problem().has_value());
    EXPECT_FALSE(sheet->sent());
    // Addresses already invited leave the pending list, so the retry posts for c alone and a and b
    // get no second invitation or mail.
    EXPECT_EQ(sheet->pending(), QStringList{u"c@x.org"_s});

    answerInvitations({R"({"invitation_id":"i3","secret":"s3"})"});
    const qsizetype before = posted().size();
    ASSERT_TRUE(sheet->send());
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->sending(); }));
    EXPECT_EQ(posted().size(), before + 1);
    EXPECT_EQ(sheet->made().rowCount(), 3);
    EXPECT_EQ(mail.opened.size(), 3);
    EXPECT_TRUE(sheet->sent());
    EXPECT_FALSE(sheet->problem());
    EXPECT_FALSE(sheet->canSend());

    // A copy puts the whole link, marked secret, on the clipboard and marks that row alone.
    sheet->copyMade(1);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), sheet->made().made().at(1).link.url());
    // Clipboard managers that know this type, such as KDE's, keep the link out of their history.
    EXPECT_EQ(copied->data(u"x-kde-passwordManagerHint"_s), "secret");
    EXPECT_FALSE(sheet->made().index(0).data(MadeLinksModel::CopiedRole).toBool());
    EXPECT_TRUE(sheet->made().index(1).data(MadeLinksModel::CopiedRole).toBool());
    // The secret is in the link that gets copied, and must not show up in the row's text, its
    // tooltip or what a screen reader reads out.
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = sheet->made().index(row);
        for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)})
            EXPECT_FALSE(index.data(role).toString().contains(sheet->made().made().at(row).link.secret));
    }
}

TEST_F(InvitationTest, ASendOutlivesItsSheet)
{
    awaitTask(model.refresh());
    MailCatcher mail;
    answerInvitations({R"({"invitation_id":"i1","secret":"s1"})"});
    std::shared_ptr<InviteSheetModel> sheet = InviteSheetModel::make(model);
    sheet->setDraft(u"a@x.org"_s);
    ASSERT_TRUE(sheet->send());
    // Gives up the test's hold on the sheet while the request is still out. The send has to keep
    // alive what it needs until the mail has been opened.
    sheet.reset();
    ASSERT_TRUE(test::waitUntil([&] { return mail.opened.size() == 1; }));
}

TEST_F(InvitationTest, ATeamLinkLimitedToTheOwnDomainShowsShort)
{
    awaitTask(model.refresh());
    answerInvitations({R"({"invitation_id":"t1","secret":"s1"})", R"({"invitation_id":"t2","secret":"s2"})"});
    const std::shared_ptr<InviteSheetModel> sheet = InviteSheetModel::make(model);
    sheet->setEmail(u"me@Acme.Example"_s);
    // The domain is taken from the user's own address in lower case, and the limit to it is on
    // from the start: it is chosen here without a call to setOnlyDomain.
    EXPECT_EQ(sheet->chosenDomain(), u"acme.example"_s);
    ASSERT_TRUE(sheet->makeLink());
    // makeLink returns once the work has begun, so the request and the new link can be checked
    // when the model is no longer busy.
    ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }));
    EXPECT_EQ(posted().at(0).value("domain"_L1).toString(), u"acme.example"_s);
    sheet->copyTeamLink();
    EXPECT_TRUE(sheet->copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.teamLink()->url());
    sheet->setOnlyDomain(false);
    ASSERT_TRUE(sheet->makeLink());
    ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }));
    EXPECT_FALSE(posted().at(1).contains("domain"_L1));
    // The mark belonged to the link before, which is no longer the one shown. The clipboard got
    // the full address with its secret, while the short form on screen leaves the secret out.
    EXPECT_FALSE(sheet->copied());
    EXPECT_FALSE(shortLink(model.teamLink()->url()).contains(u"s2"_s));
}

TEST(InvitationTitleTest, NamesTheRow)
{
    // The title takes the first that is there: the address, the label, the domain, then the number
    // of people. In the third row the domain therefore wins over the 50 uses, and in the fourth a
    // limit of 0 reads as one person.
    struct Case
    {
        SphereInvitation invitation;
        QString title;
    } cases[] = {
        {{u"i"_s, u"Team link"_s, u"a@x.org"_s, 1, 0, std::nullopt}, u"a@x.org"_s},
        {{u"i"_s, u"Team link"_s, std::nullopt, 1, 0, u"x.org"_s}, u"Team link"_s},
        {{u"i"_s, std::nullopt, std::nullopt, 50, 0, u"x.org"_s}, u"Anyone at x.org"_s},
        {{u"i"_s, std::nullopt, std::nullopt, 0, 0, std::nullopt}, u"A link for one person"_s},
        {{u"i"_s, std::nullopt, std::nullopt, 12, 0, std::nullopt}, u"A link for 12 people"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.invitation.title(), c.title);
}

} // namespace
} // namespace talvo

#include "admintest.moc"
