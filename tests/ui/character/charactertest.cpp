/*
 * Checks TalvoCharacter against a page host that records calls, then guardedCall and
 * CharacterFiles on their own. The character tests drive moods, pauses and the pointer through
 * setters, or post page events, and compare the recorded scripts with the expected text. No script
 * runs here: a call gets an answer only where a test invokes the callback stored for it. The file
 * tests ask for replies by URL, mostly from a temporary folder built afresh for each test.
 */
#include "core/platform/logger.h"
#include "fakepagehost.h"
#include "support/awaittask.h"
#include "ui/character/characterfiles.h"
#include "ui/character/talvocharacter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::FakePageHost;
using test::ScriptCall;

// ScriptCall compares the script text exactly, so these strings must match what the character
// sends down to the spaces.
const QString nowScript = QStringLiteral("talvo.setState(state, { now: true })");
const QString finish = QStringLiteral("talvo.setState(state, { finish: true })");
// One script both ends the pause and sets the state, so loading and waking are each expected as a
// single call.
const QString wake = QStringLiteral("talvo.pause(false); talvo.setState(state, { now: true })");
// The state is written into the script itself, which is why this call is expected with empty
// arguments.
const QString quiet =
    QStringLiteral("document.dispatchEvent(new PointerEvent('pointerleave')); talvo.setState('quiet', { now: true })");
const QString pauseOn = QStringLiteral("talvo.pause(true)");

QJsonObject stateArgument(const QString &state) { return {{QStringLiteral("state"), state}}; }

struct Character
{
    // Must stay declared before `character`, whose initialiser hands this pointer to a unique_ptr.
    // The character owns the host from then on; this copy only lets a test reach in.
    FakePageHost *host = new FakePageHost;
    TalvoCharacter character{QStringLiteral("embed&size=1.23"), std::unique_ptr<CharacterPageHost>(host)};

    QList<ScriptCall> &calls() { return host->record().calls; }
    // Drops the calls that loading itself sent, so a test sees only what it caused afterwards. The
    // stored answers are kept.
    void load()
    {
        host->finishLoad();
        calls().clear();
    }
};

// Matches any part of a line, so whatever else the line holds doesn't matter.
bool logged(const QString &line)
{
    for (const RecentLogLine &recent : recentLogLines())
        if (recent.line.contains(line))
            return true;
    return false;
}

TEST(TalvoCharacter, LoadsItsPageWithTheQuery)
{
    Character c;
    // The constructor alone must have asked for the page. This is an ASSERT because first() needs
    // a list that isn't empty.
    ASSERT_EQ(c.host->record().loads.size(), 1);
    EXPECT_EQ(c.host->record().loads.first(), QUrl(QStringLiteral("talvo://character/talvo.html?embed&size=1.23")));
    EXPECT_FALSE(c.character.isLoaded());
    EXPECT_EQ(c.character.mood(), QStringLiteral("idle"));
}

// `from` is set before the load, so its own call is cleared by load() and only the change to `to`
// is compared. A case without a script expects no call at all.
TEST(TalvoCharacter, MoodChangesSendFinishOnlyWhenLeavingLoading)
{
    struct Case
    {
        const char *from;
        const char *to;
        std::optional<QString> script;
    };
    // For "loading" to "idle" the one call left is `finish` with {"state": "idle"}. Leaving
    // "loading" for "listening" is the exception: it jumps there with `now`, as the changes
    // between other moods do.
    const Case cases[] = {
        {"loading", "idle", finish},          {"loading", "working", finish},    {"loading", "listening", nowScript},
        {"idle", "working", nowScript},       {"working", "loading", nowScript}, {"listening", "idle", nowScript},
        {"working", "working", std::nullopt},
    };
    for (const Case &c : cases) {
        Character character;
        character.character.setMood(QString::fromLatin1(c.from));
        character.load();
        character.character.setMood(QString::fromLatin1(c.to));
        QList<ScriptCall> expected;
        if (c.script)
            expected.append({*c.script, stateArgument(QString::fromLatin1(c.to))});
        EXPECT_EQ(character.calls(), expected) << c.from << " to " << c.to;
    }
}

// Moods set before the load replace one another: "loading" is never sent, and the load sends
// "working" alone.
TEST(TalvoCharacter, AMoodSetBeforeLoadingIsSentOnceAtLoad)
{
    Character c;
    c.character.setMood(QStringLiteral("loading"));
    c.character.setMood(QStringLiteral("working"));
    EXPECT_TRUE(c.calls().isEmpty());
    c.host->finishLoad();
    EXPECT_EQ(c.calls(), (QList<ScriptCall>{{wake, stateArgument(QStringLiteral("working"))}}));
    EXPECT_TRUE(c.character.isLoaded());
}

// Pausing sends `quiet` at once. "working" and "listening" send nothing while paused, and the wake
// carries the later of the two.
TEST(TalvoCharacter, WhilePausedMoodsWaitForTheWake)
{
    Character c;
    c.load();
    c.character.setPaused(true);
    c.character.setPaused(true); // the same value sends nothing more
    c.character.setMood(QStringLiteral("working"));
    c.character.setMood(QStringLiteral("listening"));
    c.character.setPaused(false);
    EXPECT_EQ(c.calls(), (QList<ScriptCall>{{quiet, {}}, {wake, stateArgument(QStringLiteral("listening"))}}));
}

TEST(TalvoCharacter, PausesTheAnimationOnlyAfterStayingPausedForAMoment)
{
    Character c;
    c.load();
    c.character.setPaused(true);
    // Awake again 300 ms on, from a timer that fires before the pause's delay could end however
    // busy the machine; then nothing more once the delay, coarse timer's slack and all, is over.
    ASSERT_TRUE(test::passTimer(300ms, [&] { c.character.setPaused(false); }));
    // Were the first pause still pending, `pauseOn` would turn up as a third call by now.
    // Multiplying before dividing keeps the whole-number arithmetic from losing the tenth.
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(TalvoCharacter::pauseDelayMs * 11 / 10)));
    EXPECT_EQ(c.calls(), (QList<ScriptCall>{{quiet, {}}, {wake, stateArgument(QStringLiteral("idle"))}}));

    c.calls().clear();
    QElapsedTimer paused;
    paused.start();
    c.character.setPaused(true);
    // Handling events without waiting must not be enough to bring `pauseOn`.
    test::spinFor(0ms);
    EXPECT_EQ(c.calls(), (QList<ScriptCall>{{quiet, {}}}));
    // The pause comes no sooner than its delay, less the 5 % a coarse timer may fire early and
    // the clocks' rounding to whole milliseconds; a busy machine only brings it later.
    ASSERT_TRUE(test::waitUntil([&] { return c.calls().size() > 1; }));
    // The clock was started before setPaused, so it can't show less time than the pause itself has
    // waited.
    EXPECT_GE(paused.elapsed(), TalvoCharacter::pauseDelayMs * 9 / 10);
    EXPECT_EQ(c.calls(), (QList<ScriptCall>{{quiet, {}}, {pauseOn, {}}}));
}

TEST(TalvoCharacter, ThePointerIsKeptBeforeLoadingAndSentAfter)
{
    Character c;
    c.character.look(QPointF(10, 20));
    c.character.notice(QPointF(1, 2));
    c.character.poke(QPointF(3, 4));
    EXPECT_EQ(c.character.looking(), QPointF(10, 20));
    EXPECT_TRUE(c.calls().size() == 0);

    // load() clears whatever was sent at the load, so the four calls counted below are the ones
    // made after it.
    c.load();
    c.character.look(QPointF(10, 20)); // the same point again is still sent
    c.character.look(std::nullopt);
    c.character.notice(QPointF(1, 2));
    c.character.poke(QPointF(3, 4));
    EXPECT_FALSE(c.character.looking().has_value());
    // JSON has one kind of number, so the whole 10 here equals the 10.0 of the QPointF.
    const QJsonObject point{{QStringLiteral("x"), 10}, {QStringLiteral("y"), 20}};
    ASSERT_EQ(c.calls().size(), 4);
    EXPECT_EQ(c.calls()[0], (ScriptCall{QStringLiteral("talvo.look(x, y)"), point}));
    EXPECT_EQ(c.calls()[1], (ScriptCall{QStringLiteral("talvo.look(null)"), {}}));
    EXPECT_EQ(c.calls()[2].script, QStringLiteral("talvo.notice(x, y)"));
    // Only the part of the script that finds the stage element is compared; the arguments are
    // compared in full.
    EXPECT_TRUE(c.calls()[3].script.contains(QStringLiteral("getElementById('stage')")));
    EXPECT_EQ(c.calls()[3].arguments, (QJsonObject{{QStringLiteral("x"), 3}, {QStringLiteral("y"), 4}}));
}

// A bare string, a number under "talvo" and an object without that key must not make the character
// ready, nor may the unknown word "hello". "ready" sent twice changes the state once, so the
// signal comes once.
TEST(TalvoCharacter, OnlyAnObjectWithAStringTalvoIsAMessage)
{
    Character c;
    QSignalSpy ready(&c.character, &TalvoCharacter::readyChanged);
    c.host->events().post(QJsonValue(QStringLiteral("ready")));
    c.host->events().post(QJsonObject{{QStringLiteral("talvo"), 1}});
    c.host->events().post(QJsonObject{{QStringLiteral("other"), QStringLiteral("ready")}});
    c.host->events().post(QJsonObject{{QStringLiteral("talvo"), QStringLiteral("hello")}});
    EXPECT_FALSE(c.character.isReady());
    c.host->events().post(QJsonObject{{QStringLiteral("talvo"), QStringLiteral("ready")}});
    c.host->events().post(QJsonObject{{QStringLiteral("talvo"), QStringLiteral("ready")}});
    EXPECT_TRUE(c.character.isReady());
    EXPECT_EQ(ready.size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("event {\"other\":\"ready\"}")));
}

TEST(TalvoCharacter, LogsFailedCallsAndLoadsWithoutTheirDetails)
{
    Character c;
    // A failed load leaves the character unloaded, yet the same character can still load later, as
    // the next steps do.
    c.host->finishLoad(false);
    EXPECT_FALSE(c.character.isLoaded());
    EXPECT_TRUE(logged(QStringLiteral("Talvo's page didn't load: <private>")));
    c.load();
    c.character.look(QPointF(1, 1));
    c.character.look(QPointF(2, 2));
    auto &answers = c.host->record().answers;
    // Counted from the end because load() empties the calls but not the answers, so those of
    // earlier calls are still in front. The last two belong to the two looks.
    answers[answers.size() - 2](CharacterPageHost::CallResult::missing);
    answers.last()(CharacterPageHost::CallResult::failed);
    EXPECT_TRUE(logged(QStringLiteral("window.talvo isn't on the page")));
    EXPECT_TRUE(logged(QStringLiteral("talvo call failed: <private>")));
}

TEST(TalvoCharacter, NothingItStartedRunsAfterItIsGone)
{
    // The test shares the record with the host, so calls and answers can still be read once the
    // character has destroyed the host.
    auto record = std::make_shared<FakePageHost::Record>();
    auto *host = new FakePageHost(record);
    auto character =
        std::make_unique<TalvoCharacter>(QStringLiteral("embed"), std::unique_ptr<CharacterPageHost>(host));
    host->finishLoad();
    character->setPaused(true);
    character->look(QPointF(1, 1));
    const qsizetype calls = record->calls.size();
    // This destroys the host too: `host` dangles from here on, and only `record` may be used.
    character.reset();
    // A late answer, the pause delay and the ready watch all find their owner gone: checked once
    // the delay, coarse timer's slack and all, is over.
    record->answers.last()(CharacterPageHost::CallResult::missing);
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(TalvoCharacter::pauseDelayMs * 11 / 10)));
    EXPECT_EQ(record->calls.size(), calls);
}

// Argument names become the function's parameters and their values a JSON array given to apply.
// The quotes and brackets in the value therefore stay inside one double-quoted string and can't
// end the call.
TEST(GuardedCall, PassesArgumentsAsJsonValuesNotScript)
{
    const QString call = guardedCall(QStringLiteral("talvo.setState(state, { now: true })"),
                                     {{QStringLiteral("state"), QStringLiteral("x'); evil(); ('")}});
    // Only the beginning and the end are compared, so what follows the try block is free to
    // change.
    EXPECT_TRUE(call.startsWith(QStringLiteral("(function(state) { try { if (!window.talvo) return 'missing'; "
                                               "talvo.setState(state, { now: true }); return 'done'; }")));
    EXPECT_TRUE(call.endsWith(QStringLiteral(".apply(null, [\"x'); evil(); ('\"])")));
}

// The served folder is "Character"; x.html lies beside it as the file no request may reach. Each
// served file holds its own name, so the bytes show which one was returned.
class CharacterFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Creates both levels at once, since write() opens files but makes no folders.
        QDir(m_folder.path()).mkpath(QStringLiteral("Character/art"));
        write(QStringLiteral("x.html"), "outside");
        for (const char *name :
             {"talvo.html", "app.js", "style.css", "dots.png", "logo.PNG", "data.json", "art/eye.svg"})
            write(QStringLiteral("Character/") + QString::fromLatin1(name), name);
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_folder.filePath(name));
        // A failure here leaves only write(), not SetUp, but gtest then skips the test's body.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    CharacterFiles files() const { return CharacterFiles(m_folder.filePath(QStringLiteral("Character"))); }

    QTemporaryDir m_folder;
};

QUrl pageUrl(const QString &encodedPath)
{
    // Strict parsing makes a malformed path an invalid URL instead of quietly repairing it.
    return QUrl(QStringLiteral("talvo://character") + encodedPath, QUrl::StrictMode);
}

TEST_F(CharacterFilesTest, ServesFilesWithTheirTypes)
{
    struct Case
    {
        const char *path;
        QByteArray type;
        QByteArray bytes;
    };
    // The query plays no part in finding the file. The suffix is compared with its case, so
    // "logo.PNG" gets the general type while "dots.png" is an image; json and svg get the general
    // type too.
    const Case cases[] = {
        {"/talvo.html?embed&size=1.23", "text/html", "talvo.html"},
        {"/app.js", "text/javascript", "app.js"},
        {"/style.css", "text/css", "style.css"},
        {"/dots.png", "image/png", "dots.png"},
        {"/logo.PNG", "application/octet-stream", "logo.PNG"},
        {"/data.json", "application/octet-stream", "data.json"},
        {"/art/eye.svg", "application/octet-stream", "art/eye.svg"},
    };
    for (const Case &c : cases) {
        const auto reply = files().reply(pageUrl(QString::fromLatin1(c.path)));
        ASSERT_TRUE(std::holds_alternative<CharacterFiles::File>(reply)) << c.path;
        EXPECT_EQ(std::get<CharacterFiles::File>(reply).mimeType, c.type) << c.path;
        EXPECT_EQ(std::get<CharacterFiles::File>(reply).bytes, c.bytes) << c.path;
    }
}

TEST_F(CharacterFilesTest, NothingOutsideTheFolderOrTheFolderItself)
{
    // setPath puts the climbing dots in unencoded, while the other climbing paths carry them
    // encoded, some with the slash as well. Decoded, the one under /art is /art/../../x.html: up
    // from art, up from Character, to the x.html that does exist.
    QUrl climbing(QStringLiteral("talvo://character"));
    climbing.setPath(QStringLiteral("/../x.html"));
    const QList<QUrl> urls = {climbing,
                              pageUrl(QStringLiteral("/%2E%2E/x.html")),
                              pageUrl(QStringLiteral("/%2e%2e%2fx.html")),
                              pageUrl(QStringLiteral("/art/%2E%2E%2F%2E%2E%2Fx.html")),
                              pageUrl(QStringLiteral("/")),
                              pageUrl(QString()),
                              pageUrl(QStringLiteral("/art")),
                              pageUrl(QStringLiteral("/missing.html"))};
    for (const QUrl &url : urls) {
        const auto reply = files().reply(url);
        ASSERT_TRUE(std::holds_alternative<CharacterFiles::Failure>(reply)) << url.toString().toStdString();
        // A climbing path, a folder and an empty path fail just as a missing file does, so the
        // reply doesn't tell them apart.
        EXPECT_EQ(std::get<CharacterFiles::Failure>(reply), CharacterFiles::Failure::fileDoesNotExist);
    }
    // An invalid URL is a failure of its own, told apart from a path that finds nothing.
    EXPECT_EQ(std::get<CharacterFiles::Failure>(files().reply(QUrl())), CharacterFiles::Failure::badUrl);
}

TEST(CharacterFiles, TheBuiltInPageIsThere)
{
    const auto reply = CharacterFiles().reply(QUrl(QStringLiteral("talvo://character/talvo.html?embed&size=1.23")));
    ASSERT_TRUE(std::holds_alternative<CharacterFiles::File>(reply));
    // The script that poke sends looks up this id, so the built-in page has to keep it.
    EXPECT_TRUE(std::get<CharacterFiles::File>(reply).bytes.contains("id=\"stage\""));
}

} // namespace
} // namespace talvo
