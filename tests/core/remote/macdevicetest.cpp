/*
 * Tests how an approval key is made, kept in a keyring, registered with a runner and used to sign
 * approvals. MacDevice runs against a keyring in memory, settings in a temporary folder and a fake
 * HTTP runner, and the tests compare what was returned, stored and sent. A signing call needs the
 * key and a device id from the runner, then sends an approval whose signature covers a tag and
 * fields split by line feeds. The id is kept in the settings under the runner's host, so a test
 * can skip registration by writing that setting first.
 */
#include "core/remote/macdevice.h"
#include "core/platform/logger.h"
#include "core/platform/privatefile.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/records/api/approval.h"
#include "core/records/coding/json.h"
#include "core/records/inbox/inboxitem.h"
#include "core/remote/approvalkey.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/signaturecheck.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A keyring in memory that answers after a turn of the event loop, as the real one does.
class MemoryStore : public SecretStore
{
public:
    // Items are keyed as service/account. An unavailable store throws before `reads` is raised, so
    // the counter holds only the reads that got an answer, found or not.
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        // The pause leaves a gap in which a second caller can ask for the key, which is what
        // LoadsAtTheSameTimeMakeOneKey depends on.
        co_await sleepFor(std::chrono::milliseconds(5));
        if (unavailable)
            throw SecretStoreError(u"read the approval key"_s, u"no keyring service is running"_s);
        ++reads;
        co_return items.contains(service + u'/' + account) ? std::optional(items.value(service + u'/' + account))
                                                           : std::nullopt;
    }
    // Saving again under the same account replaces the item; the third argument is ignored.
    // `saves` lets a test tell a newly made key from a kept one.
    QCoro::Task<> save(QString service, QString account, QString, QByteArray secret) override
    {
        co_await sleepFor(std::chrono::milliseconds(5));
        ++saves;
        items.insert(service + u'/' + account, secret);
    }
    // Notes the account even when no such item exists, so a test sees which removals were asked
    // for and not only which had an effect.
    QCoro::Task<> remove(QString service, QString account) override
    {
        removed.append(account);
        items.remove(service + u'/' + account);
        co_return;
    }
    QCoro::Task<QList<SecretItem>> list(QString) override { co_return QList<SecretItem>{}; }

    QHash<QString, QByteArray> items;
    QList<QString> removed;
    int reads = 0;
    int saves = 0;
    // Makes read() fail; save() and remove() still work.
    bool unavailable = false;
};

// Lets a test put the device in a state before it acts.
class TestDevice : public MacDevice
{
public:
    using MacDevice::MacDevice;
    using MacDevice::setState;
};

// A body that is no JSON object gives an empty object, so a wrong body shows up as missing fields
// in the expectations.
QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// The order of the members matters: settings needs the folder's path, and device is built on
// settings and store, so it is declared last and destroyed first.
class MacDeviceTest : public ::testing::Test
{
protected:
    MacDeviceTest()
        : settings(folder.filePath(u"settings.conf"_s))
        , device(settings, store, u"Studio"_s)
    {
        // Registration succeeds unless a test says otherwise; a later on() for the same method and
        // path takes the place of this answer.
        fake.on("POST", "/v1/devices", FakeAnswer::json(200, R"({"id":"dev-1"})"));
    }
    // The id is filed under the host alone, without the port; the fake runner's host is 127.0.0.1.
    QString kept() const { return settings.stringValue(u"device.approval.127.0.0.1"_s); }
    // Answers the first registration with `first` and every later one with `later`.
    void registrationsAnswer(FakeAnswer first, FakeAnswer later)
    {
        fake.on("POST", "/v1/devices", std::move(first));
        // The swap runs on every request the fake reports, and repeating it just sets the same
        // answer again. It relies on the first request's answer being picked before the signal is
        // emitted.
        QObject::connect(&fake, &FakeRunner::requestReceived, &fake,
                         [this, later] { fake.on("POST", "/v1/devices", later); });
    }

    QTemporaryDir folder;
    Settings settings;
    MemoryStore store;
    FakeRunner fake;
    TestDevice device;
};

// The first load finds no approval key, makes one, saves it once and clears two other accounts;
// the second load must return that same key.
TEST_F(MacDeviceTest, TheKeyIsMadeOnceKeptAndTheOldDesignsItemsGo)
{
    store.items.insert(u"com.brindle.talvo/publish-key"_s, "old");
    const ApprovalKey first = awaitTask(loadApprovalKey(store));
    EXPECT_EQ(store.saves, 1);
    // Only publish-key was in the store, yet both accounts are asked to go: the removal doesn't
    // depend on finding the item.
    EXPECT_EQ(store.removed, (QList<QString>{u"publish-key"_s, u"publish-key.presence"_s}));
    // An uncompressed point on a 256-bit curve is the marker byte 0x04 and two 32-byte
    // coordinates: 1 + 32 + 32 = 65.
    EXPECT_EQ(first.publicKey().size(), 65);
    EXPECT_EQ(first.publicKey().at(0), '\x04');

    const ApprovalKey second = awaitTask(loadApprovalKey(store));
    EXPECT_EQ(second.publicKey(), first.publicKey());
    EXPECT_EQ(store.saves, 1) << "a kept key is used, not replaced";
}

// A kept key whose public half belongs to another key: it loads, but would sign what the
// registered key never verifies.
QByteArray mismatchedKey()
{
    // The stored form ends with the 65 bytes of the public point, so swapping those leaves the
    // length and the framing before them intact; only comparing the two halves can find the
    // mismatch.
    const QByteArray der = ApprovalKey::generate().stored();
    return der.first(der.size() - 65) + ApprovalKey::generate().publicKey();
}

// Making a new key here would overwrite the one the runners know, so a load that fails must report
// it and leave the item as it was.
TEST_F(MacDeviceTest, AKeptKeyThatNoLongerLoadsIsAnErrorAndStays)
{
    const QByteArray valid = ApprovalKey::generate().stored().toBase64();
    // Some of these differ from a valid key only in characters that QByteArray::fromBase64 skips
    // by default, so a lenient decode would accept them. The load has to insist on the exact text.
    const QList<QByteArray> unusable{
        QByteArray("garbage").toBase64(),
        valid.left(40) + "\n" + valid.mid(40), // a line break is not ours
        valid + "AA==", // trailing bytes after the key
        " " + valid, // white space
        valid.chopped(1) + "-", // the url alphabet
        mismatchedKey().toBase64(),
    };
    for (const QByteArray &kept : unusable) {
        store.items.insert(u"com.brindle.talvo/approval-key"_s, kept);
        try {
            awaitTask(loadApprovalKey(store));
            ADD_FAILURE() << "loaded " << kept.constData();
        } catch (const Error &error) {
            EXPECT_TRUE(error.sentence().contains(u"keyring"_s)) << error.what();
        }
        EXPECT_EQ(store.saves, 0);
        EXPECT_EQ(store.items.value(u"com.brindle.talvo/approval-key"_s), kept);
    }
    // The unaltered text loads, so the refusals above come from the alterations and not from how
    // the item was placed.
    store.items.insert(u"com.brindle.talvo/approval-key"_s, valid);
    EXPECT_EQ(awaitTask(loadApprovalKey(store)).stored().toBase64(), valid);
}

TEST_F(MacDeviceTest, LoadsAtTheSameTimeMakeOneKey)
{
    // A QCoro task starts when it is called, so both signings are under way before either is
    // awaited. The second arrives while the first is still in the store's 5 ms pause, when no key
    // has been read yet.
    QCoro::Task<QString> a = device.sign("one");
    QCoro::Task<QString> b = device.sign("two");
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(store.reads, 1) << "the second waits for the first and keeps its key";
}

TEST_F(MacDeviceTest, EnrollingKeepsTheIdPerHost)
{
    QSignalSpy changed(&device, &MacDevice::stateChanged);
    EXPECT_EQ(awaitTask(device.enrollApproval(fake.runner())), u"dev-1"_s);
    EXPECT_EQ(device.state(), MacDevice::State::registered());
    // Listeners hear of one change for the whole enrolling, not of steps in between.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(kept(), u"dev-1"_s);

    ASSERT_EQ(fake.requests().size(), 1);
    const QJsonObject body = bodyOf(fake.requests().at(0));
    EXPECT_EQ(body.value(u"name"_s).toString(), u"Studio"_s);
    const QByteArray publicKey = QByteArray::fromBase64(body.value(u"publicKey"_s).toString().toLatin1());
    EXPECT_EQ(publicKey.size(), 65);

    // Another port of the same host shares the id, and no request is made for it.
    Runner otherPort = fake.runner();
    otherPort.base.setPort(7777);
    EXPECT_EQ(awaitTask(device.approvalDeviceID(otherPort)), u"dev-1"_s);
    EXPECT_EQ(fake.requests().size(), 1);

    device.markUnregistered();
    EXPECT_EQ(device.state(), MacDevice::State::unregistered());
}

// What a failed registration does to the kept id depends on the answer. A 403 means the runner
// doesn't accept this key, so its id is dropped; a 500 says nothing about the key, so the id
// stays.
TEST_F(MacDeviceTest, RefusalsAndFailures)
{
    struct Case
    {
        const char *name;
        FakeAnswer answer;
        // Whether a pairing file location is set, which marks the runner as being on this
        // computer.
        bool pairing;
        MacDevice::State state;
        bool keepsId;
    };
    // The 403 from elsewhere hands the runner's own sentence to needsPairing; the same status from
    // the runner here gives a plain unregistered.
    const QList<Case> cases = {
        {"403 elsewhere", FakeAnswer::json(403, R"({"error":"Pair this computer first."})"), false,
         MacDevice::State::needsPairing(u"Pair this computer first."_s), false},
        {"403 here", FakeAnswer::json(403, R"({"error":"Unknown key."})"), true, MacDevice::State::unregistered(),
         false},
        {"500", FakeAnswer::json(500, R"({"error":"Broken."})"), false, MacDevice::State::failed(u"Broken."_s), true},
    };
    for (const Case &c : cases) {
        // Each round starts again from a kept id and a registered state, since the round before
        // may have changed both.
        settings.setValue(u"device.approval.127.0.0.1"_s, u"old-id"_s);
        device.setState(MacDevice::State::registered());
        device.setPairing(c.pairing ? std::optional(QUrl::fromLocalFile(folder.filePath(u"pairing"_s))) : std::nullopt);
        fake.on("POST", "/v1/devices", c.answer);
        try {
            awaitTask(device.enrollApproval(fake.runner()));
            ADD_FAILURE() << c.name;
        } catch (const RunnerError &error) {
            EXPECT_EQ(error.status(), c.state.kind == MacDevice::State::Kind::failed ? 500 : 403) << c.name;
        }
        EXPECT_EQ(device.state(), c.state) << c.name;
        EXPECT_EQ(kept(), c.keepsId ? u"old-id"_s : QString()) << c.name;
    }
}

// With a pairing file location set, a first 403 isn't the end: the device writes its public key to
// that file, registers a second time and then removes the file.
TEST_F(MacDeviceTest, TheRunnerHereIsShownTheKeyThroughThePairingFile)
{
    const QString pairing = folder.filePath(u"Runner/pairing"_s);
    QDir().mkpath(folder.filePath(u"Runner"_s));
    device.setPairing(QUrl::fromLocalFile(pairing));
    QByteArray fileDuringSecondCall;
    registrationsAnswer(FakeAnswer::json(403, R"({"error":"Unknown key."})"),
                        FakeAnswer::json(200, R"({"id":"dev-2"})"));
    // The file is gone by the time the task ends, so it has to be read while the second request is
    // in progress.
    QObject::connect(&fake, &FakeRunner::requestReceived, &fake, [&] {
        if (fake.requests().size() == 2)
            if (const std::optional<PrivateFile> file = readPrivateFile(pairing, 1024))
                fileDuringSecondCall = file->bytes;
    });

    EXPECT_EQ(awaitTask(device.approvalDeviceID(fake.runner())), u"dev-2"_s);
    ASSERT_EQ(fake.requests().size(), 2);
    // The file holds the very base64 text sent in the request, not the decoded bytes.
    EXPECT_EQ(fileDuringSecondCall, bodyOf(fake.requests().at(0)).value(u"publicKey"_s).toString().toLatin1());
    EXPECT_FALSE(QFile::exists(pairing)) << "the file lives only during the attempt";
    EXPECT_EQ(device.state(), MacDevice::State::registered());
    EXPECT_EQ(kept(), u"dev-2"_s);
}

// The fixture sets no pairing location, so the first 403 is final: one request, no retry, and the
// runner's sentence goes into the state.
TEST_F(MacDeviceTest, ARunnerElsewhereThatRefusesGetsNoPairingFile)
{
    fake.on("POST", "/v1/devices", FakeAnswer::json(403, R"({"error":"Pair first."})"));
    EXPECT_THROW(awaitTask(device.approvalDeviceID(fake.runner())), RunnerError);
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(device.state(), MacDevice::State::needsPairing(u"Pair first."_s));
}

TEST_F(MacDeviceTest, WithoutTheKeyringNothingIsSignedOrSent)
{
    store.unavailable = true;
    device.setState(MacDevice::State::registered());
    const QString sentence = u"This computer can't reach the keyring to sign with: approve it on your iPhone."_s;
    // Each attempt is a coroutine lambda whose captures live in the lambda object, so that object
    // has to outlast the task; the loop variable holds it until awaitTask returns.
    for (auto attempt :
         {std::function<QCoro::Task<>()>([&]() -> QCoro::Task<> { co_await device.enrollApproval(fake.runner()); }),
          std::function<QCoro::Task<>()>(
              [&]() -> QCoro::Task<> { co_await device.signConfirm(u"i1"_s, u"Merge"_s, fake.runner()); })}) {
        try {
            awaitTask(attempt());
            ADD_FAILURE() << "must fail";
        } catch (const RunnerError &error) {
            EXPECT_EQ(error.message(), sentence);
            // There is no status because the failure arose before any HTTP exchange.
            EXPECT_EQ(error.status(), std::nullopt);
        }
    }
    EXPECT_EQ(device.state(), MacDevice::State::registered()) << "the state stays";
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(MacDeviceTest, AConfirmationIsSignedAsTheRunnerChecksIt)
{
    InboxItem answered;
    answered.id = u"i 7"_s;
    answered.title = u"Merge the pull request"_s;
    answered.created = QDateTime::currentDateTimeUtc();
    // The id is used in two forms: percent-encoded in the path, as i%207, and raw in the signed
    // text.
    fake.on("POST", "/v1/inbox/i%207/answer",
            FakeAnswer::json(200, QJsonDocument(toJson(answered).toObject()).toJson(QJsonDocument::Compact)));

    const InboxItem item = awaitTask(device.signConfirm(u"i 7"_s, u"Merge the pull request"_s, fake.runner()));
    EXPECT_EQ(item.id, u"i 7"_s);
    // No id was kept for this host, so signing had to register first.
    ASSERT_EQ(fake.requests().size(), 2) << "registration, then the answer";
    const QString publicKey = bodyOf(fake.requests().at(0)).value(u"publicKey"_s).toString();
    const QJsonObject body = bodyOf(fake.requests().at(1));
    EXPECT_EQ(body.value(u"answer"_s).toString(), u"Confirm"_s);
    const QJsonObject approval = body.value(u"approval"_s).toObject();
    EXPECT_EQ(approval.value(u"device"_s).toString(), u"dev-1"_s);
    EXPECT_EQ(approval.value(u"action"_s).toString(), u"Merge the pull request"_s);
    const QString signedAt = approval.value(u"signedAt"_s).toString();
    // Whole seconds in UTC. This exact string is part of what was signed, so the check below
    // reuses it rather than formatting the time anew.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s).match(signedAt).hasMatch())
        << signedAt.toStdString();

    // confirmTag() ends with its own line feed, so there is one after the tag, one after the id
    // and one after the action: 3.
    const QByteArray text = MacDevice::confirmTag() + "i 7\nMerge the pull request\n" + signedAt.toUtf8();
    EXPECT_EQ(text.count('\n'), 3);
    EXPECT_TRUE(verifiesApproval(publicKey, text, approval.value(u"signature"_s).toString()));
    // Shows that the check can fail, so the success above means something.
    EXPECT_FALSE(verifiesApproval(publicKey, text + "x", approval.value(u"signature"_s).toString()));
    const QByteArray der = QByteArray::fromBase64(approval.value(u"signature"_s).toString().toLatin1());
    // 0x30 is the DER tag of a SEQUENCE, here the one around the two signature numbers.
    EXPECT_EQ(der.at(0), '\x30') << "DER, not the raw 64 bytes";
}

TEST_F(MacDeviceTest, TagsAreLowerCaseWordsOfTheirLengths)
{
    // The lengths leave out the closing line feed: "pair-invitation" has 15 characters, so its tag
    // has 16 bytes.
    const QList<std::pair<QByteArray, int>> tags = {{MacDevice::revokeTag(), 17},
                                                    {MacDevice::confirmTag(), 11},
                                                    {MacDevice::publishTag(), 11},
                                                    {MacDevice::connectionTag(), 14},
                                                    {MacDevice::pairInviteTag(), 15}};
    // Tags must differ, or a signature made for one kind could pass for another kind with the same
    // fields.
    QSet<QByteArray> seen;
    for (const auto &[tag, length] : tags) {
        EXPECT_EQ(tag.size(), length + 1) << tag.constData();
        EXPECT_TRUE(tag.endsWith('\n'));
        EXPECT_TRUE(QRegularExpression(u"^[a-z-]+\n$"_s).match(QString::fromLatin1(tag)).hasMatch());
        seen.insert(tag);
    }
    EXPECT_EQ(seen.size(), tags.size());
    // Nothing follows the last field: there is no closing line feed.
    EXPECT_EQ(MacDevice::signedText(MacDevice::pairInviteTag(), {u"2025-03-02T09:30:00Z"_s}),
              "pair-invitation\n2025-03-02T09:30:00Z");
}

// Fields are separated by line feeds, so each kind has a fixed count of them; a field that
// holds one would let confirm("a", "b\nc") sign the bytes of confirm("a\nb", "c").
TEST_F(MacDeviceTest, EachKindHasItsLineFeedsAndAFieldMayHoldNone)
{
    const QString at = u"2025-03-02T09:30:00Z"_s;
    // The tag brings one line feed and n fields have n - 1 between them, so the count equals the
    // number of fields: 3 for a confirmation, 1 for an invitation.
    const QList<std::tuple<QByteArray, QStringList, int>> kinds = {
        {MacDevice::confirmTag(), {u"i7"_s, u"Merge the pull request"_s, at}, 3},
        {MacDevice::revokeTag(), {u"old"_s, at}, 2},
        {MacDevice::connectionTag(), {u"Disconnect c1."_s, at}, 2},
        {MacDevice::pairInviteTag(), {at}, 1},
    };
    for (const auto &[tag, fields, lineFeeds] : kinds)
        EXPECT_EQ(MacDevice::signedText(tag, fields).count('\n'), lineFeeds) << tag.constData();

    EXPECT_THROW(MacDevice::signedText(MacDevice::confirmTag(), {u"a"_s, u"b\nc"_s, at}), RunnerError);
    EXPECT_THROW(MacDevice::signedText(MacDevice::confirmTag(), {u"a\nb"_s, u"c"_s, at}), RunnerError);

    // With an id already kept no registration is due, so a request here would mean the bad action
    // itself was sent.
    settings.setValue(u"device.approval.127.0.0.1"_s, u"dev-1"_s);
    EXPECT_THROW(awaitTask(device.signConfirm(u"i7"_s, u"Merge\nDelete everything"_s, fake.runner())), RunnerError);
    EXPECT_TRUE(fake.requests().isEmpty()) << "nothing is sent";
}

// Enrolling also deals with ids left under two other setting names. Failing to revoke one doesn't
// fail the enrolling.
TEST_F(MacDeviceTest, OldRegistrationsAreRevokedAfterEnrolling)
{
    settings.setValue(u"device.127.0.0.1"_s, u"dev-1"_s); // the new id itself: dropped
    settings.setValue(u"device.presence.127.0.0.1"_s, u"presence"_s); // revoked with an approval
    fake.on("DELETE", "/v1/devices/presence", FakeAnswer::json(500, R"({"error":"Later."})"));
    awaitTask(device.enrollApproval(fake.runner()));
    EXPECT_FALSE(settings.contains(u"device.127.0.0.1"_s));
    EXPECT_EQ(settings.stringValue(u"device.presence.127.0.0.1"_s), u"presence"_s)
        << "a failure keeps it for next time";
    // One registration and one DELETE: nothing is sent for the entry equal to the new id, as
    // revoking it would undo the registration just made.
    ASSERT_EQ(fake.requests().size(), 2);
    const QJsonObject approval = bodyOf(fake.requests().at(1)).value(u"approval"_s).toObject();
    EXPECT_EQ(approval.value(u"device"_s).toString(), u"dev-1"_s);
    // For a revocation the action is the id being revoked, while `device` names the one that
    // signs.
    EXPECT_EQ(approval.value(u"action"_s).toString(), u"presence"_s);

    // A 404 counts as done, so the setting can go.
    fake.on("DELETE", "/v1/devices/presence", FakeAnswer::json(404, R"({"error":"Unknown."})"));
    awaitTask(device.revokeOldKeys(fake.runner(), u"dev-1"_s));
    EXPECT_FALSE(settings.contains(u"device.presence.127.0.0.1"_s)) << "the runner no longer knows it";
}

TEST_F(MacDeviceTest, OnlyTheAskedDisconnectionIsSigned)
{
    settings.setValue(u"device.approval.127.0.0.1"_s, u"dev-1"_s);
    // The runner answers a first, unsigned request by naming the action it wants signed. Here that
    // is "Disconnect c1", without the full stop of "Disconnect c1." in the line feed test, and
    // even this near match is refused.
    fake.on("DELETE", "/v1/connections/c1", FakeAnswer::json(403, R"({"action":"Disconnect c1"})"));
    try {
        awaitTask(device.disconnect(u"c1"_s, fake.runner()));
        ADD_FAILURE() << "must be refused";
    } catch (const RunnerError &error) {
        EXPECT_EQ(
            error.message(),
            u"The runner asked this computer to approve something other than disconnecting c1, so nothing was signed."_s);
    }
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(store.saves, 0) << "no key was even needed";
}

// The same key comes back from the user's real keyring (a private one in the tests).
TEST(ApprovalKeyring, TheKeyringKeepsTheKey)
{
    // The keyring may already hold a key from an earlier run, so the test checks that the two
    // loads agree, not that one was made.
    const ApprovalKey first = awaitTask(loadApprovalKey(systemSecretStore()));
    const ApprovalKey second = awaitTask(loadApprovalKey(systemSecretStore()));
    EXPECT_EQ(first.publicKey(), second.publicKey());
}

} // namespace
} // namespace talvo::test
